// Delete-candidate undo: every change of delete-candidate marks records the marks, positions,
// selection and slideshow it found; undo writes the marks back and puts the records, the selection
// and the slideshow back as they were. The stack lives in memory only and is bounded in actions and
// in weight. An action names the images it changed by their lasting ids: undo puts each mark back on
// that image wherever a scan moved its file or a copy of it took its marks, on its marks where they
// wait for its bytes (another image took its path), and on nothing when its file is not at its
// place or no record stands for the image any more (never on another image that took its path); a
// delete mark goes back on the bytes it was given on, so a file saved anew since is never taken for
// it. The library answers each image in the order asked, and the window takes each answer by its
// image.
//
// The restore is a library write of thousands of rows: it runs on the user-initiated pool, and the
// main thread only applies what it returns. While it runs, every mark asked for waits in a queue
// and runs, in the order asked, once the restore is applied: no write can reach the library before
// the restore, and each one reads the window as the restore left it, exactly as if the undo had
// been done on the spot. Undo itself is not offered meanwhile, and a further request (a second
// click on the banner's Undo, a repeated Ctrl+Z) is dropped: its action is still on the stack until
// the restore is applied, so it would take back one more change than the person saw. The banner's
// countdown stops meanwhile: the banner goes when the restore is applied, never before.
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/async/run_blocking.h"
#include "store/async/scope_exit.h"
#include "store/delete_candidate_undo_error.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/review/review_model.h"
#include "store/review_update.h"

namespace lorvex {

namespace {

// What a restore gives back, made ready on the pool: the records it answered, paired with the
// window positions their images had, and the first image (by old position) that cannot be put
// back, with what kept it.
struct RestoredDeleteCandidates {
  std::vector<std::pair<RecordRef, int>> recordsAtSavedIndex;
  std::optional<UndoneImageAbsent> firstAbsent;
};

// Writes the action's marks back through `service` and pairs each answer with the position its
// image had. Pool thread; touches nothing of the store.
RestoredDeleteCandidates restoreDeleteCandidates(ImageLibraryServicing& service,
                                                 const DeleteCandidateUndoAction& action) {
  std::vector<DeleteCandidateStateRestore> restores;
  restores.reserve(action.records.size());
  for (const DeleteCandidateUndoRecord& record : action.records)
    restores.push_back({record.path, record.deleteCandidate,
                        PickedImage{record.imageID, record.contentSHA256}, record.markedContentSHA256});
  std::vector<RestoredDeleteCandidate> answers = service.restoreDeleteCandidateStates(restores);

  // The library answers each image in the order asked, with the record it is now wherever that is.
  // An image that cannot be put back where the person sees it (none stands for it, its file is not
  // at its place, another image has its name) is named; the rest are applied, and the action is
  // spent, since trying it again would fail alike and hold back every older action.
  RestoredDeleteCandidates outcome;
  outcome.recordsAtSavedIndex.reserve(action.records.size());
  for (std::size_t i = 0; i < action.records.size(); ++i) {
    const DeleteCandidateUndoRecord& record = action.records[i];
    RestoredDeleteCandidate* answer = i < answers.size() ? &answers[i] : nullptr;
    if (answer != nullptr && answer->record && !answer->record->isMissing) {
      outcome.recordsAtSavedIndex.emplace_back(makeRecordRef(std::move(*answer->record)), record.index);
      continue;
    }
    if (outcome.firstAbsent.has_value() && outcome.firstAbsent->index <= record.index) continue;
    const bool nameTaken =
        answer != nullptr && answer->outcome == RestoredDeleteCandidate::Outcome::nameTaken;
    outcome.firstAbsent = UndoneImageAbsent{record.index, record.path, nameTaken};
  }
  return outcome;
}

}  // namespace

std::optional<DeleteCandidateUndoAction> ReviewModel::makeDeleteCandidateUndoAction(
    const std::vector<ReviewChange>& changes) const {
  creatingThread_.check();
  const auto changed =
      static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), [](const ReviewChange& change) {
        return change.changesDeleteCandidate();
      }));
  if (changed == 0) return std::nullopt;
  // Weighed before anything is copied: a marking of thousands of selected records has no undo,
  // and copying its images only to drop them would cost the marking most of its time.
  const std::optional<ImageID>& primary = results_.selection().primaryImage();
  const std::size_t selectedCount = results_.selection().selectedImages().empty()
                                        ? (primary.has_value() ? 1 : 0)
                                        : results_.selection().selectedImages().size();
  const std::size_t weight = changed + selectedCount + (primary.has_value() ? 1 : 0) +
                             (results_.selection().anchorImage().has_value() ? 1 : 0);
  if (weight > kMaxDeleteCandidateUndoWeight) return std::nullopt;
  DeleteCandidateUndoAction action;
  action.records.reserve(changed);
  for (const ReviewChange& change : changes) {
    if (!change.changesDeleteCandidate()) continue;
    const ImageRecord& record = *change.target.record;
    action.records.push_back(
        {record.file.path, record.reviewState.deleteCandidate, change.target.index, record.contentSHA256,
         record.imageID, record.reviewState.deleteCandidate ? record.markedContentSHA256 : std::nullopt});
  }
  action.selectedImage = primary;
  action.selectedImages = results_.selection().effectiveSelectedImages();
  action.selectionAnchorImage = results_.selection().anchorImage();
  action.wasSlideshowPresented = presentation_.isSlideshowPresented();
  action.wasSlideshowPlaying = presentation_.isSlideshowPlaying();
  return action;
}

