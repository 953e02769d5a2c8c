/*
 * Notes as gone the waiting marks whose files the Trash no longer holds. It drops marks it cannot
 * check, asks the Trash about the rest in one batch, and passes the ids of those not found to the
 * library. Any exception is logged, not thrown.
 */
#include "services/trash/emptied_trash.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/log.h"

namespace lorvex {

void noteWaitingMarksOfEmptiedTrash(ImageTrashStore& library, const FileTrashMoving& trash) {
  try {
    std::vector<WaitingMarksInTheTrash> marks = library.waitingMarksInTheTrash();
    // Skips marks with no identity or file system ID, and those whose last path now lies on
    // another file system.
    std::erase_if(marks, [](const WaitingMarksInTheTrash& mark) {
      return !mark.identity || !mark.fileSystemID ||
             platform::lastingFileSystemIDHolding(mark.lastPath) != mark.fileSystemID;
    });
    if (marks.empty()) return;
    std::vector<std::pair<std::string, std::uint64_t>> items;
    items.reserve(marks.size());
    for (const WaitingMarksInTheTrash& mark : marks) items.emplace_back(mark.lastPath, *mark.identity);
    const std::vector<std::optional<std::string>> held = trash.trashedItemsFrom(items);
    std::vector<std::int64_t> gone;
    for (std::size_t i = 0; i < marks.size() && i < held.size(); ++i) {
      if (!held[i]) gone.push_back(marks[i].id);
    }
    library.noteWaitingMarksGoneFromTheTrash(gone);
  } catch (const std::exception& error) {
    platform::logError("Trash",
                       std::string("Unable to look for the files of marks in the Trash: ") + error.what());
  }
}

}  // namespace lorvex
