/*
 * Keeps the trash review's list of delete-candidate records, the paths selected in it, and the
 * paths whose files changed since they were marked (these stay listed but can never be selected).
 * Loads are split in two: beginReload or beginLoadMore hands out a ticket carrying the load epoch,
 * and finishReload or finishLoadMore applies the page only when the epoch has not moved since;
 * cancelLoading, and every removal, moves it. Relocations reported while a load runs are applied
 * to the live list at once and saved, then replayed on the page when it arrives, since that page
 * may have been read before the move. Every change of the list ends with pruneSelection.
 */
#include "store/trash/trash_candidate_browser.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "store/observed_value.h"

namespace lorvex {

namespace {

// Assumes `records` holds no null refs; duplicate paths collapse into one entry.
PathSet pathsOf(const std::vector<RecordRef>& records) {
  PathSet paths;
  paths.reserve(records.size());
  for (const RecordRef& record : records) paths.insert(record->file.path);
  return paths;
}

}  // namespace

TrashCandidateBrowser::TrashCandidateBrowser(QObject* parent) : QObject(parent) {}

const std::vector<RecordRef>& TrashCandidateBrowser::records() const {
  creatingThread_.check();
  return records_;
}

void TrashCandidateBrowser::setRecords(std::vector<RecordRef> records) {
  creatingThread_.check();
  // Runs before the comparison so that the changed set loses any path the new list no longer
  // holds, even when the list itself is unchanged.
  keepChangedSinceMarkedOf(records);
  if (sameRecords(records_, records)) {
    // Stored even when equal, so holders of the new refs see them, but no signal is sent.
    records_ = std::move(records);
    return;
  }
  records_ = std::move(records);
  Q_EMIT recordsChanged();
}

const PathSet& TrashCandidateBrowser::selectedPaths() const {
  creatingThread_.check();
  return selectedPaths_;
}

void TrashCandidateBrowser::setSelectedPaths(PathSet paths) {
  creatingThread_.check();
  assignObserved(selectedPaths_, std::move(paths), this, &TrashCandidateBrowser::selectedPathsChanged);
}

bool TrashCandidateBrowser::hasMoreRecords() const {
  creatingThread_.check();
  return hasMoreRecords_;
}

void TrashCandidateBrowser::setHasMoreRecords(bool hasMoreRecords) {
  creatingThread_.check();
  assignObserved(hasMoreRecords_, hasMoreRecords, this, &TrashCandidateBrowser::hasMoreRecordsChanged);
}

bool TrashCandidateBrowser::isReloading() const {
  creatingThread_.check();
  return isReloading_;
}

void TrashCandidateBrowser::setIsReloading(bool isReloading) {
  creatingThread_.check();
  assignObserved(isReloading_, isReloading, this, &TrashCandidateBrowser::isReloadingChanged);
}

bool TrashCandidateBrowser::isLoadingMore() const {
  creatingThread_.check();
  return isLoadingMore_;
}

void TrashCandidateBrowser::setIsLoadingMore(bool isLoadingMore) {
  creatingThread_.check();
  assignObserved(isLoadingMore_, isLoadingMore, this, &TrashCandidateBrowser::isLoadingMoreChanged);
}

int TrashCandidateBrowser::loadEpoch() const {
  creatingThread_.check();
  return loadEpoch_;
}

// Static: depends only on the record, not on this browser's changed set.
bool TrashCandidateBrowser::isTrashable(const ImageRecord& record) {
  return record.reviewState.deleteCandidate && !record.isMissing;
}

const PathSet& TrashCandidateBrowser::changedSinceMarkedPaths() const {
  creatingThread_.check();
  return changedSinceMarked_;
}

void TrashCandidateBrowser::setChangedSinceMarkedPaths(PathSet paths) {
  assignObserved(changedSinceMarked_, std::move(paths), this,
                 &TrashCandidateBrowser::changedSinceMarkedPathsChanged);
}

void TrashCandidateBrowser::keepChangedSinceMarkedOf(const std::vector<RecordRef>& records) {
  // An empty set has nothing to drop, so the path set of the list is never built.
  if (changedSinceMarked_.empty()) return;
  const PathSet listed = pathsOf(records);
  PathSet changed;
  for (const std::string_view path : changedSinceMarked_) {
    if (listed.contains(path)) changed.insert(path);
  }
  setChangedSinceMarkedPaths(std::move(changed));
}

bool TrashCandidateBrowser::isMovable(const ImageRecord& record) const {
  creatingThread_.check();
  return isTrashable(record) && !changedSinceMarked_.contains(record.file.path);
}

TrashCandidateBrowser::LoadTicket TrashCandidateBrowser::beginReload() {
  creatingThread_.check();
  // Moves the epoch first, so the ticket returned below already carries the new value and every
  // older ticket goes stale.
  cancelLoading();
  setIsReloading(true);
  setHasMoreRecords(false);
  return LoadTicket{loadEpoch_};
}

TrashCandidateBrowser::LoadTicket TrashCandidateBrowser::beginLoadMore() {
  creatingThread_.check();
  // Unlike a reload, a load-more keeps the epoch: a reload started meanwhile still makes this
  // ticket stale.
  relocatedDuringLoad_.clear();
  setIsLoadingMore(true);
  return LoadTicket{loadEpoch_};
}

bool TrashCandidateBrowser::finishReload(std::vector<RecordRef> records, bool hasMoreRecords,
                                         LoadTicket ticket, PathSet changedSinceMarked) {
  creatingThread_.check();
  if (ticket.epoch != loadEpoch_) return false;
  // Replays the relocations saved during the load, which also moves the matching paths of
  // `changedSinceMarked`, before that set is stored.
  records = followRelocatedDuringLoad(std::move(records), changedSinceMarked);
  setChangedSinceMarkedPaths(std::move(changedSinceMarked));
  setRecords(std::move(records));
  setHasMoreRecords(hasMoreRecords);
  // Run after the records and the changed set are stored, because movability reads both.
  pruneSelection();
  setIsReloading(false);
  return true;
}

TrashCandidateBrowser::LoadMoreOutcome TrashCandidateBrowser::finishLoadMore(
    const std::vector<RecordRef>& records, bool hasMoreRecords, LoadTicket ticket,
    const PathSet& changedSinceMarked) {
  creatingThread_.check();
  if (ticket.epoch != loadEpoch_) return LoadMoreOutcome::stale;
  // A page that overlaps the loaded list (the list shifted underneath) adds only its new records;
  // the loaded ones stay as they were listed.
  const PathSet loaded = pathsOf(records_);
  // `changed` is the page's own set, moved by the relocation replay; `changedAfter` starts as the
  // current set and gains only the fresh records found in `changed`.
  PathSet changed = changedSinceMarked;
  std::vector<RecordRef> fresh;
  PathSet changedAfter = changedSinceMarked_;
  // `loaded` is taken from the list as it stands now, which live relocations have already moved,
  // so the comparison uses current paths.
  for (const RecordRef& record : followRelocatedDuringLoad(records, changed)) {
    if (loaded.contains(record->file.path)) continue;
    fresh.push_back(record);
    if (changed.contains(record->file.path)) changedAfter.insert(record->file.path);
  }
  // Example: a page of 50 records whose paths are all already listed, while more are reported,
  // adds nothing. The flag is cleared, but the list, its signal and `hasMoreRecords` are left
  // alone.
  if (fresh.empty() && hasMoreRecords) {
    setIsLoadingMore(false);
    return LoadMoreOutcome::noProgress;
  }
  setChangedSinceMarkedPaths(std::move(changedAfter));
  records_.insert(records_.end(), fresh.begin(), fresh.end());
  Q_EMIT recordsChanged();
  setHasMoreRecords(hasMoreRecords);
  pruneSelection();
  setIsLoadingMore(false);
  return LoadMoreOutcome::applied;
}

void TrashCandidateBrowser::toggleSelection(const std::string& path) {
  creatingThread_.check();
  const bool loaded = std::any_of(records_.begin(), records_.end(),
                                  [&](const RecordRef& record) { return record->file.path == path; });
  // A path that is not listed, or that changed since it was marked, is never toggled.
  if (!loaded || changedSinceMarked_.contains(path)) return;
  // The erase count tells whether the path was selected: 0 means it was not, so it is added.
  if (!selectedPaths_.erase(path)) selectedPaths_.insert(path);
  Q_EMIT selectedPathsChanged();
}

void TrashCandidateBrowser::selectAllRecords() {
  creatingThread_.check();
  PathSet paths;
  for (const RecordRef& record : records_) {
    if (isMovable(*record)) paths.insert(record->file.path);
  }
  setSelectedPaths(std::move(paths));
}

void TrashCandidateBrowser::cancelLoading() {
  creatingThread_.check();
  // Any ticket handed out before this turns stale, and its page is then refused by both finish
  // methods.
  ++loadEpoch_;
  relocatedDuringLoad_.clear();
  setIsReloading(false);
  setIsLoadingMore(false);
}

void TrashCandidateBrowser::removeRecords(const PathSet& paths) {
  creatingThread_.check();
  // Loads in flight are dropped even when `paths` is empty.
  cancelLoading();
  if (paths.empty()) return;
  std::erase_if(records_, [&](const RecordRef& record) { return paths.contains(record->file.path); });
  keepChangedSinceMarkedOf(records_);
  Q_EMIT recordsChanged();
  pruneSelection();
}

void TrashCandidateBrowser::selectLoadedPaths(const PathSet& paths) {
  creatingThread_.check();
  if (paths.empty()) return;
  const PathSet loaded = pathsOf(records_);
  PathSet kept;
  for (const std::string_view path : paths) {
    if (loaded.contains(path)) kept.insert(path);
  }
  // When none of the paths is listed, the current selection is kept, only pruned, rather than
  // cleared.
  if (kept.empty()) {
    pruneSelection();
  } else {
    setSelectedPaths(std::move(kept));
  }
}

void TrashCandidateBrowser::pruneSelection() {
  creatingThread_.check();
  PathSet movable;
  for (const RecordRef& record : records_) {
    if (isMovable(*record)) movable.insert(record->file.path);
  }
  PathSet kept;
  for (const std::string_view path : selectedPaths_) {
    if (movable.contains(path)) kept.insert(path);
  }
  setSelectedPaths(std::move(kept));
}

// Gives nullopt when no record in `records` has a destination, and the caller then changes
// nothing. Otherwise each path in `selected` is carried to the record's new path in
// `*followedSelection`.
std::optional<std::vector<RecordRef>> TrashCandidateBrowser::followed(const std::vector<RecordRef>& records,
                                                                      const RelocatedImages& relocated,
                                                                      const PathSet& selected,
                                                                      PathSet* followedSelection) {
  PathSet destinations;
  for (const RecordRef& record : records) {
    // The destinations are collected first, so the second pass can tell that a record left in
    // place is now occupied by a moved one.
    if (const auto to = relocated.destination(record->imageID)) destinations.insert(*to);
  }
  if (destinations.empty()) return std::nullopt;
  std::vector<RecordRef> kept;
  kept.reserve(records.size());
  PathSet listed;
  for (const RecordRef& record : records) {
    const std::string& path = record->file.path;
    const std::optional<std::string_view> to = relocated.destination(record->imageID);
    // A record that stayed where a moved one now is describes a file that is no longer there.
    if (!to && destinations.contains(path)) continue;
    RecordRef moved = to ? relocatedRecord(*record, *to) : record;
    // Example: records at /a and /b where /a moved to /c and /b moved to /c. The first keeps /c
    // and the second is dropped, because listed paths stay unique.
    if (!listed.insert(moved->file.path)) continue;
    if (followedSelection != nullptr && selected.contains(path)) followedSelection->insert(moved->file.path);
    kept.push_back(std::move(moved));
  }
  return kept;
}

void TrashCandidateBrowser::followRelocatedRecords(const std::vector<RecordRelocation>& relocations) {
  creatingThread_.check();
  if (relocations.empty()) return;
  // Saved for followRelocatedDuringLoad: the page in flight may still list the old paths.
  if (isReloading_ || isLoadingMore_) relocatedDuringLoad_.push_back(relocations);
  const RelocatedImages relocated(relocations);
  PathSet selected;
  std::optional<std::vector<RecordRef>> kept = followed(records_, relocated, selectedPaths_, &selected);
  // None of the loaded records moved, so the list, the selection and the changed set stay as they
  // are.
  if (!kept) return;
  PathSet changed;
  // Run only for its output parameter, which carries the changed set to the new paths; the list it
  // returns is the same as `kept`.
  followed(records_, relocated, changedSinceMarked_, &changed);
  setChangedSinceMarkedPaths(std::move(changed));
  setRecords(std::move(*kept));
  setSelectedPaths(std::move(selected));
}

std::vector<RecordRef> TrashCandidateBrowser::followRelocatedDuringLoad(std::vector<RecordRef> records,
                                                                        PathSet& changedSinceMarked) {
  // The exchange empties the saved batches. Each batch is applied in the order it arrived, and a
  // batch that moves none of the records is skipped.
  for (const std::vector<RecordRelocation>& relocations : std::exchange(relocatedDuringLoad_, {})) {
    const RelocatedImages relocated(relocations);
    PathSet changed;
    if (auto kept = followed(records, relocated, changedSinceMarked, &changed)) {
      records = std::move(*kept);
      changedSinceMarked = std::move(changed);
    }
  }
  return records;
}

RecordRef TrashCandidateBrowser::relocatedRecord(const ImageRecord& record, std::string_view path) {
  ImageRecord moved = record;
  moved.file.path = std::string(path);
  // The thumbnail path is cleared, since the copy keeps every other field of the old record.
  moved.thumbnailPath.reset();
  return makeRecordRef(std::move(moved));
}

}  // namespace lorvex
