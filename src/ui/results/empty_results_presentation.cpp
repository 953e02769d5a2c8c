/*
 * Chooses what the results area shows when it has no records, and whether the searching or empty
 * overlay shows at all. The context's from() gathers the folder summaries, the checking and sync
 * flags, the indexing progress, the review flag and a filter summary without tag concepts. make()
 * then tries each case in a fixed priority: folders being checked, no folders (indexing if a sync
 * runs, else first run), a folder needing access again, the open delete-candidate review, indexing
 * with progress, and finally plain no-results, which offers a reset when filters are active.
 */
#include "ui/results/empty_results_presentation.h"

#include <algorithm>
#include <utility>

#include "store/filters/filters_model.h"
#include "store/library/library_model.h"
#include "store/presentation/image_library_presentation_state.h"
#include "store/results/results_model.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;

constexpr std::string_view kCheckingFoldersSymbol = "folder";
constexpr std::string_view kFirstRunSymbol = "folder.badge.plus";
constexpr std::string_view kIndexingSymbol = "clock.arrow.circlepath";
constexpr std::string_view kAccessSymbol = "lock.open";
constexpr std::string_view kDeleteCandidatesSymbol = "trash";
constexpr std::string_view kNoResultsSymbol = "photo.on.rectangle";

// Either state gives the access-again screen; the first such folder in list order decides which
// one.
bool needsAccessAgain(const RegisteredFolderSummary& folder) {
  return folder.state == RegisteredFolderAccessState::accessDenied ||
         folder.state == RegisteredFolderAccessState::bookmarkInvalid;
}

// Shared by the no-folder sync case and the later case with progress; the progress line comes from
// indexingProgressText().
EmptyResultsPresentation indexingState(const EmptyResultsPresentationContext& context,
                                       const AppLocalization& localizer) {
  return {localizer.lookup(Key::resultEmptyIndexingTitle),
          std::string(kIndexingSymbol),
          true,
          localizer.lookup(Key::resultEmptyIndexingDescription),
          indexingProgressText(context.indexingProgress, localizer),
          std::nullopt,
          std::nullopt};
}

}  // namespace

EmptyResultsPresentationContext EmptyResultsPresentationContext::from(
    const LibraryModel& library, const FiltersModel& filters,
    const ImageLibraryPresentationState& presentation, const AppLocalization& localizer) {
  // Positional fields in the struct's declaration order. Because the summary leaves tag concepts
  // out, a selection of concepts alone leaves it empty, so no reset is offered for it.
  return {library.registeredFolderSummaries(),
          library.isCheckingRegisteredFolders(),
          library.isLibrarySyncInProgress(),
          library.indexingProgress(),
          presentation.isDeleteCandidateReviewPresented(),
          ActiveFilterSummaryPresentation::make(
              ActiveFilterSummaryInputs::withoutTagConcepts(filters, presentation), localizer)};
}

EmptyResultsPresentation EmptyResultsPresentation::make(const EmptyResultsPresentationContext& context,
                                                        const AppLocalization& localizer) {
  // Checked first: while folders are being checked, no other state is considered, not even an
  // empty folder list.
  if (context.isLoadingRegisteredFolders) {
    return {localizer.lookup(Key::libraryCheckingFolders),
            std::string(kCheckingFoldersSymbol),
            true,
            localizer.lookup(Key::onboardingFirstRunPermission),
            std::nullopt,
            std::nullopt,
            std::nullopt};
  }
  const bool syncing = context.isLibrarySyncOperationInProgress;
  if (context.registeredFolderSummaries.empty()) {
    // With no folders, a running sync shows indexing rather than the first-run screen, with or
    // without progress.
    if (syncing) return indexingState(context, localizer);
    return {localizer.lookup(Key::onboardingFirstRunTitle),
            std::string(kFirstRunSymbol),
            false,
            localizer.lookup(Key::onboardingFirstRunDescription),
            localizer.lookup(Key::onboardingFirstRunPermission),
            localizer.lookup(Key::libraryAddFolder),
            EmptyResultsPrimaryAction{EmptyResultsPrimaryAction::ChooseFolder{}}};
  }
  const auto& folders = context.registeredFolderSummaries;
  // The action carries the path of that first folder, so allowing access applies to that one.
  if (const auto folder = std::find_if(folders.begin(), folders.end(), needsAccessAgain);
      folder != folders.end()) {
    const bool denied = folder->state == RegisteredFolderAccessState::accessDenied;
    return {localizer.lookup(denied ? Key::resultEmptyPermissionTitle : Key::resultEmptyBookmarkInvalidTitle),
            std::string(kAccessSymbol),
            false,
            localizer.lookup(denied ? Key::resultEmptyPermissionDescription
                                    : Key::resultEmptyBookmarkInvalidDescription),
            std::nullopt,
            localizer.lookup(Key::libraryAllowAccess),
            EmptyResultsPrimaryAction{EmptyResultsPrimaryAction::AllowAccess{folder->path}}};
  }
  // The open review outranks indexing and the plain no-results state.
  if (context.isDeleteCandidateReviewPresented) {
    return {localizer.lookup(Key::resultEmptyDeleteCandidatesTitle),
            std::string(kDeleteCandidatesSymbol),
            false,
            localizer.lookup(Key::resultEmptyDeleteCandidatesDescription),
            std::nullopt,
            std::nullopt,
            std::nullopt};
  }
  // With folders registered, indexing shows only with a progress value; a sync without one falls
  // through to no-results.
  if (syncing && context.indexingProgress) return indexingState(context, localizer);
  EmptyResultsPresentation noResults{localizer.lookup(Key::resultEmptyNoResultsTitle),
                                     std::string(kNoResultsSymbol),
                                     false,
                                     localizer.lookup(Key::resultEmptyNoResultsDescription),
                                     std::nullopt,
                                     std::nullopt,
                                     std::nullopt};
  const auto& filters = context.activeFilterPresentation;
  // The reset text and action are added only when the summary has chips, and the texts come from
  // the summary's own localizer.
  if (!filters.isEmpty()) {
    noResults.secondaryDescription = filters.localizer.lookup(Key::filterSummaryEmptyResetDescription);
    noResults.primaryActionTitle = filters.localizer.lookup(Key::filterSummaryResetAll);
    noResults.primaryAction = EmptyResultsPrimaryAction{EmptyResultsPrimaryAction::ResetFilters{}};
  }
  return noResults;
}

std::string indexingProgressText(const std::optional<ImageLibraryIndexingProgress>& progress,
                                 const AppLocalization& localizer) {
  // No progress gives the generic text; discovering shows only the total count; other phases show
  // processed of shownTotalCount().
  if (!progress) return localizer.lookup(Key::indexingInProgress);
  if (progress->phase == ImageLibraryIndexingPhase::discovering) {
    return localizer.lookup(Key::indexingCheckingFiles, {progress->totalCount});
  }
  return localizer.lookup(Key::indexingProgress, {progress->processedCount, progress->shownTotalCount()});
}

ResultsOverlay chooseResultsOverlay(bool isLoading, bool hasRecords) {
  // Loading wins even over records already shown: loading with records still gives searching.
  if (isLoading) return ResultsOverlay::searching;
  return hasRecords ? ResultsOverlay::none : ResultsOverlay::emptyResults;
}

ResultsOverlay chooseResultsOverlay(const ResultsModel& results) {
  // Records are read from the current result window only.
  return chooseResultsOverlay(results.isLoading(), !results.resultWindow().records().empty());
}

std::string searchingIndicatorText(const AppLocalization& localizer) {
  return localizer.lookup(Key::resultSearching);
}

}  // namespace lorvex::ui
