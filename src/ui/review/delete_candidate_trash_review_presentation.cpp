/*
 * Builds a snapshot of the trash model's review state and words each part of it through the
 * localizer. fromTrash copies the counts, the two flags, both disabled reasons and the last
 * summary in one call. After that, every text method reads only those copied fields, so texts
 * taken from one snapshot agree with each other even if the model moves on. Count texts pick a
 * singular or plural key by count and pass the count as a format argument. Disabled reasons are
 * worded by disabledReasonText, and paths by the view resource display.
 */
#include "ui/review/delete_candidate_trash_review_presentation.h"

#include <utility>

#include "store/trash/trash_model.h"
#include "ui/review/delete_candidate_trash_action.h"

namespace lorvex::ui {

using Key = AppLocalizationKey;

DeleteCandidateTrashReviewPresentation DeleteCandidateTrashReviewPresentation::fromTrash(
    const TrashModel& trash, AppLocalization localizer, ViewResourceDisplay resourceDisplay) {
  // The selected count is the size of the selected record list narrowed to int. The localizer and
  // resource display are taken by value and moved into the snapshot.
  return DeleteCandidateTrashReviewPresentation{
      .lastTrashSummary = trash.lastTrashSummary(),
      .loadedDeleteCandidateCount = trash.trashableLoadedTrashReviewRecordCount(),
      .selectedDeleteCandidateCount = static_cast<int>(trash.selectedTrashReviewRecords().size()),
      .isTrashingDeleteCandidates = trash.isTrashingDeleteCandidates(),
      .isWaitingForLibrarySync = trash.isWaitingForLibrarySync(),
      .trashSelectedDisabledReason = trash.trashSelectedDisabledReason(),
      .trashLoadedDisabledReason = trash.trashLoadedDisabledReason(),
      .localizer = std::move(localizer),
      .resourceDisplay = std::move(resourceDisplay),
  };
}

std::string DeleteCandidateTrashReviewPresentation::titleText() const {
  return localizer.lookup(Key::deleteCandidateReviewTitle);
}

std::string DeleteCandidateTrashReviewPresentation::explanationText() const {
  return localizer.lookup(Key::deleteCandidateReviewExplanation);
}

std::string DeleteCandidateTrashReviewPresentation::loadedScopeText() const {
  // pluralKey chooses between the One and Other keys by the count, and the same count is also
  // passed as the format argument, widened to int64.
  return localizer.lookup(pluralKey(loadedDeleteCandidateCount, Key::deleteCandidateReviewTrashScopeLoadedOne,
                                    Key::deleteCandidateReviewTrashScopeLoadedOther),
                          {std::int64_t{loadedDeleteCandidateCount}});
}

std::string DeleteCandidateTrashReviewPresentation::selectedScopeText() const {
  return localizer.lookup(
      pluralKey(selectedDeleteCandidateCount, Key::deleteCandidateReviewTrashScopeSelectedOne,
                Key::deleteCandidateReviewTrashScopeSelectedOther),
      {std::int64_t{selectedDeleteCandidateCount}});
}

std::string DeleteCandidateTrashReviewPresentation::movingProgressText() const {
  // The waiting flag is read whether or not a move is running, and it wins over the moving text.
  // The sheet shows this label only while trashing.
  return localizer.lookup(isWaitingForLibrarySync ? Key::deleteCandidateReviewWaitingForScan
                                                  : Key::deleteCandidateReviewMovingProgress);
}

std::string DeleteCandidateTrashReviewPresentation::bulkActionScopeText() const {
  return localizer.lookup(Key::deleteCandidateReviewBulkActionScope);
}

std::string DeleteCandidateTrashReviewPresentation::selectLoadedTitle() const {
  return localizer.lookup(Key::deleteCandidateReviewSelectLoaded);
}

std::string DeleteCandidateTrashReviewPresentation::footerSummaryText() const {
  // Two arguments in a fixed order, loaded then selected. With 0 loaded and 0 selected the footer
  // still gets a text.
  return localizer.lookup(
      Key::deleteCandidateReviewFooterSummary,
      {std::int64_t{loadedDeleteCandidateCount}, std::int64_t{selectedDeleteCandidateCount}});
}

std::string DeleteCandidateTrashReviewPresentation::trashSelectedTitle() const {
  return localizer.lookup(Key::deleteCandidateReviewActionTrashSelected);
}

std::string DeleteCandidateTrashReviewPresentation::trashLoadedTitle() const {
  return localizer.lookup(Key::deleteCandidateReviewActionTrashLoaded);
}

std::optional<std::string> DeleteCandidateTrashReviewPresentation::trashSelectedDisabledReasonText() const {
  // Both buttons go through the same disabledReasonText, so their captions differ only by the
  // reason the model chose for each.
  return disabledReasonText(trashSelectedDisabledReason, localizer);
}

std::optional<std::string> DeleteCandidateTrashReviewPresentation::trashLoadedDisabledReasonText() const {
  return disabledReasonText(trashLoadedDisabledReason, localizer);
}

std::string DeleteCandidateTrashReviewPresentation::candidateAccessibilityLabel(std::string_view fileName,
                                                                                bool isSelected) const {
  // The file name is copied into an owned string for the argument list. The key alone carries the
  // selected state.
  return localizer.lookup(isSelected ? Key::deleteCandidateReviewCandidateSelected
                                     : Key::deleteCandidateReviewCandidateUnselected,
                          {std::string(fileName)});
}

std::string DeleteCandidateTrashReviewPresentation::selectionAccessibilityValue(bool isSelected) const {
  return localizer.lookup(isSelected ? Key::deleteCandidateReviewSelectionSelected
                                     : Key::deleteCandidateReviewSelectionUnselected);
}

std::string DeleteCandidateTrashReviewPresentation::changedSinceMarkedText() const {
  return localizer.lookup(Key::deleteCandidateReviewChangedSinceMarked);
}

std::string DeleteCandidateTrashReviewPresentation::changedCandidateAccessibilityLabel(
    std::string_view fileName) const {
  return localizer.lookup(Key::deleteCandidateReviewCandidateChangedSinceMarked, {std::string(fileName)});
}

std::string DeleteCandidateTrashReviewPresentation::changedSinceMarkedHelpText() const {
  return localizer.lookup(Key::deleteCandidateReviewChangedSinceMarkedHelp);
}

std::string DeleteCandidateTrashReviewPresentation::displayPath(std::string_view path) const {
  // The only text here that does not go through the localizer.
  return resourceDisplay.displayText(path);
}

}  // namespace lorvex::ui
