#include "services/trash/trash_moves_under_way.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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
  if (here && move.identity && here->identity == move.identity) {
    // The file itself is at its path: it never went, or it went into the Trash and was put back
    // (the desktop's restore renames it back), and each rename changed its change time.
    const std::optional<std::int64_t> changed = disk.changeTime(move.path);
    if (!move.changeTime || !changed || *changed == *move.changeTime) return stayed(library, move.path);
    platform::logInfo(kLogCategory, "A move to the Trash cut short was undone before this launch: " +
                                        move.path + " was put back from the Trash");
    // Known as trashed, the next scan sees it put back.
    library.markTrashedPathsMissing({move.path});
    return;
  }
  const bool nothingHere = !here && (errorNumber == ENOENT || errorNumber == ENOTDIR);
  // Without the file's identity, a file at the path cannot be told from another that took its place.
  if (!nothingHere && !move.identity) return stayed(library, move.path);
  if (const std::optional<std::string> item = trash.trashedItemFrom(move.path, move.identity, move.startedAt))
    return reachedTheTrash(library, move.path, *item);
  // Restored somewhere else, emptied from the Trash, or never moved and then deleted, moved or
  // replaced outside the program: the image's file is what the next scan finds at its path.
  platform::logError(kLogCategory,
                     "A move to the Trash was cut short and the program cannot tell where " + move.path +
                         " went: " + (nothingHere ? "it is not at its place" : "another file stands there") +
                         ", and the Trash does not hold it");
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
