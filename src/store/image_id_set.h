// ImageIDSet: a set of images' lasting ids (ImageID), as the selection and the review hold them.
//
// It keeps each id as its eight bytes in a PathSet, and so has what a selection of every loaded
// result needs: building one is a copy of bytes into one buffer, dropping one is three frees, and
// copies share their storage until one of them changes (the result window's set of every loaded
// image, handed to the selection by select-all). Iteration visits the ids in the order they were
// first inserted.
//
// Thread safety: as PathSet's.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "model/image_record.h"
#include "store/path_set.h"

namespace lorvex {

class ImageIDSet {
 public:
  using value_type = ImageID;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ImageID;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ImageID;

    const_iterator() = default;
    ImageID operator*() const { return idOf(*key_); }
    const_iterator& operator++() {
      ++key_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.key_ == b.key_; }

   private:
    friend class ImageIDSet;
    explicit const_iterator(PathSet::const_iterator key) : key_(key) {}
    PathSet::const_iterator key_;
  };
  using iterator = const_iterator;

  ImageIDSet() = default;
  ImageIDSet(std::initializer_list<ImageID> ids) {
    reserve(ids.size());
    for (const ImageID id : ids) insert(id);
  }
  template <typename Iterator>
  ImageIDSet(Iterator first, Iterator last) {
    for (; first != last; ++first) insert(*first);
  }

  void reserve(std::size_t count) { keys_.reserve(count, count * sizeof(ImageID)); }
  // Whether the id was new.
  bool insert(ImageID id) { return keys_.insert(keyOf(id)); }
  // How many ids were erased: 0 or 1.
  std::size_t erase(ImageID id) { return keys_.erase(keyOf(id)); }
  bool contains(ImageID id) const { return keys_.contains(keyOf(id)); }
  std::size_t count(ImageID id) const { return contains(id) ? 1 : 0; }
  void clear() { keys_.clear(); }
  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  const_iterator begin() const { return const_iterator(keys_.begin()); }
  const_iterator end() const { return const_iterator(keys_.end()); }

  // Whether the two are copies of one storage: the same ids, known without comparing them.
  bool sharesStorageWith(const ImageIDSet& other) const { return keys_.sharesStorageWith(other.keys_); }
  // Whether another copy shares this one's storage (a change to either would copy it).
  bool hasSharedStorage() const { return keys_.hasSharedStorage(); }

  friend bool operator==(const ImageIDSet& a, const ImageIDSet& b) { return a.keys_ == b.keys_; }

 private:
  // A view of the id's own bytes: the set copies them as it inserts.
  static std::string_view keyOf(const ImageID& id) {
    return {reinterpret_cast<const char*>(&id), sizeof(ImageID)};
  }
  static ImageID idOf(std::string_view key) {
    ImageID id = 0;
    std::memcpy(&id, key.data(), sizeof(ImageID));
    return id;
  }

  PathSet keys_;
};

}  // namespace lorvex
