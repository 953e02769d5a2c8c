// The size and modification time of a file on disk, compared with a reviewed record before the
// file is moved to the Trash, and its change time, which tells a move cut short from one undone.
//
// Thread safety: implementations may be called from any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/image_record.h"

namespace lorvex {

class FileAttributesReading {
 public:
  virtual ~FileAttributesReading() = default;
  // The file's path (unchanged, links not resolved in it), size, modification time and lasting
  // identity where its file system keeps one (platform::lastingIdentity); nothing
  // when the file is gone, unreadable or not a regular file, with the errno value of why in
  // `errorNumber` when given (0 for an item that is not a regular file). Never throws.
  virtual std::optional<ImageFileInfo> readAttributes(const std::string& path,
                                                      int* errorNumber = nullptr) const = 0;
  // When the file last changed on disk as a file (its ctime, in nanoseconds since 1970): a write, a
  // change of its mode and a rename change it, so a file moved away and back is told from one left
  // alone. Nothing when it cannot be read, or where it is not known. Never throws.
  virtual std::optional<std::int64_t> changeTime(const std::string& path) const {
    (void)path;
    return std::nullopt;
  }
};

}  // namespace lorvex
