// The library service the application holds until the live library is ready, and for good when
// preparing it failed: every operation that can fail throws the one error it was built with
// (ImageLibraryStartupError::libraryNotPrepared, "データベースを準備中です。", unless told
// otherwise), so the store and the views work unchanged and show that error. The three operations
// that cannot fail answer: no drag payload, folder event id 0, stopping monitoring does nothing.
//
// Thread safety: no mutable state; any thread.
#pragma once

#include <exception>

#include "services/image_library_servicing.h"

namespace lorvex {

// Every operation either answers with a fixed value or rethrows error_. The result of a call never
// depends on its arguments or on earlier calls.
class UnavailableImageLibraryService final : public ImageLibraryServicing {
 public:
  // Holds ImageLibraryStartupError::libraryNotPrepared.
  UnavailableImageLibraryService();
  // Holds `error` (not null).
  explicit UnavailableImageLibraryService(std::exception_ptr error);

  // Never null, since both constructors fill it, so a caller can pass it straight to
  // std::rethrow_exception to inspect it.
  const std::exception_ptr& error() const { return error_; }

  // ImageTagConceptServicing
  std::vector<TagConcept> searchTagConcepts(const std::optional<std::string>& query,
                                            std::int64_t limit) override;
  // Like every tag concept method here, throws the stored error for any concept ID, valid or not.
  std::vector<TagConceptAlias> tagConceptAliases(std::int64_t conceptID) override;
  std::vector<TagConceptManualAssignment> tagConceptImageAssignments(
      const std::vector<std::string>& imagePaths) override;
  // No concept is created or renamed, and no TagConcept value is ever returned.
  TagConcept createTagConcept(const std::string& displayName) override;
  TagConcept renameTagConcept(std::int64_t conceptID, const std::string& displayName) override;
  void addTagConceptAlias(std::int64_t conceptID, const std::string& tag) override;
  void removeTagConceptAlias(std::int64_t conceptID, const std::string& tag) override;
  void assignImagesToTagConcept(std::int64_t conceptID, const std::vector<std::string>& imagePaths) override;
  void unassignImagesFromTagConcept(std::int64_t conceptID,
                                    const std::vector<std::string>& imagePaths) override;

  // ImageLibraryServicing
  std::vector<ImageRecord> searchImages(const ImageSearchQuery& query, std::stop_token stop) override;
  std::vector<TagSuggestion> tagSuggestions(const std::optional<std::string>& text,
                                            std::int64_t limit) override;
  std::vector<ModelSuggestion> modelSuggestions(const std::optional<std::string>& text,
                                                std::int64_t limit) override;
  std::optional<ImageDragPayload> imageDragPayload(const ImageRecord& record) override;
  // Both folder listings throw rather than returning an empty list, which would look like a
  // library with no registered folders.
  std::vector<RegisteredFolderSummary> registeredFolderSummaries() override;
  std::vector<RegisteredFolderSummary> registeredFolderList() override;
  // All four scanning and indexing calls throw, so no ImageLibraryScanSummary, not even an empty
  // one, ever comes back.
  ImageLibraryScanSummary scanLibrary(const std::vector<std::string>& rootURLs,
                                      const ProgressHandler& progress, std::stop_token stop) override;
  ImageLibraryScanSummary scanChangedPaths(const std::vector<std::string>& changedURLs,
                                           const std::vector<std::string>& rootURLs,
                                           const ProgressHandler& progress, std::stop_token stop) override;
  ImageLibraryScanSummary syncRegisteredFolder(const std::string& path, const ProgressHandler& progress,
                                               std::stop_token stop) override;
  std::optional<ImageLibraryScanSummary> resumeInterruptedIndexing(const ProgressHandler& progress,
                                                                   std::stop_token stop) override;
  // Throws rather than returning an empty optional, so an unavailable library is not reported as
  // one with no interrupted indexing.
  std::optional<std::vector<std::string>> interruptedIndexingRootURLs() override;
  std::vector<std::string> restoreFolderAccess() override;
  std::optional<RegisteredFolderEventCheckpoint> folderEventCheckpoint(
      const std::vector<std::string>& rootURLs) override;
  std::uint64_t currentFolderEventID() override;
  void storeFolderEventID(const std::vector<std::string>& rootURLs, std::uint64_t eventID) override;
  RegisteredFolderRoots registeredFolderRoots() override;
  // Throws; neither handler is stored or called.
  void startMonitoring(const std::vector<std::string>& rootURLs, std::optional<std::uint64_t> sinceEventID,
                       FolderChangeHandler onChange, FolderMonitoringFailureHandler onEnded) override;
  void stopMonitoring() override;
  // Registering, unregistering and reauthorizing all throw, so no folder is added or dropped.
  void registerFolders(const std::vector<std::string>& folderURLs) override;
  void unregisterFolder(const std::string& path) override;
  void reauthorizeFolder(const std::string& selectedURL, const std::string& path) override;
  // No review state is written; the updates are discarded with the throw.
  std::vector<PickedImageWrite> updateReviewStates(const std::vector<ReviewStateUpdate>& updates) override;
  std::vector<RestoredDeleteCandidate> restoreDeleteCandidateStates(
      const std::vector<DeleteCandidateStateRestore>& restores) override;
  // Throws before any file is touched, leaving every reviewed file where it is.
  ImageTrashSummary moveDeleteCandidatesToTrash(const std::vector<ImageFileInfo>& reviewedFiles) override;
  std::vector<std::string> deleteCandidatesChangedSinceMarked(
      const std::vector<ImageRecord>& records) override;
  // Neither queues nor makes thumbnails, and the limit and stop token are not read.
  void enqueueThumbnailJobs(const std::vector<std::string>& paths) override;
  ThumbnailJobRunSummary generatePendingThumbnails(std::int64_t limit, std::stop_token stop) override;
  ThumbnailCacheSweepSummary sweepThumbnailCache(double cutoff) override;

 private:
  // Marked [[noreturn]] so the value-returning overrides compile without a return after calling
  // it; it throws error_ on every call.
  [[noreturn]] void fail() const;

  // Assigned only in the constructors and never null afterwards; no method changes it.
  std::exception_ptr error_;
};

}  // namespace lorvex
