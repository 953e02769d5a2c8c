// The grid's clicks and arrow keys, select-all, stepping through the results (loading further
// pages on the way) and the slideshow's open, close and play. Every write goes through the
// selection's setters, so observers hear only of real changes.
#include <algorithm>
#include <utility>

#include "store/results/results_model.h"

namespace lorvex {

// The position of the focused record, found through the primary image; nothing when there is no
// primary image or its record is not loaded. With an image loaded twice this is its last position,
// as indexOfImage gives.
std::optional<int> ResultsModel::focusedWindowIndex() const {
  const auto& primary = selection_->primaryImage();
  if (!primary) return std::nullopt;
  return resultWindow_->indexOfImage(*primary);
}

// No bounds check: every caller here passes a position from indexOfImage or gridTargetIndex, or 0
// after clearSelectionIfWindowIsEmpty has returned false.
ImageID ResultsModel::windowImage(int index) const {
  return resultWindow_->records()[static_cast<std::size_t>(index)]->imageID;
}

// Both ends are inclusive and may come in either order: first 5 and last 2 swap to records 2
// through 5, which is four images, and four are reserved.
ImageIDSet ResultsModel::windowImageRange(int first, int last) const {
  if (first > last) std::swap(first, last);
  const auto& records = resultWindow_->records();
  // The whole window is the set the window keeps: a copy of it shares its storage.
  if (first == 0 && static_cast<std::size_t>(last) + 1 == records.size())
    return resultWindow_->loadedImages();
  ImageIDSet images;
  images.reserve(static_cast<std::size_t>(last - first) + 1);
  for (auto index = static_cast<std::size_t>(first); index <= static_cast<std::size_t>(last); ++index)
    images.insert(records[index]->imageID);
  return images;
}

// Callers return at once when this is true, so their later windowImage(0) always has a record to
// read.
bool ResultsModel::clearSelectionIfWindowIsEmpty() {
  if (!resultWindow_->records().empty()) return false;
  selection_->selectSingle(std::nullopt);
  return true;
}

void ResultsModel::toggleSelection(ImageID image) {
  creatingThread_.check();
  ImageIDSet selected = selection_->effectiveSelectedImages();
  // An image is removed only while at least two are selected. A click on the sole selected image
  // keeps it selected, and it still becomes the focus and the anchor.
  if (selected.contains(image) && selected.size() >= 2) {
    selected.erase(image);
    if (selection_->primaryImage() == image) {
      // The focus leaves with the image: the first remaining selected record takes it.
      const std::optional<ImageID> focus = firstWindowImage(selected);
      // If none of the remaining images is loaded, firstWindowImage gives nothing, and both the
      // focus and the anchor are cleared.
      selection_->setPrimaryImage(focus);
      selection_->setSelectedImages(std::move(selected));
      selection_->setAnchorImage(focus);
    } else {
      selection_->setSelectedImages(std::move(selected));
      // The anchor moves to the focus, so that a later shift-click extends from the focused
      // record.
      selection_->setAnchorImage(selection_->primaryImage());
    }
    return;
  }
  // Adding, or a click on the only selected record, which stays selected.
  selected.insert(image);
  selection_->setPrimaryImage(image);
  selection_->setSelectedImages(std::move(selected));
  selection_->setAnchorImage(image);
}

void ResultsModel::extendSelection(ImageID toImage) {
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) return;
  const auto target = resultWindow_->indexOfImage(toImage);
  if (!target) return;
  // value_or evaluates windowImage(0) even when an anchor exists. It reads a record only because
  // the empty check above has already passed.
  const ImageID anchor =
      selection_->anchorImage().value_or(selection_->primaryImage().value_or(windowImage(0)));
  const auto anchorIndex = resultWindow_->indexOfImage(anchor);
  if (!anchorIndex) {
    // The anchor's record is gone; a range from nowhere would be a guess.
    selection_->selectSingle(toImage);
    return;
  }
  // The anchor stays where it was, so repeated shift-clicks keep extending from the same record.
  selection_->setSelectedImages(windowImageRange(*anchorIndex, *target));
  selection_->setPrimaryImage(toImage);
  selection_->setAnchorImage(anchor);
}

void ResultsModel::selectAllResults() {
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) return;
  // A range covering the whole window returns a copy of loadedImages() instead of inserting each
  // image again.
  selection_->setSelectedImages(windowImageRange(0, static_cast<int>(resultWindow_->records().size()) - 1));
  // The focus is kept when its record is loaded; otherwise the first record takes it.
  const ImageID focus = focusedWindowIndex() ? *selection_->primaryImage() : windowImage(0);
  selection_->setPrimaryImage(focus);
  selection_->setAnchorImage(focus);
}

void ResultsModel::moveFocus(int offset, bool wrapping) {
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) return;
  const int count = static_cast<int>(resultWindow_->records().size());
  const auto focused = focusedWindowIndex();
  if (!focused) {
    selection_->selectSingle(windowImage(0));
    return;
  }
  // In 64 bits: a large offset from a large position must not overflow before it is reduced.
  const std::int64_t target = static_cast<std::int64_t>(*focused) + offset;
  std::int64_t index = 0;
  if (wrapping) {
    index = target % count;
    if (index < 0) index += count;
  } else {
    index = std::clamp<std::int64_t>(target, 0, count - 1);
  }
  selection_->selectSingle(windowImage(static_cast<int>(index)));
}

