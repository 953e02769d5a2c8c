// Review marks: favourite and delete-candidate marks on one image or a selection, written to the
// library and then applied to the loaded results in place, without a new search. A mark asked for
// while an undo's restore or another marks write runs waits for it (delete_candidate_undo.cpp).
//
// The write runs on the user-initiated pool: marking thousands of selected images reads each file
// and writes each row, which would hold the window still for the better part of a second. All that
// the person sees changes in the one turn of the main thread that applies the outcome.
//
// The write names each image the person marked by its lasting id, with the bytes the window showed
// for it: the library writes it on that image wherever a scan moved its file meanwhile, and writes
// nothing on an image that is gone or holds other bytes (another file at its place, not read yet).
// The outcome is applied to the window by image too, and what was not written is said.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/async/run_blocking.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/review/review_model.h"
#include "store/review_update.h"

namespace lorvex {

namespace {

bool markOf(const ReviewState& state, ReviewMark mark) {
  return mark == ReviewMark::favorite ? state.favorite : state.deleteCandidate;
}

void setMark(ReviewState& state, ReviewMark mark, bool value) {
  (mark == ReviewMark::favorite ? state.favorite : state.deleteCandidate) = value;
}

}  // namespace

// What one marks operation asked for, kept from the moment it is taken to the moment its outcome
// is applied. The pool reads `updates` alone.
struct ReviewModel::ReviewWrite {
  std::vector<ReviewChange> changes;
  std::shared_ptr<const std::vector<ReviewStateUpdate>> updates;
  bool tracksDeleteCandidateChange = false;
  // Taken from the selection and the slideshow before anything changes; trimmed to what was
  // written once the write returns.
  std::optional<DeleteCandidateUndoAction> undoAction;
  StoppedResultLoading stopped;
};

namespace {

// The text and notice that say a marking left an image as it was, and why.
void showNotWritten(StoreContext& context, PickedImageWrite outcome, const std::string& path) {
  const bool gone = outcome == PickedImageWrite::gone;
  context.setErrorMessage(
      (gone ? "The image is no longer in the library; its marks were not changed: "
            : "The image changed since it was shown; its marks were not changed: ") +
          path,
      ErrorNotice{gone ? ErrorNoticeKind::reviewImageGone : ErrorNoticeKind::reviewImageChanged, {path}});
}

}  // namespace

void ReviewModel::markDeleteCandidates(const std::vector<RecordRef>& records) {
  applyReviewUpdate(records, ReviewMark::deleteCandidate, true);
}

void ReviewModel::setFavorite(const std::vector<RecordRef>& records, bool value) {
  applyReviewUpdate(records, ReviewMark::favorite, value);
}

void ReviewModel::toggleFavorite(const std::vector<RecordRef>& records) {
  applyReviewUpdate(records, ReviewMark::favorite, std::nullopt);
}

void ReviewModel::setDeleteCandidate(const std::vector<RecordRef>& records, bool value) {
  applyReviewUpdate(records, ReviewMark::deleteCandidate, value);
}

void ReviewModel::toggleDeleteCandidate(const std::vector<RecordRef>& records) {
  applyReviewUpdate(records, ReviewMark::deleteCandidate, std::nullopt);
}

void ReviewModel::toggleFocusedRecordFavorite() {
  applyReviewUpdateToFocusedRecord(ReviewMark::favorite);
}

void ReviewModel::toggleFocusedRecordDeleteCandidate() {
  applyReviewUpdateToFocusedRecord(ReviewMark::deleteCandidate);
}

bool ReviewModel::canApplyReviewUpdate() const {
  creatingThread_.check();
  if (results_.isLoadingNextPage()) return false;
  if (!presentation_.isSlideshowPresented()) return true;
  return results_.slideshowVisibleRecordIndices().size() < 2;
}

std::vector<RecordRef> ReviewModel::reviewTargetRecords(ImageID image) const {
  creatingThread_.check();
  if (results_.selection().effectiveSelectedImages().contains(image)) return results_.selectedRecords();
  if (const std::optional<int> index = results_.resultWindow().indexOfImage(image)) {
    return {results_.resultWindow().records()[static_cast<std::size_t>(*index)]};
  }
  return {};
}

void ReviewModel::applyReviewUpdateToFocusedRecord(ReviewMark mark) {
  creatingThread_.check();
  // The focus is read once the undo running has put its selection back.
  if (isReviewWriteRunning()) {
    runAfterDeleteCandidateRestore([this, mark] { applyReviewUpdateToFocusedRecord(mark); });
    return;
  }
  if (!dependents_.canReviewFocusedRecord()) return;
  if (presentation_.isSlideshowPresented() && results_.slideshowVisibleRecordIndices().size() > 1) return;
  RecordRef focused = results_.selectedRecord();
  if (focused == nullptr) return;
  applyReviewUpdate({std::move(focused)}, mark, std::nullopt);
}

void ReviewModel::applyReviewUpdate(const std::vector<RecordRef>& records, ReviewMark mark,
                                    std::optional<bool> value) {
  creatingThread_.check();
  if (isReviewWriteRunning()) {
    runAfterDeleteCandidateRestore([this, records, mark, value] { applyReviewUpdate(records, mark, value); });
    return;
  }
  if (!canApplyReviewUpdate()) return;
  // The loaded copies of the given records, in window order, each image once: a given record that
  // is not loaded is neither written nor changed, and a loaded one changes from the marks it shows
  // now. Found through the window's image index, so a marking costs time in proportion to the
  // records given, not to the window; an image loaded twice is changed at its last place (the
  // window updates every place of an image, and undo must not name an image twice).
  std::vector<int> positions;
  positions.reserve(records.size());
  for (const RecordRef& record : records) {
    if (record == nullptr) continue;
    if (const std::optional<int> index = results_.resultWindow().indexOfImage(record->imageID))
      positions.push_back(*index);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<ReviewChange> changes;
  changes.reserve(positions.size());
  const std::vector<RecordRef>& loaded = results_.resultWindow().records();
  for (const int index : positions) {
    const RecordRef& record = loaded[static_cast<std::size_t>(index)];
    const bool current = markOf(record->reviewState, mark);
    if (value.has_value() && current == *value) continue;
    ReviewState state = record->reviewState;
    setMark(state, mark, value.value_or(!current));
    changes.push_back(ReviewChange{ReviewUpdateTarget{record, index}, std::move(state)});
  }
  if (changes.empty()) return;

  // Taken from the state before anything changes.
  auto write = std::make_shared<ReviewWrite>();
  write->tracksDeleteCandidateChange = mark == ReviewMark::deleteCandidate;
  if (write->tracksDeleteCandidateChange) write->undoAction = makeDeleteCandidateUndoAction(changes);
  write->stopped = results_.cancelResultLoading();
  auto updates = std::make_shared<std::vector<ReviewStateUpdate>>();
  updates->reserve(changes.size());
  for (const ReviewChange& change : changes) {
    const ImageRecord& record = *change.target.record;
    updates->push_back({record.file.path, change.reviewState, std::nullopt,
                        PickedImage{record.imageID, record.contentSHA256}});
  }
  write->updates = std::move(updates);
  write->changes = std::move(changes);
  auto run = [this, write](std::stop_token stop) { return runReviewWrite(write, stop); };
  const StoreTask<void> task = startStoreTask(context_.scope(), run);
  if (!task.isFinished()) setReviewWriteTask(task);
}

QCoro::Task<void> ReviewModel::runReviewWrite(std::shared_ptr<ReviewWrite> write, std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  creatingThread_.check();
  // One write for all: a failure part way would leave some records marked in the library, with
  // neither the window nor the undo stack knowing of them. Never stopped once asked for: the store
  // going away drops its outcome, and the library keeps the marks it wrote.
  auto store = [service = context_.service(), updates = write->updates] {
    return service->updateReviewStates(*updates);
  };
  const std::stop_token neverStopped;
  std::vector<PickedImageWrite> outcome;
  std::exception_ptr failure;
  try {
    outcome = co_await runBlocking(context_.userInitiatedPool(), neverStopped, store);
  } catch (...) {
    failure = std::current_exception();
  }
  if (stop.stop_requested()) co_return;
  StoppedResultLoading stopped = write->stopped;
  if (failure) {
    if (write->tracksDeleteCandidateChange) dismissDeleteCandidateFeedback();
    context_.setErrorMessage(failure);
  } else {
    // A load started while the write ran may have read the marks from before it: it is stopped
    // and asked for again once they are in place.
    const StoppedResultLoading meanwhile = results_.cancelResultLoading();
    if (meanwhile.firstPageRefresh) stopped.firstPageRefresh = meanwhile.firstPageRefresh;
    if (meanwhile.backgroundRefresh) stopped.backgroundRefresh = meanwhile.backgroundRefresh;
    // What was written; the first image left as it was, in window order, is named.
    std::vector<ReviewChange> written;
    written.reserve(write->changes.size());
    std::optional<std::pair<PickedImageWrite, std::string>> notWritten;
    for (std::size_t i = 0; i < write->changes.size(); ++i) {
      const PickedImageWrite result = i < outcome.size() ? outcome[i] : PickedImageWrite::written;
      if (result == PickedImageWrite::written) {
        written.push_back(std::move(write->changes[i]));
      } else if (!notWritten) {
        notWritten.emplace(result, write->changes[i].target.record->file.path);
      }
    }
    if (!written.empty()) {
      // Written: a failure that stopped earlier work on the library no longer stands.
      context_.releaseWorkFailure();
      applyReviewStatesToResultWindow(written);
    }
    if (write->tracksDeleteCandidateChange) {
      std::optional<DeleteCandidateUndoAction> undoAction = std::move(write->undoAction);
      if (undoAction && notWritten) {
        ImageIDSet writtenImages;
        for (const ReviewChange& change : written) writtenImages.insert(change.target.record->imageID);
        std::erase_if(undoAction->records, [&](const DeleteCandidateUndoRecord& record) {
          return !writtenImages.contains(record.imageID);
        });
        if (undoAction->records.empty()) undoAction.reset();
      }
      const std::optional<DeleteCandidateFeedback> feedback =
          makeDeleteCandidateFeedback(written, undoAction);
      if (undoAction.has_value()) {
        pushDeleteCandidateUndoAction(std::move(*undoAction));
      } else if (std::any_of(written.begin(), written.end(),
                             [](const ReviewChange& change) { return change.changesDeleteCandidate(); })) {
        // A change too large to undo ends the history: an undo now would take back an older
        // change the person cannot see, as if it were this one.
        clearDeleteCandidateUndoStack();
      }
      if (feedback.has_value()) {
        setDeleteCandidateFeedback(*feedback);
        scheduleDeleteCandidateFeedbackDismissal();
      }
    }
    if (notWritten) {
      showNotWritten(context_, notWritten->first, notWritten->second);
    } else {
      context_.setErrorMessage(std::nullopt);
    }
  }
  setReviewWriteTask({});
  results_.restartResultLoading(stopped);
  runReviewOperationsAfterRestore();
}

void ReviewModel::applyReviewStatesToResultWindow(const std::vector<ReviewChange>& changes) {
  creatingThread_.check();
  std::unordered_map<ImageID, ReviewState> states;
  states.reserve(changes.size());
  for (const ReviewChange& change : changes)
    states.insert_or_assign(change.target.record->imageID, change.reviewState);
  const auto isVisible = [this](bool favorite, bool deleteCandidate, bool isMissing) {
    return results_.matchesReviewFilters(favorite, deleteCandidate, isMissing);
  };
  results_.resultWindow().applyRecordUpdates(states, isVisible);
}

}  // namespace lorvex
