/*
 * Stands in for the image library when it cannot be used. Every method except imageDragPayload,
 * currentFolderEventID and stopMonitoring ignores its arguments and rethrows the one stored
 * exception through fail; those three return a neutral answer without throwing. The stored
 * exception is fixed at construction and defaults to a libraryNotPrepared startup error, so every
 * failing call throws the same error.
 */
#include "services/unavailable_image_library_service.h"

#include <utility>

#include "services/image_library_startup_error.h"

namespace lorvex {

// Default for the case of a library still being prepared.
UnavailableImageLibraryService::UnavailableImageLibraryService()
    : error_(std::make_exception_ptr(
          ImageLibraryStartupError(ImageLibraryStartupError::Kind::libraryNotPrepared))) {}

UnavailableImageLibraryService::UnavailableImageLibraryService(std::exception_ptr error)
    : error_(std::move(error)) {
  // A null pointer is replaced with the default error, because std::rethrow_exception requires a
  // non-null exception_ptr and fail must always have something to throw.
  if (!error_) {
    error_ =
        std::make_exception_ptr(ImageLibraryStartupError(ImageLibraryStartupError::Kind::libraryNotPrepared));
  }
}

// Rethrows the stored exception, so a caller catches it as the type it was made with, such as
// ImageLibraryStartupError. Being [[noreturn]], it also lets each value-returning method below end
// without a return statement.
void UnavailableImageLibraryService::fail() const {
  std::rethrow_exception(error_);
}

std::vector<TagConcept> UnavailableImageLibraryService::searchTagConcepts(const std::optional<std::string>&,
                                                                          std::int64_t) {
  // Parameters are unnamed because no failing method reads them; the query and limit have no
  // effect on the error.
  fail();
}

std::vector<TagConceptAlias> UnavailableImageLibraryService::tagConceptAliases(std::int64_t) {
  fail();
}

std::vector<TagConceptManualAssignment> UnavailableImageLibraryService::tagConceptImageAssignments(
    const std::vector<std::string>&) {
  fail();
}

TagConcept UnavailableImageLibraryService::createTagConcept(const std::string&) {
  fail();
}

TagConcept UnavailableImageLibraryService::renameTagConcept(std::int64_t, const std::string&) {
  fail();
}

void UnavailableImageLibraryService::addTagConceptAlias(std::int64_t, const std::string&) {
  fail();
}

void UnavailableImageLibraryService::removeTagConceptAlias(std::int64_t, const std::string&) {
  fail();
}

void UnavailableImageLibraryService::assignImagesToTagConcept(std::int64_t, const std::vector<std::string>&) {
  fail();
}

void UnavailableImageLibraryService::unassignImagesFromTagConcept(std::int64_t,
                                                                  const std::vector<std::string>&) {
  fail();
}

std::vector<ImageRecord> UnavailableImageLibraryService::searchImages(const ImageSearchQuery&,
                                                                      std::stop_token) {
  // The stop token is never checked; the call throws at once whether or not a stop was requested.
  fail();
}

std::vector<TagSuggestion> UnavailableImageLibraryService::tagSuggestions(const std::optional<std::string>&,
                                                                          std::int64_t) {
  fail();
}

std::vector<ModelSuggestion> UnavailableImageLibraryService::modelSuggestions(
    const std::optional<std::string>&, std::int64_t) {
  fail();
}

std::optional<ImageDragPayload> UnavailableImageLibraryService::imageDragPayload(const ImageRecord&) {
  // Returns an empty optional instead of throwing, so callers get no payload and no exception.
  return std::nullopt;
}

std::vector<RegisteredFolderSummary> UnavailableImageLibraryService::registeredFolderSummaries() {
  fail();
}

std::vector<RegisteredFolderSummary> UnavailableImageLibraryService::registeredFolderList() {
  fail();
}

ImageLibraryScanSummary UnavailableImageLibraryService::scanLibrary(const std::vector<std::string>&,
                                                                    const ProgressHandler&, std::stop_token) {
  // Throws before the progress handler is ever called, so a scan started now reports no progress,
  // only the error.
  fail();
}

ImageLibraryScanSummary UnavailableImageLibraryService::scanChangedPaths(const std::vector<std::string>&,
                                                                         const std::vector<std::string>&,
                                                                         const ProgressHandler&,
                                                                         std::stop_token) {
  fail();
}

ImageLibraryScanSummary UnavailableImageLibraryService::syncRegisteredFolder(const std::string&,
                                                                             const ProgressHandler&,
                                                                             std::stop_token) {
  fail();
}

std::optional<ImageLibraryScanSummary> UnavailableImageLibraryService::resumeInterruptedIndexing(
    const ProgressHandler&, std::stop_token) {
  fail();
}

std::optional<std::vector<std::string>> UnavailableImageLibraryService::interruptedIndexingRootURLs() {
  fail();
}

std::vector<std::string> UnavailableImageLibraryService::restoreFolderAccess() {
  fail();
}

std::optional<RegisteredFolderEventCheckpoint> UnavailableImageLibraryService::folderEventCheckpoint(
    const std::vector<std::string>&) {
  fail();
}

std::uint64_t UnavailableImageLibraryService::currentFolderEventID() {
  // Zero is returned rather than the stored error, yet storeFolderEventID given that value still
  // throws.
  return 0;
}

void UnavailableImageLibraryService::storeFolderEventID(const std::vector<std::string>&, std::uint64_t) {
  fail();
}

RegisteredFolderRoots UnavailableImageLibraryService::registeredFolderRoots() {
  fail();
}

void UnavailableImageLibraryService::startMonitoring(const std::vector<std::string>&,
                                                     std::optional<std::uint64_t>, FolderChangeHandler,
                                                     FolderMonitoringFailureHandler) {
  // Both handlers are dropped without being called, so the failure reaches the caller only as the
  // thrown error, not through onEnded.
  fail();
}

// Does nothing, since nothing was started, and never throws.
void UnavailableImageLibraryService::stopMonitoring() {}

void UnavailableImageLibraryService::registerFolders(const std::vector<std::string>&) {
  fail();
}

void UnavailableImageLibraryService::unregisterFolder(const std::string&) {
  fail();
}

void UnavailableImageLibraryService::reauthorizeFolder(const std::string&, const std::string&) {
  fail();
}

std::vector<PickedImageWrite> UnavailableImageLibraryService::updateReviewStates(
    const std::vector<ReviewStateUpdate>&) {
  fail();
}

std::vector<RestoredDeleteCandidate> UnavailableImageLibraryService::restoreDeleteCandidateStates(
    const std::vector<DeleteCandidateStateRestore>&) {
  fail();
}

ImageTrashSummary UnavailableImageLibraryService::moveDeleteCandidatesToTrash(
    const std::vector<ImageFileInfo>&) {
  // Throws before touching any file, so no delete candidate is moved to the Trash.
  fail();
}

std::vector<std::string> UnavailableImageLibraryService::deleteCandidatesChangedSinceMarked(
    const std::vector<ImageRecord>&) {
  fail();
}

void UnavailableImageLibraryService::enqueueThumbnailJobs(const std::vector<std::string>&) {
  // No job is queued; the paths are discarded with the throw.
  fail();
}

ThumbnailJobRunSummary UnavailableImageLibraryService::generatePendingThumbnails(std::int64_t,
                                                                                 std::stop_token) {
  fail();
}

// The cutoff is ignored and no cached thumbnail is removed.
ThumbnailCacheSweepSummary UnavailableImageLibraryService::sweepThumbnailCache(double) {
  fail();
}

}  // namespace lorvex