void ReviewModel::pushDeleteCandidateUndoAction(DeleteCandidateUndoAction action) {
  creatingThread_.check();
  if (action.weight() > kMaxDeleteCandidateUndoWeight) return;
  // Moved out and back rather than copied: the stack may hold thousands of paths.
  std::vector<DeleteCandidateUndoAction> stack = std::move(deleteCandidateUndoStack_);
  stack.push_back(std::move(action));
  // The action just pushed weighs at most the limit, so it is never trimmed itself.
  std::size_t weight = 0;
  for (const DeleteCandidateUndoAction& kept : stack) weight += kept.weight();
  std::size_t trimmed = 0;
  while (stack.size() - trimmed > kMaxDeleteCandidateUndoActions || weight > kMaxDeleteCandidateUndoWeight) {
    weight -= stack[trimmed].weight();
    ++trimmed;
  }
  stack.erase(stack.begin(), std::next(stack.begin(), static_cast<std::ptrdiff_t>(trimmed)));
  setDeleteCandidateUndoStack(std::move(stack));
}

bool ReviewModel::acceptsUndoKey() const {
  creatingThread_.check();
  if (canUndoDeleteCandidateAction_) return true;
  return reviewWriteTask_ && !deleteCandidateRestoreTask_ && !dependents_.isTrashingDeleteCandidates();
}

void ReviewModel::runAfterDeleteCandidateRestore(std::function<void()> operation) {
  creatingThread_.check();
  reviewOperationsAfterRestore_.push_back(std::move(operation));
}

void ReviewModel::runReviewOperationsAfterRestore() {
  creatingThread_.check();
  // A mark never starts a restore; the guard keeps the order should one ever do.
  while (!isReviewWriteRunning() && !reviewOperationsAfterRestore_.empty()) {
    std::function<void()> operation = std::move(reviewOperationsAfterRestore_.front());
    reviewOperationsAfterRestore_.pop_front();
    operation();
  }
}

void ReviewModel::undoLastDeleteCandidateAction() {
  creatingThread_.check();
  // Asked for while a marking is written: it takes back the newest change once that is applied,
  // as a mark asked for meanwhile runs after it.
  if (reviewWriteTask_ && !deleteCandidateRestoreTask_) {
    runAfterDeleteCandidateRestore([this] { undoLastDeleteCandidateAction(); });
    return;
  }
  if (isReviewWriteRunning()) return;
  if (results_.isLoadingNextPage() || dependents_.isTrashingDeleteCandidates()) return;
  if (deleteCandidateUndoStack_.empty()) return;
  auto action = std::make_shared<const DeleteCandidateUndoAction>(deleteCandidateUndoStack_.back());
  auto restore = [this, action](std::stop_token stop) { return runDeleteCandidateRestore(action, stop); };
  const StoreTask<void> task = startStoreTask(context_.scope(), restore);
  if (task.isFinished()) return;
  setDeleteCandidateRestoreTask(task);
  // The banner reports the marking until the restore's outcome is applied: it must not run out
  // and close meanwhile, as if the undo were done, while the image is still marked.
  stopDeleteCandidateFeedbackCountdown();
}

QCoro::Task<void> ReviewModel::runDeleteCandidateRestore(
    std::shared_ptr<const DeleteCandidateUndoAction> action, std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  creatingThread_.check();
  // The service in use now. The write is never stopped once asked for: the store going away drops
  // its outcome, and the library keeps the marks it wrote.
  auto restore = [service = context_.service(), action] {
    return restoreDeleteCandidates(*service, *action);
  };
  const std::stop_token neverStopped;
  RestoredDeleteCandidates restored;
  std::exception_ptr failure;
  try {
    restored = co_await runBlocking(context_.userInitiatedPool(), neverStopped, restore);
  } catch (...) {
    failure = std::current_exception();
  }
  // Applied only where an undo could have started: a page load would append after positions the
  // records are about to shift, and a move to the Trash rebuilds the results on its own.
  co_await dependents_.waitUntilNoPageLoadOrTrashMove(stop);
  if (stop.stop_requested()) co_return;
  if (failure) {
    // Nothing was written: the action stays the newest and can be tried again.
    context_.setErrorMessage(failure);
  } else {
    // Written: a failure that stopped earlier work on the library no longer stands.
    context_.releaseWorkFailure();
    applyDeleteCandidateRestore(*action, std::move(restored.recordsAtSavedIndex), restored.firstAbsent);
  }
  setDeleteCandidateRestoreTask({});
  // A banner still up (the restore failed) offers its Undo again, for a full delay.
  if (deleteCandidateFeedback_) scheduleDeleteCandidateFeedbackDismissal();
  runReviewOperationsAfterRestore();
}

