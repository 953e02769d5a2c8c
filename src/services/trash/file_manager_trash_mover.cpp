/*
 * Forwards every trash call to one platform::FreedesktopTrash. The constructors differ only in its
 * environment: the default, the default with a pending-moves folder, or one given whole.
 */
#include "services/trash/file_manager_trash_mover.h"

#include <utility>

namespace lorvex {

FileManagerTrashMover::FileManagerTrashMover() : trash_(platform::defaultTrashEnvironment()) {}

namespace {

// Starts from the default environment and replaces only its pending-moves folder, so every other
// setting matches the no-argument constructor.
platform::TrashEnvironment recordingEnvironment(std::string pendingMovesDirectory) {
  platform::TrashEnvironment environment = platform::defaultTrashEnvironment();
  environment.pendingMovesDirectory = std::move(pendingMovesDirectory);
  return environment;
}

}  // namespace

FileManagerTrashMover::FileManagerTrashMover(std::string pendingMovesDirectory)
    : trash_(recordingEnvironment(std::move(pendingMovesDirectory))) {}

FileManagerTrashMover::FileManagerTrashMover(platform::TrashEnvironment environment)
    : trash_(std::move(environment)) {}

void FileManagerTrashMover::moveToTrash(const std::string& path) const {
  trash_.moveToTrash(path);
}

std::optional<std::string> FileManagerTrashMover::trashedItemFrom(const std::string& path,
                                                                  std::optional<std::uint64_t> identity,
                                                                  double notBefore) const {
  return trash_.trashedItemFrom(path, identity, notBefore);
}

std::vector<std::optional<std::string>> FileManagerTrashMover::trashedItemsFrom(
    const std::vector<std::pair<std::string, std::uint64_t>>& items) const {
  return trash_.trashedItemsFrom(items);
}

// Not part of FileTrashMoving, so only holders of this concrete type can run this cleanup.
void FileManagerTrashMover::removeOrphanedInfoFiles() const {
  trash_.removeOrphanedInfoFiles();
}

}  // namespace lorvex
