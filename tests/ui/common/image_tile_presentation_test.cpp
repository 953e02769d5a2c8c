/*
 * Tests for the tile presentation helpers: the cache key that names a thumbnail or a file version,
 * the review badges, the accessible value, and the source a tile's image is read from. Each test
 * builds ImageRecord or ReviewState values directly and compares one helper's result. The
 * accessibility test uses the echo localization, so the expected values show keys and nested pair
 * calls rather than translated words.
 */
#include "ui/common/image_tile_presentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/results/echo_localization.h"

namespace lorvex::ui {
namespace {

// Sets the path, size, modification date and optional thumbnail. contentSHA256 stays unset unless
// a test assigns it.
ImageRecord imageRecord(std::string path, std::int64_t size, double modified,
                        std::optional<std::string> thumbnail = std::nullopt) {
  ImageRecord record;
  record.file.path = std::move(path);
  record.file.fileSize = size;
  record.file.modificationDate = modified;
  record.thumbnailPath = std::move(thumbnail);
  return record;
}

// With a thumbnail, the key is the thumbnail path alone, whatever the size or date. Without one,
// path, size and date are joined by "\x1F". A whole date keeps ".0", a fraction prints in its
// shortest digits (0.1), and a size beyond 32 bits or a negative date prints in full. The literals
// are split after each "\x1F" because a hex escape would otherwise swallow the digits that follow.
TEST(ImageTilePresentation, CacheKeyNamesTheThumbnailOrTheFileVersion) {
  const struct {
    std::string name;
    ImageRecord record;
    std::string key;
  } cases[] = {
      {"thumbnail", imageRecord("/a/b.png", 10, 5, "/cache/ab.jpg"), "/cache/ab.jpg"},
      {"whole date keeps .0", imageRecord("/a/b.png", 1234, 1700000000),
       "/a/b.png\x1F"
       "1234\x1F"
       "1700000000.0"},
      {"fraction", imageRecord("/a/b.png", 0, 1700000000.25),
       "/a/b.png\x1F"
       "0\x1F"
       "1700000000.25"},
      {"shortest digits", imageRecord("/a/b.png", 7, 0.1),
       "/a/b.png\x1F"
       "7\x1F"
       "0.1"},
      {"large size", imageRecord("/x.png", 9'000'000'000, -1.5),
       "/x.png\x1F"
       "9000000000\x1F"
       "-1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tileImageCacheKey(c.record), c.key);
  }
  // A file changed in place (same path) gets a new key whether its size or its time changed.
  const std::string before = tileImageCacheKey(imageRecord("/a/b.png", 10, 100));
  EXPECT_NE(tileImageCacheKey(imageRecord("/a/b.png", 11, 100)), before);
  // A change of a millionth of a second must still show, so the date is written with enough digits
  // to tell the two values apart.
  EXPECT_NE(tileImageCacheKey(imageRecord("/a/b.png", 10, 100.000001)), before);
  // Two files of one size and time that swapped names: the path's key changes with the content.
  ImageRecord swapped = imageRecord("/a/b.png", 10, 100);
  // When a content hash is set, it follows the date after one more "\x1F".
  swapped.contentSHA256 = std::string(64, 'b');
  EXPECT_EQ(tileImageCacheKey(swapped), before + "\x1F" + std::string(64, 'b'));
  ImageRecord other = swapped;
  other.contentSHA256 = std::string(64, 'c');
  EXPECT_NE(tileImageCacheKey(other), tileImageCacheKey(swapped));
}

// The star badge comes before the trash badge when both marks are set, and no mark gives no
// badges.
TEST(ImageTilePresentation, BadgesShowTheMarksStarFirst) {
  using Tint = ReviewBadge::Tint;
  const struct {
    bool favorite;
    bool deleteCandidate;
    std::vector<ReviewBadge> badges;
  } cases[] = {
      {false, false, {}},
      {true, false, {{"star.fill", Tint::yellow}}},
      {false, true, {{"trash.fill", Tint::orange}}},
      {true, true, {{"star.fill", Tint::yellow}, {"trash.fill", Tint::orange}}},
  };
  for (const auto& c : cases) {
    ReviewState state;
    state.favorite = c.favorite;
    state.deleteCandidate = c.deleteCandidate;
    EXPECT_EQ(reviewBadges(state), c.badges) << c.favorite << c.deleteCandidate;
  }
}

// The value nests as pair(pair(selection, favorite), deleteCandidate), each part naming its
// negative state too.
TEST(ImageTilePresentation, AccessibleValueNestsSelectionFavoriteAndDeleteCandidate) {
  const AppLocalization localizer = testing::echoLocalization();
  const struct {
    bool selected;
    bool favorite;
    bool deleteCandidate;
    std::string value;
  } cases[] = {
      {false, true, false,
       "common.accessibilityPair(common.accessibilityPair(result.tile.accessibility.unselected,"
       "result.tile.accessibility.favorite),result.tile.accessibility.notDeleteCandidate)"},
      {true, false, true,
       "common.accessibilityPair(common.accessibilityPair(result.tile.accessibility.selected,"
       "result.tile.accessibility.notFavorite),result.tile.accessibility.deleteCandidate)"},
  };
  for (const auto& c : cases) {
    ReviewState state;
    state.favorite = c.favorite;
    state.deleteCandidate = c.deleteCandidate;
    EXPECT_EQ(imageTileAccessibleValue(state, c.selected, localizer), c.value);
  }
}

// With a thumbnail, the tile reads it with no downsampling value and keys it by the thumbnail
// path. The image's own path, spaces and "&" included, plays no part. Without one, the tile reads
// the image file with a downsampling value of 320 and keys it by tileImageCacheKey.
TEST(ImageTilePresentation, ThumbnailDecodesInFullAndTheImageFileIsDownsampled) {
  const ImageRecord withThumbnail = imageRecord("/photos/day one/cat & dog.png", 10, 5, "/cache/t.jpg");
  EXPECT_EQ(imageTileImageSource(withThumbnail),
            (ImageTileImageSource{"/cache/t.jpg", std::nullopt, "/cache/t.jpg"}));
  const ImageRecord bare = imageRecord("/photos/b.png", 10, 5);
  EXPECT_EQ(imageTileImageSource(bare),
            (ImageTileImageSource{"/photos/b.png", 320, tileImageCacheKey(bare)}));
}

}  // namespace
}  // namespace lorvex::ui
