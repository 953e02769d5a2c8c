/*
 * Turns an optional delete-candidate feedback into banner contents. No feedback gives no banner.
 * Otherwise the symbol and message follow the change's direction and count, and the Undo state
 * combines the feedback's allowsUndo with the store's live flags.
 */
#include "ui/review/delete_candidate_feedback_presentation.h"

namespace lorvex::ui {

using Key = AppLocalizationKey;
using Change = DeleteCandidateFeedback::Change;

AppLocalizationKey deleteCandidateFeedbackMessageKey(const DeleteCandidateFeedback& feedback) {
  if (feedback.change == Change::marked) {
    // Picks the one or other key by affectedCount, as the unmarked branch below does.
    return pluralKey(feedback.affectedCount, Key::reviewDeleteCandidateFeedbackMarkedOne,
                     Key::reviewDeleteCandidateFeedbackMarkedOther);
  }
  return pluralKey(feedback.affectedCount, Key::reviewDeleteCandidateFeedbackUnmarkedOne,
                   Key::reviewDeleteCandidateFeedbackUnmarkedOther);
}

std::optional<DeleteCandidateFeedbackBannerPresentation> makeDeleteCandidateFeedbackBannerPresentation(
    const std::optional<DeleteCandidateFeedback>& feedback, bool canUndoDeleteCandidateAction,
    bool isReviewWriteRunning, const AppLocalization& localizer) {
  if (!feedback) return std::nullopt;
  DeleteCandidateFeedbackBannerPresentation banner;
  banner.symbol = feedback->change == Change::marked ? "trash" : "trash.slash";
  banner.message =
      localizer.lookup(deleteCandidateFeedbackMessageKey(*feedback), {std::int64_t{feedback->affectedCount}});
  if (feedback->hiddenFromNormalResults) {
    banner.detail = localizer.lookup(Key::reviewDeleteCandidateFeedbackHiddenFromNormalResults);
  }
  // With allowsUndo true: if undo is possible, Undo is shown and enabled; if a write is running
  // but undo is not possible, it is shown disabled; if neither, it is hidden. With allowsUndo
  // false it is never shown.
  banner.showsUndo = feedback->allowsUndo && (canUndoDeleteCandidateAction || isReviewWriteRunning);
  banner.undoEnabled = banner.showsUndo && canUndoDeleteCandidateAction;
  banner.undoTitle = localizer.lookup(Key::reviewDeleteCandidateFeedbackUndo);
  banner.closeLabel = localizer.lookup(Key::commonClose);
  return banner;
}

}  // namespace lorvex::ui
