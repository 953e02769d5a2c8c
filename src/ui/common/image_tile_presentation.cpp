/*
 * Turns an image record into what a result tile shows: the file and decode size of its image, the
 * memory-cache key, the review badges and the accessible value. imageTileImageSource relies on
 * tileImageCacheKey, which falls back to localImageFileCacheKey when the record has no thumbnail.
 */
#include "ui/common/image_tile_presentation.h"

#include "ui/common/local_image_load_request.h"

namespace lorvex::ui {

std::string tileImageCacheKey(const ImageRecord& record) {
  // A thumbnail path is used as the key as it is, with no size or time added.
  if (record.thumbnailPath) return *record.thumbnailPath;
  return localImageFileCacheKey(record);
}

std::vector<ReviewBadge> reviewBadges(const ReviewState& state) {
  std::vector<ReviewBadge> badges;
  // The order of the pushes fixes the display order: the star, then the trash can.
  if (state.favorite) badges.push_back({"star.fill", ReviewBadge::Tint::yellow});
  if (state.deleteCandidate) badges.push_back({"trash.fill", ReviewBadge::Tint::orange});
  return badges;
}

std::string imageTileAccessibleValue(const ReviewState& state, bool isSelected,
                                     const AppLocalization& localizer) {
  using Key = AppLocalizationKey;
  const auto pair = [&](std::string first, std::string second) {
    return localizer.lookup(Key::commonAccessibilityPair, {std::move(first), std::move(second)});
  };
  const std::string selection = localizer.lookup(isSelected ? Key::resultTileAccessibilitySelected
                                                            : Key::resultTileAccessibilityUnselected);
  const std::string favorite = localizer.lookup(state.favorite ? Key::resultTileAccessibilityFavorite
                                                               : Key::resultTileAccessibilityNotFavorite);
  const std::string deleteCandidate =
      localizer.lookup(state.deleteCandidate ? Key::resultTileAccessibilityDeleteCandidate
                                             : Key::resultTileAccessibilityNotDeleteCandidate);
  // Nests the pairs so that selection and favourite are joined first and the delete-candidate text
  // is joined to that result.
  return pair(pair(selection, favorite), deleteCandidate);
}

ImageTileImageSource imageTileImageSource(const ImageRecord& record) {
  ImageTileImageSource source;
  source.imagePath = record.thumbnailPath.value_or(record.file.path);
  // Only a decode of the original file is capped at kImagePixelSize; a thumbnail gets no size and
  // so is decoded in full.
  if (!record.thumbnailPath) source.imageMaxPixelSize = image_tile_metrics::kImagePixelSize;
  source.imageCacheKey = tileImageCacheKey(record);
  return source;
}

}  // namespace lorvex::ui
