#include "store/image_id_index.h"

#include <algorithm>
#include <bit>

namespace lorvex {

namespace {

// At most half full: probes stay short with linear probing.
std::size_t capacityFor(std::size_t count) {
  return std::bit_ceil(std::max<std::size_t>(16, count * 2));
}

// Ids are issued one after another: mixed, so that runs of them do not fill runs of slots.
std::size_t hashOf(ImageID id) {
  auto x = static_cast<std::uint64_t>(id);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

}  // namespace

void ImageIDIndex::clear(std::size_t expectedCount) {
  const std::size_t capacity = capacityFor(expectedCount);
  if (slots_.size() == capacity) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
  } else {
    slots_.assign(capacity, Slot{});
  }
  size_ = 0;
}

std::size_t ImageIDIndex::slotOf(ImageID id) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hashOf(id) & mask;
  while (slots_[i].id != 0 && slots_[i].id != id) i = (i + 1) & mask;
  return i;
}

void ImageIDIndex::reserveFor(std::size_t count) {
  if (count * 2 <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacityFor(count), Slot{});
  for (const Slot& slot : old) {
    if (slot.id != 0) slots_[slotOf(slot.id)] = slot;
  }
}

void ImageIDIndex::assign(ImageID id, int position) {
  if (id == 0) return;
  reserveFor(size_ + 1);
  Slot& slot = slots_[slotOf(id)];
  if (slot.id == 0) ++size_;
  slot = Slot{id, position};
}

std::optional<int> ImageIDIndex::find(ImageID id) const {
  if (id == 0 || slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slotOf(id)];
  if (slot.id == 0) return std::nullopt;
  return slot.position;
}

}  // namespace lorvex
