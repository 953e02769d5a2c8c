/*
 * Picks the indexing overlay's text: the preparing-database line while the library is being
 * prepared or nothing is indexing, a plain in-progress line with no progress known, processed and
 * shown totals during the indexing phase, and otherwise the checking-files line with the total
 * count.
 */
#include "ui/sidebar/indexing_progress_overlay_presentation.h"

namespace lorvex::ui {

using Key = AppLocalizationKey;

std::string IndexingProgressOverlayPresentation::message(const AppLocalization& localizer) const {
  if (isPreparingLibrary || !isIndexing) return localizer.lookup(Key::indexingPreparingDatabase);
  if (!indexingProgress) return localizer.lookup(Key::indexingInProgress);
  if (indexingProgress->phase == ImageLibraryIndexingPhase::indexing) {
    return localizer.lookup(Key::indexingProgress,
                            {indexingProgress->processedCount, indexingProgress->shownTotalCount()});
  }
  return localizer.lookup(Key::indexingCheckingFiles, {indexingProgress->totalCount});
}

std::string IndexingProgressOverlayPresentation::unavailableText(const AppLocalization& localizer) {
  return localizer.lookup(Key::indexingUnavailableUntilComplete);
}

}  // namespace lorvex::ui
