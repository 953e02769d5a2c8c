/*
 * Pure rules behind the image inspector: the ordered sections for a focus state and feature flag,
 * the preview's cache key, each review button's title, symbol and enabled state, and the long-text
 * toggle.
 */
#include "ui/detail/image_detail_panel_rules.h"

#include "ui/common/local_image_load_request.h"

namespace lorvex::ui {

std::vector<ImageDetailSection> imageDetailSections(bool hasRecord, bool isTagConceptEnabled) {
  using S = ImageDetailSection;
  if (!hasRecord) return {S::emptyState};
  // The tag concepts sit between review controls and filter tags; with the flag off, only that
  // entry drops out.
  if (isTagConceptEnabled) return {S::preview, S::reviewControls, S::tagConcepts, S::filterTags, S::metadata};
  return {S::preview, S::reviewControls, S::filterTags, S::metadata};
}

std::string imageDetailPreviewCacheKey(const ImageRecord& record) {
  return localImageFileCacheKey(record);
}

ReviewControlsPresentation makeReviewControlsPresentation(const ImageRecord* record, bool canReview) {
  using Key = AppLocalizationKey;
  // A null record counts as neither, so both buttons offer the marking action and stay disabled.
  const bool favorite = record && record->reviewState.favorite;
  const bool deleteCandidate = record && record->reviewState.deleteCandidate;
  ReviewControlsPresentation presentation;
  presentation.favorite = favorite ? ReviewButtonPresentation{Key::reviewFavoriteUnfavorite, "star.slash"}
                                   : ReviewButtonPresentation{Key::reviewFavorite, "star"};
  presentation.deleteCandidate =
      deleteCandidate ? ReviewButtonPresentation{Key::reviewDeleteCandidateRemove, "trash.slash"}
                      : ReviewButtonPresentation{Key::reviewDeleteCandidate, "trash"};
  presentation.isEnabled = record && canReview;
  return presentation;
}

bool nextDisclosureExpansion(bool isExpanded, MetadataLongTextDisclosureTapTarget target) {
  // Only the header row flips the state; the expanded text and the copy button return it
  // unchanged.
  return target == MetadataLongTextDisclosureTapTarget::headerRow ? !isExpanded : isExpanded;
}

}  // namespace lorvex::ui
