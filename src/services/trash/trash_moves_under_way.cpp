#include "services/trash/trash_moves_under_way.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/log.h"

namespace lorvex {

namespace {

constexpr const char* kLogCategory = "Trash";

void reachedTheTrash(ImageTrashStore& library, const std::string& path, const std::string& item) {
  platform::logInfo(kLogCategory, "A move to the Trash cut short reached it: " + path + " is " + item);
  library.markTrashedPathsMissing({path});
}

void stayed(ImageTrashStore& library, const std::string& path) {
  platform::logInfo(kLogCategory, "A move to the Trash cut short did not reach it: " + path + " stays");
  library.forgetTrashMoveUnderWay(path);
}

void settle(ImageTrashStore& library, const FileTrashMoving& trash, const FileAttributesReading& disk,
            const TrashMoveUnderWay& move) {
  int errorNumber = 0;
  const std::optional<ImageFileInfo> here = disk.readAttributes(move.path, &errorNumber);
  // The file itself is at its path: the move never renamed it, or the Trash held it and it was put
  // back before this launch. Nothing on disk tells the two apart (a change of its mode, owner or
  // links changes its change time as a rename does), and a mark kept is seen again in the review
  // while one dropped is lost: it stays, with its mark.
  if (here && move.identity && here->identity == move.identity) return stayed(library, move.path);
  const bool nothingHere = !here && (errorNumber == ENOENT || errorNumber == ENOTDIR);
  // Without the file's identity, a file at the path cannot be told from another that took its place.
  if (!nothingHere && !move.identity) return stayed(library, move.path);
  if (const std::optional<std::string> item = trash.trashedItemFrom(move.path, move.identity, move.startedAt))
    return reachedTheTrash(library, move.path, *item);
  const std::string folder = std::filesystem::path(move.path).parent_path().string();
  if (nothingHere && !platform::fileExists(folder)) {
    // Its folder was renamed, moved or removed meanwhile: the file went with it, and the next scan
    // finds it by its identity wherever it is.
    platform::logInfo(kLogCategory, "A move to the Trash cut short did not reach it: the folder " + folder +
                                        " of " + move.path +
                                        " is no longer there (renamed, moved or removed), and the "
                                        "next scan looks for the file where it went");
    library.forgetTrashMoveUnderWay(move.path);
    return;
  }
  // Gone from its place and from the Trash it was being moved to: the person emptied the Trash
  // since (or removed the file). The move did what the person asked for: the image is known as moved
  // to the Trash, and its marks go to no other file (a copy of its bytes does not become the
  // delete candidate the person just deleted).
  if (nothingHere) {
    platform::logInfo(kLogCategory, "A move to the Trash cut short: " + move.path +
                                        " is neither at its place nor in the Trash, which was emptied since");
    library.markTrashedPathsMissing({move.path});
    return;
  }
  // Another file at its place, and the Trash does not hold it: never moved and then replaced, or
  // moved and another file put at its name; the image's file is what the next scan finds there.
  platform::logError(kLogCategory, "A move to the Trash was cut short and the program cannot tell where " +
                                       move.path +
                                       " went: another file stands there, and the Trash does not hold it");
  library.forgetTrashMoveUnderWay(move.path);
}

}  // namespace

void settleTrashMovesUnderWay(ImageTrashStore& library, const FileTrashMoving& trash,
                              const FileAttributesReading& disk) {
  std::vector<TrashMoveUnderWay> moves;
  try {
    moves = library.trashMovesUnderWay();
  } catch (const std::exception& error) {
    platform::logError(kLogCategory,
                       std::string("Could not read the Trash moves under way: ") + error.what());
    return;
  }
  for (const TrashMoveUnderWay& move : moves) {
    try {
      settle(library, trash, disk, move);
    } catch (const std::exception& error) {
      platform::logError(kLogCategory,
                         "Could not settle the Trash move of " + move.path + ": " + error.what());
    }
  }
}

}  // namespace lorvex
