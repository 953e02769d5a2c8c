// ImageIDIndex: image id -> position, for the result window. An open-addressing table of plain
// integers: a rebuild over 100,000 records makes no allocation per record and reads no record but
// its id. Id 0 (an image the library did not name) is never entered.
//
// Thread safety: none; the window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/image_record.h"

namespace lorvex {

class ImageIDIndex {
 public:
  // Empties the index, sized for `expectedCount` entries.
  void clear(std::size_t expectedCount);
  // Enters `id` at `position`, replacing the position it had.
  void assign(ImageID id, int position);
  std::optional<int> find(ImageID id) const;
  bool contains(ImageID id) const { return find(id).has_value(); }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    ImageID id = 0;  // 0: empty
    std::int32_t position = 0;
  };

  std::size_t slotOf(ImageID id) const;
  void reserveFor(std::size_t count);

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace lorvex
