// The slots of an index probed linearly, as the window's path and image indexes keep them: at most
// half full, so that probes stay short.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace lorvex {

inline std::size_t probedSlotCapacityFor(std::size_t count) {
  return std::bit_ceil(std::max<std::size_t>(16, count * 2));
}

// Every slot emptied, room made for `expectedCount` entries; the slots' memory is kept when it is
// already the size they need.
template <typename Slot>
void clearProbedSlots(std::vector<Slot>& slots, std::size_t expectedCount) {
  const std::size_t capacity = probedSlotCapacityFor(expectedCount);
  if (slots.size() == capacity) {
    std::fill(slots.begin(), slots.end(), Slot{});
  } else {
    slots.assign(capacity, Slot{});
  }
}

}  // namespace lorvex
