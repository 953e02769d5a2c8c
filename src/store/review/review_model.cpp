/*
 * Builds ReviewModel over references to the store context, results, presentation, filters and
 * dependents that it does not own, and holds the setters of its state. Every setter checks the
 * creating thread first. The setters of the undo stack, the marks-write task and the restore task
 * each recompute whether undo is offered, so that flag follows every change of those three values.
 * Observed values are assigned through assignObserved, each with its own changed signal.
 */
#include "store/review/review_model.h"

#include <utility>

#include "store/observed_value.h"

namespace lorvex {

ReviewModel::ReviewModel(StoreContext& context, ResultsModel& results,
                         ImageLibraryPresentationState& presentation, const FiltersModel& filters,
                         ReviewDependents& dependents, std::uint64_t feedbackDismissDelayNanos,
                         QObject* parent)
    : QObject(parent),
      context_(context),
      results_(results),
      presentation_(presentation),
      filters_(filters),
      dependents_(dependents),
      feedbackDismissDelayNanos_(feedbackDismissDelayNanos) {}

ReviewModel::~ReviewModel() = default;

// Sums each action's weight rather than counting actions, so the figure is on the scale of
// kMaxDeleteCandidateUndoWeight, which bounds the stack.
std::size_t ReviewModel::deleteCandidateUndoStackEntryCount() const {
  creatingThread_.check();
  std::size_t count = 0;
  for (const auto& action : deleteCandidateUndoStack_) count += action.weight();
  return count;
}

// Goes through the setter, so undo stops being offered along with the emptied stack.
void ReviewModel::clearDeleteCandidateUndoStack() {
  creatingThread_.check();
  setDeleteCandidateUndoStack({});
}

void ReviewModel::recomputeCanUndoDeleteCandidateAction() {
  // Not while a restore runs: its action stays on the stack until the restore is applied. Nor
  // while a marks write runs: its action is not on the stack yet, and an older one would go.
  setCanUndoDeleteCandidateAction(!deleteCandidateUndoStack_.empty() &&
                                  !dependents_.isTrashingDeleteCandidates() && !isReviewWriteRunning());
}

void ReviewModel::setCanUndoDeleteCandidateAction(bool value) {
  creatingThread_.check();
  assignObserved(canUndoDeleteCandidateAction_, std::move(value), this,
                 &ReviewModel::canUndoDeleteCandidateActionChanged);
}

void ReviewModel::setDeleteCandidateFeedback(std::optional<DeleteCandidateFeedback> value) {
  creatingThread_.check();
  assignObserved(deleteCandidateFeedback_, std::move(value), this,
                 &ReviewModel::deleteCandidateFeedbackChanged);
}

void ReviewModel::setDeleteCandidateFeedbackDismissTask(StoreTask<void> value) {
  creatingThread_.check();
  deleteCandidateFeedbackDismissTask_ = std::move(value);
}

void ReviewModel::setDeleteCandidateFeedbackDismissGeneration(int value) {
  creatingThread_.check();
  deleteCandidateFeedbackDismissGeneration_ = value;
}

// Each change of the stack comes through here, usually moved out, changed and handed back, so the
// undo offer is recomputed with it.
void ReviewModel::setDeleteCandidateUndoStack(std::vector<DeleteCandidateUndoAction> value) {
  creatingThread_.check();
  deleteCandidateUndoStack_ = std::move(value);
  recomputeCanUndoDeleteCandidateAction();
}

// Undo is withheld while a marks write runs, because its action is not on the stack yet.
void ReviewModel::setReviewWriteTask(StoreTask<void> value) {
  creatingThread_.check();
  assignObserved(reviewWriteTask_, std::move(value), this, &ReviewModel::reviewWriteTaskChanged);
  recomputeCanUndoDeleteCandidateAction();
}

void ReviewModel::setDeleteCandidateRestoreTask(StoreTask<void> value) {
  creatingThread_.check();
  assignObserved(deleteCandidateRestoreTask_, std::move(value), this,
                 &ReviewModel::deleteCandidateRestoreTaskChanged);
  recomputeCanUndoDeleteCandidateAction();
}

}  // namespace lorvex
