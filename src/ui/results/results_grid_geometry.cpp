/*
 * Turns a viewport width into the grid's column count and column and tile widths, and works out
 * the scroll offsets that hold a row in place; the geometry builds on the column count, and the
 * anchored offset builds on the line top.
 */
#include "ui/results/results_grid_geometry.h"

#include <algorithm>
#include <cmath>

namespace lorvex::ui {

using namespace results_grid_metrics;

int resultsGridColumnCount(double width) {
  if (!(width > 2 * kPadding)) return 1;  // also catches NaN
  // Each column needs its minimum width plus one spacing, and the last needs no spacing: width 500
  // gives ⌊488 / 160⌋ = 3.
  const double slots = std::floor((width - 2 * kPadding + kSpacing) / (kMinimumColumnWidth + kSpacing));
  // An absurd width must not overflow the conversion.
  return static_cast<int>(std::clamp(slots, 1.0, 1e6));
}

ResultsGridGeometry resultsGridGeometry(double width) {
  ResultsGridGeometry geometry;
  geometry.columns = resultsGridColumnCount(width);
  if (width > 0) {
    // Width 500 with 3 columns: 500 − 24 − 24 = 452, so each column is about 150.7.
    const double available = width - 2 * kPadding - (geometry.columns - 1) * kSpacing;
    geometry.columnWidth = std::max(available / geometry.columns, 0.0);
  }
  geometry.tileWidth = std::min(geometry.columnWidth, kMaximumTileWidth);
  return geometry;
}

std::optional<int> resultsGridAnchorRow(std::optional<int> pickedRow, int firstOnScreen, int lastOnScreen,
                                        bool atTop) {
  if (firstOnScreen < 0 || lastOnScreen < firstOnScreen) return std::nullopt;
  if (pickedRow && *pickedRow >= firstOnScreen && *pickedRow <= lastOnScreen) return pickedRow;
  if (atTop) return std::nullopt;
  return firstOnScreen;
}

int resultsGridLineTop(int row, int columns, int lineHeight, int offset) {
  return std::max(row, 0) / std::max(columns, 1) * lineHeight - offset;
}

int resultsGridAnchoredOffset(int row, int columns, int lineHeight, int lineTop, int maximum) {
  const int offset = resultsGridLineTop(row, columns, lineHeight, 0) - lineTop;
  // A negative maximum is raised to 0 so the clamp's bounds stay ordered.
  return std::clamp(offset, 0, std::max(maximum, 0));
}

}  // namespace lorvex::ui
