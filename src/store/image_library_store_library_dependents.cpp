// What the library model asks of the features the store still holds: the results, the tag
// suggestions, the thumbnails and the Trash.
#include <optional>
#include <string>

#include "store/image_library_store.h"

namespace lorvex {

// Unlike the filter and concept refreshes, which pass true, a library reload asks for the first
// page with false as the second argument.
QCoro::Task<void> ImageLibraryStore::LibraryDependentsOfStore::reloadResults() {
  return store_.results_->refreshResults(ResultsModel::kFirstPageLimit, false);
}

QCoro::Task<void> ImageLibraryStore::LibraryDependentsOfStore::reloadResults(int limit) {
  return store_.results_->refreshResults(limit, false);
}

QCoro::Task<void> ImageLibraryStore::LibraryDependentsOfStore::refreshResultWindowAfterSync() {
  return store_.results_->refreshResultWindowAfterSync();
}

QCoro::Task<void> ImageLibraryStore::LibraryDependentsOfStore::reloadTagSuggestions() {
  // Passing no text at all, rather than an empty string, makes this the load whose whole concept
  // list the wiring in image_library_store_features.cpp hands to the concepts model.
  const std::optional<std::string> noSearchText;
  return store_.suggestions_->loadTagSuggestions(noSearchText);
}

void ImageLibraryStore::LibraryDependentsOfStore::startThumbnailGeneration() {
  store_.results_->startBackgroundThumbnailGeneration();
}

void ImageLibraryStore::LibraryDependentsOfStore::followRelocatedRecords(
    const std::vector<RecordRelocation>& relocations) {
  // Both the result window and the trash review hold records, so each is told of the same
  // relocations, results first.
  store_.results_->followRelocatedRecords(relocations);
  store_.trash_->followRelocatedRecords(relocations);
}

bool ImageLibraryStore::LibraryDependentsOfStore::refreshResultsDuringIndexing() {
  // Returns whatever the results model reports from scheduling the refresh.
  return store_.results_->scheduleIndexingResultRefresh();
}

bool ImageLibraryStore::LibraryDependentsOfStore::isTrashingDeleteCandidates() const {
  return store_.trash_->isTrashingDeleteCandidates();
}

}  // namespace lorvex
