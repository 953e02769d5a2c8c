// ImageIDIndex: image id -> position, for the result window. An open-addressing table of eight-byte
// slots (a tag of the id's hash and a position): the ids themselves stay in the window's own array
// of them, which every lookup is checked against, so a rebuild over 100,000 records writes half
// the memory a table of ids would and reads no record. Id 0 (an image the library did not name) is
// never entered.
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
  // Enters ids[position] at `position`, replacing the position of an equal id. `ids` holds the id of
  // every position entered so far, and stays unchanged while they are entered.
  void assign(const std::vector<ImageID>& ids, int position);
  // The position entered for `id`, checked against `ids`.
  std::optional<int> find(ImageID id, const std::vector<ImageID>& ids) const;
  bool contains(ImageID id, const std::vector<ImageID>& ids) const { return find(id, ids).has_value(); }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::int32_t position = -1;  // -1: empty
  };

  // The slot holding `id`, or the empty one where it would go.
  std::size_t slotOf(ImageID id, const std::vector<ImageID>& ids) const;
  void reserveFor(std::size_t count, const std::vector<ImageID>& ids);

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace lorvex
