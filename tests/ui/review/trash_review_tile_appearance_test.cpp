/*
 * Checks the pure functions behind a trash-review tile: how selection, focus and hover choose its
 * fill, border and rings; which image path and cache key a tile requests; and how a grid width
 * becomes a column count and a column width. Each case builds the whole expected value and
 * compares it through the result type's equality, so any field that differs fails the case.
 */
#include "ui/review/trash_review_tile_appearance.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvex::ui {
namespace {

using Color = TrashReviewTileColor;

// The table lists all eight flag combinations. Selection alone sets the accent fill and border.
// Without selection, focus takes priority over hover. Only a tile that is both selected and
// hovered gets the hover ring, and the focus ring follows focus in every case.
TEST(TrashReviewTileAppearance, FillBorderAndRingsBySelectionFocusAndHover) {
  const struct {
    bool selected, focused, hovering;
    TrashReviewTileAppearance appearance;
  } cases[] = {
      {false, false, false, {{Color::controlBackground, 1}, {Color::separator, 1}, 1, false, false}},
      {false,
       false,
       true,
       {{Color::selectedContentBackground, 0.08}, {Color::accent, 0.55}, 1.5, false, false}},
      {false,
       true,
       false,
       {{Color::selectedContentBackground, 0.08}, {Color::keyboardFocusIndicator, 1}, 2, false, true}},
      // focused wins over hovered; hovering adds nothing
      {false,
       true,
       true,
       {{Color::selectedContentBackground, 0.08}, {Color::keyboardFocusIndicator, 1}, 2, false, true}},
      {true, false, false, {{Color::accent, 0.10}, {Color::accent, 1}, 2, false, false}},
      {true, false, true, {{Color::accent, 0.10}, {Color::accent, 1}, 2, true, false}},
      {true, true, false, {{Color::accent, 0.10}, {Color::accent, 1}, 2, false, true}},
      {true, true, true, {{Color::accent, 0.10}, {Color::accent, 1}, 2, true, true}},
  };
  for (const auto& c : cases) {
    // The trace names the three flags of the failing row, because the table rows have no labels of
    // their own.
    SCOPED_TRACE(::testing::Message() << c.selected << c.focused << c.hovering);
    EXPECT_EQ(trashReviewTileAppearance(c.selected, c.focused, c.hovering), c.appearance);
  }
}

TEST(TrashReviewTileAppearance, ImageRequestUsesTheThumbnailOrTheFileVersionAt512) {
  ImageRecord record;
  // A record without a thumbnail asks for the file itself at size 512. Its key joins path, size
  // and time with a single control byte between them, so a rewritten file misses the old cached
  // picture.
  record.file = {"/a/b.png", 1234, 1700000000.5};
  EXPECT_EQ(trashReviewTileImageRequest(record), (TrashReviewTileImageRequest{"/a/b.png",
                                                                              "/a/b.png\x1F"
                                                                              "1234\x1F"
                                                                              "1700000000.5",
                                                                              512}));
  ImageRecord rewritten = record;
  rewritten.file.fileSize = 1300;
  EXPECT_NE(trashReviewTileImageRequest(rewritten).cacheKey, trashReviewTileImageRequest(record).cacheKey);
  // Another file of the same size and time took the name: its picture is not the cached one.
  ImageRecord swapped = record;
  // A different content hash alone has to change the key, even though path, size and time are all
  // the same.
  swapped.contentSHA256 = std::string(64, '5');
  EXPECT_NE(trashReviewTileImageRequest(swapped).cacheKey, trashReviewTileImageRequest(record).cacheKey);
  // Once a thumbnail path is set, it is both the source and the key, and no size is requested.
  record.thumbnailPath = "/cache/t.jpg";
  EXPECT_EQ(trashReviewTileImageRequest(record),
            (TrashReviewTileImageRequest{"/cache/t.jpg", "/cache/t.jpg", {}}));
}

// Per the cases, 40 comes off the width as padding, each column is at least 168 wide with 12
// between columns, and leftover room widens the columns. For example, 1000 leaves 960; five
// columns need 5 × 168 + 4 × 12 = 888, six would need 1068, and (960 − 48) / 5 rounds down to 182.
TEST(TrashReviewTileAppearance, GridColumnsOfAtLeast168) {
  const struct {
    int width;
    TrashReviewGridLayout layout;
  } cases[] = {
      {0, {1, 168}},                      // never fewer than one column, never narrower than the minimum
      {207, {1, 168}},                    // 167 inside the padding
      {208, {1, 168}}, {387, {1, 347}},   // 347: one short of two columns (168 + 12 + 168 = 348)
      {388, {2, 168}}, {1000, {5, 182}},  // 960 inside: 5 columns sharing 912 after spacing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(trashReviewGridLayout(c.width), c.layout);
  }
}

}  // namespace
}  // namespace lorvex::ui
