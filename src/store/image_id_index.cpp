#include "store/image_id_index.h"

#include "store/probed_slots.h"

namespace lorvex {

namespace {

// Ids are issued one after another: mixed, so that runs of them do not fill runs of slots.
std::uint64_t hashOf(ImageID id) {
  auto x = static_cast<std::uint64_t>(id);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

void ImageIDIndex::clear(std::size_t expectedCount) {
  clearProbedSlots(slots_, expectedCount);
  size_ = 0;
}

std::size_t ImageIDIndex::slotOf(ImageID id, const std::vector<ImageID>& ids) const {
  const std::uint64_t hash = hashOf(id);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  // A position past `ids` is one of an index left stale by a change of the records: no match.
  const auto holds = [&](const Slot& slot) {
    const auto at = static_cast<std::size_t>(slot.position);
    return slot.tag == tag && at < ids.size() && ids[at] == id;
  };
  while (slots_[i].position >= 0 && !holds(slots_[i])) i = (i + 1) & mask;
  return i;
}

void ImageIDIndex::reserveFor(std::size_t count, const std::vector<ImageID>& ids) {
  if (count * 2 <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(probedSlotCapacityFor(count), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position < 0) continue;
    // Only ids entered since the last clear are moved: each is still at its position in `ids`.
    std::size_t i = hashOf(ids[static_cast<std::size_t>(slot.position)]) & mask;
    while (slots_[i].position >= 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void ImageIDIndex::assign(const std::vector<ImageID>& ids, int position) {
  const ImageID id = ids[static_cast<std::size_t>(position)];
  if (id == 0) return;
  reserveFor(size_ + 1, ids);
  Slot& slot = slots_[slotOf(id, ids)];
  if (slot.position < 0) ++size_;
  slot = Slot{static_cast<std::uint32_t>(hashOf(id) >> 32), position};
}

std::optional<int> ImageIDIndex::find(ImageID id, const std::vector<ImageID>& ids) const {
  if (id == 0 || slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slotOf(id, ids)];
  if (slot.position < 0) return std::nullopt;
  return slot.position;
}

}  // namespace lorvex
