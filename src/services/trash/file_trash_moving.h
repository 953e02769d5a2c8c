// Moving a reviewed delete candidate to the desktop Trash — the only way Lorvex changes a
// person's files.
//
// Thread safety: implementations may be called from any thread, several at once (a move to the
// Trash takes several files at a time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lorvex {

class FileTrashMoving {
 public:
  virtual ~FileTrashMoving() = default;
  // Moves the item at `path` to the Trash. Throws an error whose message says why it could not
  // be moved; the item is then where it was.
  virtual void moveToTrash(const std::string& path) const = 0;
  // The item an earlier moveToTrash(path) put in the Trash, while it is still there: the file of
  // `identity` (its lasting identity before the move) when one is known, else the item the Trash
  // lists as moved from `path` at `notBefore` (seconds since 1970) or later. Nothing when the Trash
  // does not hold it, or keeps no record of where its items came from. Never throws.
  virtual std::optional<std::string> trashedItemFrom(const std::string& path,
                                                     std::optional<std::uint64_t> identity,
                                                     double notBefore) const {
    (void)path;
    (void)identity;
    (void)notBefore;
    return std::nullopt;
  }
  // trashedItemFrom(path, identity, 0) of each item (its path and identity), in order; an
  // implementation reads each Trash once for all of them.
  virtual std::vector<std::optional<std::string>> trashedItemsFrom(
      const std::vector<std::pair<std::string, std::uint64_t>>& items) const {
    std::vector<std::optional<std::string>> found;
    found.reserve(items.size());
    for (const auto& [path, identity] : items) found.push_back(trashedItemFrom(path, identity, 0));
    return found;
  }
};

}  // namespace lorvex
