// Moving a reviewed delete candidate to the desktop Trash — the only way Lorvex changes a
// person's files.
//
// Thread safety: implementations may be called from any thread, several at once (a move to the
// Trash takes several files at a time).
#pragma once

#include <optional>
#include <string>

namespace lorvex {

class FileTrashMoving {
 public:
  virtual ~FileTrashMoving() = default;
  // Moves the item at `path` to the Trash. Throws an error whose message says why it could not
  // be moved; the item is then where it was.
  virtual void moveToTrash(const std::string& path) const = 0;
  // The item an earlier moveToTrash(path) put in the Trash at `notBefore` (seconds since 1970) or
  // later, while it is still there; nothing when the Trash does not hold it, or keeps no record
  // of where its items came from. Never throws.
  virtual std::optional<std::string> trashedItemFrom(const std::string& path, double notBefore) const {
    (void)path;
    (void)notBefore;
    return std::nullopt;
  }
};

}  // namespace lorvex
