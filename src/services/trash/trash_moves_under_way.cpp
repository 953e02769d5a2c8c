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

// Whether anything stands at the path: the move did not take it, or something took its place.
bool somethingAt(const FileAttributesReading& disk, const std::string& path) {
  int errorNumber = 0;
  if (disk.readAttributes(path, &errorNumber)) return true;
  return errorNumber != ENOENT && errorNumber != ENOTDIR;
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
      const std::optional<std::string> item =
          somethingAt(disk, move.path) ? std::nullopt : trash.trashedItemFrom(move.path, move.startedAt);
      if (item) {
        platform::logInfo(kLogCategory,
                          "A move to the Trash cut short reached it: " + move.path + " is " + *item);
        library.markTrashedPathsMissing({move.path});
      } else {
        library.forgetTrashMoveUnderWay(move.path);
      }
    } catch (const std::exception& error) {
      platform::logError(kLogCategory,
                         "Could not settle the Trash move of " + move.path + ": " + error.what());
    }
  }
}

}  // namespace lorvex