void ReviewModel::applyDeleteCandidateRestore(const DeleteCandidateUndoAction& action,
                                              std::vector<std::pair<RecordRef, int>> recordsAtSavedIndex,
                                              const std::optional<UndoneImageAbsent>& firstAbsent) {
  creatingThread_.check();
  // The action is spent. A move to the Trash meanwhile may have emptied the stack; nothing else
  // changes it while a restore runs, since marks wait for the restore.
  if (!deleteCandidateUndoStack_.empty() && deleteCandidateUndoStack_.back() == action) {
    std::vector<DeleteCandidateUndoAction> stack = std::move(deleteCandidateUndoStack_);
    stack.pop_back();
    setDeleteCandidateUndoStack(std::move(stack));
  }

  const StoppedResultLoading stopped = results_.cancelResultLoading();
  const ScopeExit restartLoading(context_.scope().link(),
                                 [this, &stopped] { results_.restartResultLoading(stopped); });
  const ResultSelection::Snapshot snapshot = results_.selection().snapshot();
  const auto isVisible = [this](bool favorite, bool deleteCandidate, bool isMissing) {
    return results_.matchesReviewFilters(favorite, deleteCandidate, isMissing);
  };
  results_.resultWindow().applyRecordUpdatesAtIndices(std::move(recordsAtSavedIndex), isVisible);
  pruneResultWindowToReviewFilters();
  restoreSelectionAfterDeleteCandidateUndo(action, snapshot);
  presentation_.setIsSlideshowPresented(action.wasSlideshowPresented &&
                                        results_.selection().primaryImage().has_value());
  presentation_.setIsSlideshowPlaying(action.wasSlideshowPlaying && presentation_.isSlideshowPresented());
  dismissDeleteCandidateFeedback();
  if (firstAbsent.has_value()) {
    const std::string& path = firstAbsent->path;
    if (firstAbsent->nameTaken) {
      context_.setErrorMessage(DeleteCandidateUndoError::nameTaken(path).localizedDescription(),
                               ErrorNotice{ErrorNoticeKind::undoNameTaken, {path}});
    } else {
      context_.setErrorMessage(DeleteCandidateUndoError::incompleteRestore(path).localizedDescription(),
                               ErrorNotice{ErrorNoticeKind::undoIncomplete, {path}});
    }
  } else {
    context_.setErrorMessage(std::nullopt);
  }
}

void ReviewModel::pruneResultWindowToReviewFilters() {
  creatingThread_.check();
  const std::vector<RecordRef>& records = results_.resultWindow().records();
  ImageIDSet excluded;
  std::optional<int> firstExcluded;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const ImageRecord& record = *records[index];
    if (results_.matchesReviewFilters(record.reviewState.favorite, record.reviewState.deleteCandidate,
                                      record.isMissing))
      continue;
    if (!firstExcluded.has_value()) firstExcluded = static_cast<int>(index);
    excluded.insert(record.imageID);
  }
  if (!firstExcluded.has_value()) {
    results_.resultWindow().invalidateLoads();
    return;
  }
  results_.resultWindow().removeRecords(excluded, *firstExcluded);
}

void ReviewModel::restoreSelectionAfterDeleteCandidateUndo(const DeleteCandidateUndoAction& action,
                                                           const ResultSelection::Snapshot& snapshot) {
  creatingThread_.check();
  ImageIDSet restored;
  for (const ImageID image : action.selectedImages) {
    if (results_.resultWindow().indexOfImage(image).has_value()) restored.insert(image);
  }
  std::optional<ImageID> primary;
  if (action.selectedImage.has_value() && results_.resultWindow().indexOfImage(*action.selectedImage)) {
    primary = action.selectedImage;
  } else {
    primary = results_.firstWindowImage(restored);
  }
  if (!primary.has_value()) {
    results_.selection().setPrimaryImage(snapshot.primaryImage);
    results_.selection().setSelectedImages(snapshot.selectedImages);
    results_.selection().setAnchorImage(snapshot.anchorImage);
    int fallbackIndex = 0;
    if (!action.records.empty()) {
      fallbackIndex =
          std::min_element(action.records.begin(), action.records.end(), [](const auto& a, const auto& b) {
            return a.index < b.index;
          })->index;
    }
    results_.resultWindowRecordsDidChange(SearchResultWindow::RecordsChange{fallbackIndex});
    return;
  }
  ImageIDSet selected = restored.empty() ? ImageIDSet{*primary} : std::move(restored);
  std::optional<ImageID> anchor = primary;
  if (action.selectionAnchorImage.has_value() && selected.contains(*action.selectionAnchorImage)) {
    anchor = action.selectionAnchorImage;
  }
  results_.selection().setPrimaryImage(primary);
  results_.selection().setSelectedImages(std::move(selected));
  results_.selection().setAnchorImage(anchor);
}

}  // namespace lorvex
