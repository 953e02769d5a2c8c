// A service that hands every call to another one; a test overrides the calls it scripts and lets
// the rest reach the inner service (by default one that is not prepared, so an unexpected call
// fails loudly).
#pragma once

#include <memory>
#include <utility>

#include "services/image_library_servicing.h"
#include "services/unavailable_image_library_service.h"

namespace lorvex::testing {

// Every override passes its arguments through unchanged to inner_ and returns the inner result, so
// a subclass overrides only the calls it scripts. Any exception thrown by inner_ propagates to the
// caller untouched, which is how an unscripted call on the default inner service surfaces as an
// ImageLibraryStartupError.
class ForwardingImageLibraryService : public ImageLibraryServicing {
 public:
  // The default argument builds a new UnavailableImageLibraryService for each instance, so
  // instances never share an inner service unless the caller passes the same pointer. inner_ is
  // dereferenced on every call without a check, so the pointer passed here must not be null.
  explicit ForwardingImageLibraryService(
      std::shared_ptr<ImageLibraryServicing> inner = std::make_shared<UnavailableImageLibraryService>())
      : inner_(std::move(inner)) {}

  std::vector<TagConcept> searchTagConcepts(const std::optional<std::string>& query,
                                            std::int64_t limit) override {
    return inner_->searchTagConcepts(query, limit);
  }
  std::vector<TagConceptAlias> tagConceptAliases(std::int64_t conceptID) override {
    return inner_->tagConceptAliases(conceptID);
  }
  std::vector<TagConceptManualAssignment> tagConceptImageAssignments(
      const std::vector<std::string>& imagePaths) override {
    return inner_->tagConceptImageAssignments(imagePaths);
  }
  TagConcept createTagConcept(const std::string& displayName) override {
    return inner_->createTagConcept(displayName);
  }
  TagConcept renameTagConcept(std::int64_t conceptID, const std::string& displayName) override {
    return inner_->renameTagConcept(conceptID, displayName);
  }
  void addTagConceptAlias(std::int64_t conceptID, const std::string& tag) override {
    inner_->addTagConceptAlias(conceptID, tag);
  }
  void removeTagConceptAlias(std::int64_t conceptID, const std::string& tag) override {
    inner_->removeTagConceptAlias(conceptID, tag);
  }
  void assignImagesToTagConcept(std::int64_t conceptID, const std::vector<std::string>& imagePaths) override {
    inner_->assignImagesToTagConcept(conceptID, imagePaths);
  }
  void unassignImagesFromTagConcept(std::int64_t conceptID,
                                    const std::vector<std::string>& imagePaths) override {
    inner_->unassignImagesFromTagConcept(conceptID, imagePaths);
  }
  // The stop_token is taken and forwarded by value. A copy shares the same stop state, so a stop
  // requested by the caller still reaches the inner search.
  std::vector<ImageRecord> searchImages(const ImageSearchQuery& query, std::stop_token stop) override {
    return inner_->searchImages(query, stop);
  }
  std::vector<TagSuggestion> tagSuggestions(const std::optional<std::string>& text,
                                            std::int64_t limit) override {
    return inner_->tagSuggestions(text, limit);
  }
  std::vector<ModelSuggestion> modelSuggestions(const std::optional<std::string>& text,
                                                std::int64_t limit) override {
    return inner_->modelSuggestions(text, limit);
  }
  // This call and registeredFolderList, currentFolderEventID, stopMonitoring, watchMounts,
  // stopWatchingMounts and deleteCandidatesChangedSinceMarked do not appear in throwingOperations.
  // The unavailable service's tests show this one returning nullopt, currentFolderEventID
  // returning 0 and stopMonitoring not throwing.
  std::optional<ImageDragPayload> imageDragPayload(const ImageRecord& record) override {
    return inner_->imageDragPayload(record);
  }
  std::vector<RegisteredFolderSummary> registeredFolderSummaries() override {
    return inner_->registeredFolderSummaries();
  }
  std::vector<RegisteredFolderSummary> registeredFolderList() override {
    return inner_->registeredFolderList();
  }
  // The progress handler is forwarded by const reference, so the inner scan calls the caller's own
  // handler object rather than a copy; the same holds for the other scan calls.
  ImageLibraryScanSummary scanLibrary(const std::vector<std::string>& rootURLs,
                                      const ProgressHandler& progress, std::stop_token stop) override {
    return inner_->scanLibrary(rootURLs, progress, stop);
  }
  ImageLibraryScanSummary scanChangedPaths(const std::vector<std::string>& changedURLs,
                                           const std::vector<std::string>& rootURLs,
                                           const ProgressHandler& progress, std::stop_token stop) override {
    return inner_->scanChangedPaths(changedURLs, rootURLs, progress, stop);
  }
  ImageLibraryScanSummary syncRegisteredFolder(const std::string& path, const ProgressHandler& progress,
                                               std::stop_token stop) override {
    return inner_->syncRegisteredFolder(path, progress, stop);
  }
  std::optional<ImageLibraryScanSummary> resumeInterruptedIndexing(const ProgressHandler& progress,
                                                                   std::stop_token stop) override {
    return inner_->resumeInterruptedIndexing(progress, stop);
  }
  std::optional<std::vector<std::string>> interruptedIndexingRootURLs() override {
    return inner_->interruptedIndexingRootURLs();
  }
  std::vector<std::string> restoreFolderAccess() override { return inner_->restoreFolderAccess(); }
  std::optional<RegisteredFolderEventCheckpoint> folderEventCheckpoint(
      const std::vector<std::string>& rootURLs) override {
    return inner_->folderEventCheckpoint(rootURLs);
  }
  // Not one of the fallible operations in throwingOperations; the default inner returns 0 here.
  std::uint64_t currentFolderEventID() override { return inner_->currentFolderEventID(); }
  void storeFolderEventID(const std::vector<std::string>& rootURLs, std::uint64_t eventID) override {
    inner_->storeFolderEventID(rootURLs, eventID);
  }
  RegisteredFolderRoots registeredFolderRoots() override { return inner_->registeredFolderRoots(); }
  // Both handlers arrive by value and are moved into the inner call, so this object keeps no copy;
  // how long they live is decided entirely by inner_.
  void startMonitoring(const std::vector<std::string>& rootURLs, std::optional<std::uint64_t> sinceEventID,
                       FolderChangeHandler onChange, FolderMonitoringFailureHandler onEnded) override {
    inner_->startMonitoring(rootURLs, sinceEventID, std::move(onChange), std::move(onEnded));
  }
  void stopMonitoring() override { inner_->stopMonitoring(); }
  // Moved through like the monitoring handlers; whether the callback is stored or dropped is up to
  // inner_.
  void watchMounts(std::function<void()> onChange) override { inner_->watchMounts(std::move(onChange)); }
  void stopWatchingMounts() override { inner_->stopWatchingMounts(); }
  void registerFolders(const std::vector<std::string>& folderURLs) override {
    inner_->registerFolders(folderURLs);
  }
  void unregisterFolder(const std::string& path) override { inner_->unregisterFolder(path); }
  void reauthorizeFolder(const std::string& selectedURL, const std::string& path) override {
    inner_->reauthorizeFolder(selectedURL, path);
  }
  std::vector<PickedImageWrite> updateReviewStates(const std::vector<ReviewStateUpdate>& updates) override {
    return inner_->updateReviewStates(updates);
  }
  std::vector<RestoredDeleteCandidate> restoreDeleteCandidateStates(
      const std::vector<DeleteCandidateStateRestore>& restores) override {
    return inner_->restoreDeleteCandidateStates(restores);
  }
  ImageTrashSummary moveDeleteCandidatesToTrash(const std::vector<ImageFileInfo>& reviewedFiles) override {
    return inner_->moveDeleteCandidatesToTrash(reviewedFiles);
  }
  std::vector<std::string> deleteCandidatesChangedSinceMarked(
      const std::vector<ImageRecord>& records) override {
    return inner_->deleteCandidatesChangedSinceMarked(records);
  }
  void enqueueThumbnailJobs(const std::vector<std::string>& paths) override {
    inner_->enqueueThumbnailJobs(paths);
  }
  ThumbnailJobRunSummary generatePendingThumbnails(std::int64_t limit, std::stop_token stop) override {
    return inner_->generatePendingThumbnails(limit, stop);
  }
  ThumbnailCacheSweepSummary sweepThumbnailCache(double cutoff) override {
    return inner_->sweepThumbnailCache(cutoff);
  }

 private:
  // Held as a shared_ptr, so a test can keep its own pointer to the inner service and inspect it
  // while calls are forwarded to it.
  std::shared_ptr<ImageLibraryServicing> inner_;
};

}  // namespace lorvex::testing
