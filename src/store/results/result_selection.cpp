#include "store/results/result_selection.h"

#include <algorithm>
#include <vector>

#include "store/observed_value.h"
#include "store/results/search_result_window.h"

namespace lorvex {

ResultSelection::ResultSelection(QObject* parent) : QObject(parent) {}

const std::optional<ImageID>& ResultSelection::primaryImage() const {
  creatingThread_.check();
  return primaryImage_;
}

void ResultSelection::setPrimaryImage(std::optional<ImageID> image) {
  creatingThread_.check();
  assignObserved(primaryImage_, std::move(image), this, &ResultSelection::primaryImageChanged);
}

const ImageIDSet& ResultSelection::selectedImages() const {
  creatingThread_.check();
  return selectedImages_;
}

void ResultSelection::setSelectedImages(ImageIDSet images) {
  creatingThread_.check();
  assignObserved(selectedImages_, std::move(images), this, &ResultSelection::selectedImagesChanged);
}

const std::optional<ImageID>& ResultSelection::anchorImage() const {
  creatingThread_.check();
  return anchorImage_;
}

void ResultSelection::setAnchorImage(std::optional<ImageID> image) {
  creatingThread_.check();
  assignObserved(anchorImage_, std::move(image), this, &ResultSelection::anchorImageChanged);
}

ImageIDSet ResultSelection::effectiveSelectedImages() const {
  creatingThread_.check();
  if (!selectedImages_.empty()) return selectedImages_;
  if (primaryImage_) return ImageIDSet{*primaryImage_};
  return {};
}

void ResultSelection::selectSingle(const std::optional<ImageID>& image) {
  creatingThread_.check();
  setPrimaryImage(image);
  setSelectedImages(image ? ImageIDSet{*image} : ImageIDSet{});
  setAnchorImage(image);
}

std::optional<bool> ResultSelection::reconcile(const SearchResultWindow& window,
                                               std::optional<int> fallbackIndex) {
  creatingThread_.check();
  // A selection of every loaded result, after more pages came: nothing to look up.
  if (primaryImage_ && window.indexOfImage(*primaryImage_) &&
      (!anchorImage_ || window.indexOfImage(*anchorImage_)) && window.holdsEveryImageOf(selectedImages_)) {
    return false;
  }
  // Most changes keep every selected image: the selection is then kept as it is (a copy shares its
  // storage), and only what is gone is erased from it.
  ImageIDSet kept = effectiveSelectedImages();
  std::vector<ImageID> gone;
  for (const ImageID image : kept) {
    if (!window.indexOfImage(image)) gone.push_back(image);
  }
  for (const ImageID image : gone) kept.erase(image);
  if (primaryImage_ && kept.contains(*primaryImage_)) {
    std::optional<ImageID> anchor =
        anchorImage_ && kept.contains(*anchorImage_) ? anchorImage_ : primaryImage_;
    setSelectedImages(std::move(kept));
    setAnchorImage(anchor);
    return false;
  }
  const auto& records = window.records();
  if (records.empty()) {
    selectSingle(std::nullopt);
    return std::nullopt;
  }
  const int last = static_cast<int>(records.size()) - 1;
  if (!kept.empty()) {
    // The focus is gone but other selected images remain: the one nearest the place it left from,
    // so that the person goes on where they were rather than at the top of the results.
    const auto from = static_cast<std::size_t>(std::clamp(fallbackIndex.value_or(0), 0, last));
    const auto isKept = [&](const RecordRef& record) { return kept.contains(record->imageID); };
    auto found = std::find_if(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(), isKept);
    if (found == records.end()) {
      const auto before = std::find_if(records.rbegin() + static_cast<std::ptrdiff_t>(records.size() - from),
                                       records.rend(), isKept);
      if (before != records.rend()) found = std::prev(before.base());
    }
    if (found != records.end()) {
      const ImageID image = (*found)->imageID;
      setPrimaryImage(image);
      setSelectedImages(std::move(kept));
      setAnchorImage(image);
      return true;
    }
  }
  if (!fallbackIndex) {
    const bool hadFocus = primaryImage_.has_value() || !selectedImages_.empty();
    selectSingle(std::nullopt);
    return hadFocus;
  }
  selectSingle(records[static_cast<std::size_t>(std::clamp(*fallbackIndex, 0, last))]->imageID);
  return true;
}

ResultSelection::Snapshot ResultSelection::snapshot() const {
  creatingThread_.check();
  return Snapshot{primaryImage_, selectedImages_, anchorImage_};
}

}  // namespace lorvex
