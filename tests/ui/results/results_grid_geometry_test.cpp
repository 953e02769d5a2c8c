#include "ui/results/results_grid_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace lorvex::ui {
namespace {

TEST(ResultsGridGeometry, ColumnsAndTileWidthFollowTheViewportWidth) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double width;
    int columns;
    double columnWidth;
    double tileWidth;
  } cases[] = {
      {520, 3, 472.0 / 3, 472.0 / 3},
      {1000, 6, 916.0 / 6, 916.0 / 6},
      {100, 1, 76, 76},
      // The second column appears exactly when two columns of 148 fit.
      {332, 2, 148, 148},
      {331.9, 1, 307.9, 220},
      // One column wider than a tile: the tile is capped.
      {300, 1, 276, 220},
      {2000, 12, (1976.0 - 132) / 12, (1976.0 - 132) / 12},
      // Nothing left inside the padding, or no width at all.
      {24, 1, 0, 0},
      {10, 1, 0, 0},
      {0, 1, 0, 0},
      {-50, 1, 0, 0},
      {nan, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const ResultsGridGeometry geometry = resultsGridGeometry(c.width);
    EXPECT_EQ(resultsGridColumnCount(c.width), c.columns);
    EXPECT_EQ(geometry.columns, c.columns);
    EXPECT_DOUBLE_EQ(geometry.columnWidth, c.columnWidth);
    EXPECT_DOUBLE_EQ(geometry.tileWidth, c.tileWidth);
  }
}

// The row held in place while the rows change, and the offset that brings its line back to the
// height it was seen at.
TEST(ResultsGridGeometry, TheRowHeldInPlaceComesBackToItsHeight) {
  const struct {
    const char* name;
    std::optional<int> picked;
    int first, last;
    bool atTop;
    std::optional<int> anchor;
  } anchors[] = {
      {"the picked tile on screen", 40, 30, 50, false, 40},
      {"the picked tile on the first row on screen", 30, 30, 50, false, 30},
      {"the picked tile off screen: the first on screen", 80, 30, 50, false, 30},
      {"nothing picked", std::nullopt, 30, 50, false, 30},
      {"the picked tile on screen at the top", 3, 0, 20, true, 3},
      {"at the top, nothing picked on screen: the top stays", 40, 0, 20, true, std::nullopt},
      {"nothing on screen", 40, -1, -1, false, std::nullopt},
  };
  for (const auto& c : anchors) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resultsGridAnchorRow(c.picked, c.first, c.last, c.atTop), c.anchor);
  }
  const struct {
    const char* name;
    int row, columns, lineHeight, lineTop, maximum, offset;
  } offsets[] = {
      // Row 40 of 3 columns lies on line 13 (top 13 x 200): seen 150 below the viewport's top.
      {"2,000 rows came in front", 2040, 3, 200, 150, 1'000'000, 680 * 200 - 150},
      {"the line cut at the top", 40, 3, 200, -60, 100'000, 13 * 200 + 60},
      {"past the top of the content", 1, 3, 200, 150, 100'000, 0},
      {"past the end of the range", 2040, 3, 200, 150, 5000, 5000},
      {"no columns counts as one", 5, 0, 100, 0, 100'000, 500},
  };
  for (const auto& c : offsets) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resultsGridAnchoredOffset(c.row, c.columns, c.lineHeight, c.lineTop, c.maximum), c.offset);
  }
  EXPECT_EQ(resultsGridLineTop(40, 3, 200, 2450), 150);
}

}  // namespace
}  // namespace lorvex::ui