// True only when more pages exist and the target falls past the end. With 50 records, focus at 49
// and offset 1, the target is 50 >= 50.
bool ResultsModel::focusMoveNeedsNextPage(int offset) const {
  creatingThread_.check();
  if (!resultWindow_->hasMoreRecords()) return false;
  const auto focused = focusedWindowIndex();
  if (!focused) return false;
  return static_cast<std::int64_t>(*focused) + offset >=
         static_cast<std::int64_t>(resultWindow_->records().size());
}

// Steps the focus one record forward, wrapping at the end. It returns true only when the focus
// actually moved, and false if fromImage is no longer the focus.
QCoro::Task<bool> ResultsModel::advanceFocusLoadingMore(std::optional<ImageID> fromImage,
                                                        std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) co_return false;
  if (fromImage && selection_->primaryImage() != fromImage) co_return false;
  if (focusMoveNeedsNextPage(1)) {
    const bool appended = co_await loadNextPage();
    // When no page arrived but more records remain, it stops here instead of wrapping to the first
    // record. When the last page has been loaded, the move below wraps.
    if (!appended && resultWindow_->hasMoreRecords()) co_return false;
  }
  // The user may have moved on, or the window emptied, while the page loaded.
  if (stop.stop_requested()) co_return false;
  if (fromImage && selection_->primaryImage() != fromImage) co_return false;
  if (clearSelectionIfWindowIsEmpty()) co_return false;
  moveFocus(1, true);
  co_return true;
}

// Scans the records in display order, so the result is the earliest loaded record whose image is
// in the set, whatever order the set holds.
std::optional<ImageID> ResultsModel::firstWindowImage(const ImageIDSet& images) const {
  creatingThread_.check();
  if (images.empty()) return std::nullopt;
  for (const auto& record : resultWindow_->records()) {
    if (images.contains(record->imageID)) return record->imageID;
  }
  return std::nullopt;
}

// Left and right move one record; up and down move by `columns`, taken as at least 1. The result
// is clamped to [0, count-1]. With 4 columns, up from 2 gives 0; with 10 records, down from 8
// gives 9.
int ResultsModel::gridTargetIndex(int from, GridMoveDirection direction, int columns) const {
  creatingThread_.check();
  const int count = static_cast<int>(resultWindow_->records().size());
  const int step = std::max(columns, 1);
  switch (direction) {
    case GridMoveDirection::left:
      return std::max(from - 1, 0);
    case GridMoveDirection::right:
      return std::min(from + 1, count - 1);
    case GridMoveDirection::up:
      return std::max(from - step, 0);
    case GridMoveDirection::down:
      return std::min(from + step, count - 1);
  }
  // A direction outside the four cases returns `from` unchanged.
  return from;
}

void ResultsModel::moveFocusInGrid(GridMoveDirection direction, int columns) {
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) return;
  const auto focused = focusedWindowIndex();
  // With no focused record, the first record is selected.
  selection_->selectSingle(windowImage(focused ? gridTargetIndex(*focused, direction, columns) : 0));
}

void ResultsModel::extendSelectionInGrid(GridMoveDirection direction, int columns) {
  creatingThread_.check();
  if (clearSelectionIfWindowIsEmpty()) return;
  const auto focused = focusedWindowIndex();
  if (!focused) {
    selection_->selectSingle(windowImage(0));
    return;
  }
  const int target = gridTargetIndex(*focused, direction, columns);
  // Unlike a click, a stale anchor falls back to the focus: the keyboard always has one.
  std::optional<int> anchorIndex;
  if (const auto& anchor = selection_->anchorImage()) anchorIndex = resultWindow_->indexOfImage(*anchor);
  // If the anchor is missing or its record is not loaded, the range starts at the focus.
  const int from = anchorIndex.value_or(*focused);
  const ImageID anchor = windowImage(from);
  selection_->setSelectedImages(windowImageRange(from, target));
  selection_->setPrimaryImage(windowImage(target));
  selection_->setAnchorImage(anchor);
}

void ResultsModel::startSlideshow() {
  creatingThread_.check();
  // An empty window closes the slideshow, stops playback and clears the selection.
  if (resultWindow_->records().empty()) {
    presentation_.setIsSlideshowPresented(false);
    presentation_.setIsSlideshowPlaying(false);
    selection_->selectSingle(std::nullopt);
    return;
  }
  if (!focusedWindowIndex()) selection_->selectSingle(windowImage(0));
  presentation_.setIsSlideshowPresented(true);
  // Playback follows the presented state as read back, so it starts only if presentation accepted
  // being presented.
  presentation_.setIsSlideshowPlaying(presentation_.isSlideshowPresented());
}

void ResultsModel::dismissSlideshow() {
  creatingThread_.check();
  // Only closes the slideshow; the playing flag is left as it is. Toggling playback does nothing
  // while the slideshow is not presented.
  presentation_.setIsSlideshowPresented(false);
}

void ResultsModel::toggleSlideshowPlayback() {
  creatingThread_.check();
  if (!presentation_.isSlideshowPresented()) return;
  presentation_.setIsSlideshowPlaying(!presentation_.isSlideshowPlaying());
}

}  // namespace lorvex
