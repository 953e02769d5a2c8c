/*
 * Maps path strings to integer positions in an open-addressing table with linear probing. Each
 * slot keeps a pointer to the caller's string (not a copy), the low 32 bits of its hash as a tag,
 * and the position. Lookups and inserts probe from `tag & mask` until they reach an empty slot or
 * a slot with an equal tag and key. When a stored string moves, `repoint` must be called with its
 * new address.
 */
#include "store/path_index.h"

#include <functional>

#include "store/probed_slots.h"

namespace lorvex {

std::uint64_t PathIndex::hashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

void PathIndex::clear(std::size_t expectedCount) {
  clearProbedSlots(slots_, expectedCount);
  size_ = 0;
}

const PathIndex::Slot* PathIndex::findSlot(std::string_view key, std::uint32_t tag) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  // The mask wraps the index, and the loop only ends at an empty or matching slot, so the table
  // must never be full.
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.key == nullptr) return &slot;
    if (slot.tag == tag && *slot.key == key) return &slot;
  }
}

void PathIndex::reserveFor(std::size_t count) {
  // Rebuilds only once `count` would fill more than half the slots, so each insert leaves free
  // slots that end probing.
  if (count * 2 <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(probedSlotCapacityFor(count), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == nullptr) continue;
    std::size_t i = slot.tag & mask;
    while (slots_[i].key != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void PathIndex::assign(const std::string& key, std::uint64_t hash, int position) {
  reserveFor(size_ + 1);
  const auto tag = static_cast<std::uint32_t>(hash);
  auto* slot = const_cast<Slot*>(findSlot(key, tag));
  // An empty slot means a new key and so a larger size; reusing a matching slot overwrites its
  // position and string pointer instead.
  if (slot->key == nullptr) ++size_;
  *slot = Slot{&key, tag, position};
}

void PathIndex::repoint(const std::string& key) {
  auto* slot = const_cast<Slot*>(findSlot(key, static_cast<std::uint32_t>(hashOf(key))));
  // The lookup compares by value, so the old string must still equal `key` when this runs.
  if (slot != nullptr && slot->key != nullptr) slot->key = &key;
}

std::optional<int> PathIndex::find(std::string_view key, std::uint64_t hash) const {
  const Slot* slot = findSlot(key, static_cast<std::uint32_t>(hash));
  if (slot == nullptr || slot->key == nullptr) return std::nullopt;
  return slot->position;
}

}  // namespace lorvex
