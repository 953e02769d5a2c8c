// A repository that hands every operation to another one: a test derives from it and replaces one
// operation, to count its calls or make it fail, while the rest reach the real library.
#pragma once

#include "database/library_store_protocols.h"

namespace lorvex::testing {

// Each override below passes its arguments unchanged to the same member of `target_` and returns
// that member's result as is. A subclass that replaces one member changes only that call. Every
// member it does not replace behaves as the wrapped repository does, including any exception the
// target throws.
class ForwardingImageLibraryRepository : public ImageLibraryRepository {
 public:
  // `target` must outlive this object.
  explicit ForwardingImageLibraryRepository(ImageLibraryRepository& target) : target_(target) {}

  // Nothing is cached here. Each call asks the target again, so a record changed through the
  // target between two calls shows up in the second.
  std::optional<ImageRecord> imageRecord(std::string_view path) override { return target_.imageRecord(path); }
  void markTrashedPathsMissing(const std::vector<std::string>& paths) override {
    target_.markTrashedPathsMissing(paths);
  }
  // Noting, forgetting and listing trash moves all reach the target's store. A subclass that
  // replaces only one of these three members still has the other two acting on that store.
  void noteTrashMoveUnderWay(const TrashMoveUnderWay& move) override { target_.noteTrashMoveUnderWay(move); }
  void forgetTrashMoveUnderWay(std::string_view path) override { target_.forgetTrashMoveUnderWay(path); }
  std::vector<TrashMoveUnderWay> trashMovesUnderWay() override { return target_.trashMovesUnderWay(); }
  std::optional<std::string> deleteCandidateContent(std::string_view path) override {
    return target_.deleteCandidateContent(path);
  }
  std::vector<std::string> deleteCandidatesMarkedOnOtherContent(
      const std::vector<std::string>& paths) override {
    return target_.deleteCandidatesMarkedOnOtherContent(paths);
  }
  void markContentChanged(std::string_view path) override { target_.markContentChanged(path); }
  std::vector<WaitingMarksInTheTrash> waitingMarksInTheTrash() override {
    return target_.waitingMarksInTheTrash();
  }
  void noteWaitingMarksGoneFromTheTrash(const std::vector<std::int64_t>& ids) override {
    target_.noteWaitingMarksGoneFromTheTrash(ids);
  }
  void forgetWaitingMarksUnder(const std::string& folder,
                               const std::vector<std::string>& stillRegistered) override {
    target_.forgetWaitingMarksUnder(folder, stillRegistered);
  }
  void enqueueMissingThumbnailJobs(ThumbnailJobPriority priority) override {
    target_.enqueueMissingThumbnailJobs(priority);
  }
  void enqueueThumbnailJobs(const std::vector<std::string>& paths, ThumbnailJobPriority priority) override {
    target_.enqueueThumbnailJobs(paths, priority);
  }
  // `now` goes to the target unchanged. A test that wants a different claim time must pass another
  // value or replace this member.
  std::optional<ThumbnailJobRecord> claimNextThumbnailJob(double now) override {
    return target_.claimNextThumbnailJob(now);
  }
  void completeThumbnailJob(const ThumbnailJobRecord& job, std::string_view thumbnailPath) override {
    target_.completeThumbnailJob(job, thumbnailPath);
  }
  void failThumbnailJob(const ThumbnailJobRecord& job, std::string_view message,
                        double nextRetryAt) override {
    target_.failThumbnailJob(job, message, nextRetryAt);
  }
  void dropThumbnailJob(const ThumbnailJobRecord& job) override { target_.dropThumbnailJob(job); }
  std::set<std::string> liveThumbnailKeys() override { return target_.liveThumbnailKeys(); }
  bool isThumbnailNamedByAnother(std::string_view thumbnailKey, std::string_view ownerPath) override {
    return target_.isThumbnailNamedByAnother(thumbnailKey, ownerPath);
  }
  void clearThumbnailKeys(const std::set<std::string>& cacheFileNames) override {
    target_.clearThumbnailKeys(cacheFileNames);
  }
  // The token is taken by value and moved on. The target gets a token that shares the caller's
  // stop state, so a stop requested by the caller reaches the target's search.
  std::vector<ImageRecord> searchImages(const ImageSearchQuery& query, std::stop_token stop) override {
    return target_.searchImages(query, std::move(stop));
  }
  std::vector<TagSuggestion> tagSuggestions(const std::optional<std::string>& text,
                                            std::int64_t limit) override {
    return target_.tagSuggestions(text, limit);
  }
  std::vector<ModelSuggestion> modelSuggestions(const std::optional<std::string>& text,
                                                std::int64_t limit) override {
    return target_.modelSuggestions(text, limit);
  }
  // The writes the target reports are returned without filtering, so a caller sees exactly the
  // target's list, in the target's order.
  std::vector<PickedImageWrite> updateReviewStates(const std::vector<ReviewStateUpdate>& updates) override {
    return target_.updateReviewStates(updates);
  }
  std::vector<RestoredDeleteCandidate> restoreDeleteCandidateStates(
      const std::vector<DeleteCandidateStateRestore>& restores) override {
    return target_.restoreDeleteCandidateStates(restores);
  }
  std::vector<std::optional<RecordedImageFile>> filesOfImages(
      const std::vector<std::int64_t>& imageIDs) override {
    return target_.filesOfImages(imageIDs);
  }
  std::vector<RegisteredFolderImageCounts> folderImageCounts(const std::vector<std::string>& paths) override {
    return target_.folderImageCounts(paths);
  }
  void markMissing(const std::vector<std::string>& paths) override { target_.markMissing(paths); }
  bool hasFilesNeedingReprojection(const std::vector<std::string>& paths) override {
    return target_.hasFilesNeedingReprojection(paths);
  }
  // Reading and saving the checkpoint are both forwarded with the same root list. A subclass that
  // replaces only `saveLastFSEventID` still reads whatever the target holds, which may not include
  // the value it intercepted.
  std::optional<RegisteredFolderEventCheckpoint> lastFSEventID(
      const std::vector<std::string>& rootPaths) override {
    return target_.lastFSEventID(rootPaths);
  }
  void saveLastFSEventID(const std::vector<std::string>& rootPaths, std::uint64_t eventID) override {
    target_.saveLastFSEventID(rootPaths, eventID);
  }
  std::optional<IndexingJobRecord> latestRunningIndexingJob() override {
    return target_.latestRunningIndexingJob();
  }

 private:
  // This is a reference, not an owned object: the wrapper never destroys its target. A reference
  // member rules out copy assignment of this class, and the target cannot be swapped after
  // construction.
  ImageLibraryRepository& target_;
};

}  // namespace lorvex::testing
