// Where the results grid puts its tiles for a given viewport width, and where an arrow key moves
// the focus. The column count adapts to the width (tiles at least 148 wide including a spacing
// of 12), the columns share the width left after the padding evenly, and a tile never grows past
// 220: a wider column keeps its tile centred. The arrow keys move by the columns on screen, so
// the same count drives the layout and the keyboard.
//
// Thread safety: constants and pure functions, callable from any thread.
#pragma once

#include <optional>

namespace lorvex::ui {

namespace results_grid_metrics {
inline constexpr double kPadding = 12;  // around the tiles, on all four edges
inline constexpr double kSpacing = 12;  // between columns and between rows
inline constexpr double kMinimumColumnWidth = 148;
inline constexpr double kMaximumTileWidth = 220;
}  // namespace results_grid_metrics

// max(1, ⌊(max(width − 24, 0) + 12) / 160⌋). A width that is not a number counts as 0.
int resultsGridColumnCount(double width);

struct ResultsGridGeometry {
  int columns = 1;
  double columnWidth = 0;  // the share of one column, never negative
  double tileWidth = 0;    // the column width capped at the largest tile

  friend bool operator==(const ResultsGridGeometry&, const ResultsGridGeometry&) = default;
};

ResultsGridGeometry resultsGridGeometry(double width);

// What the grid holds in place while its rows change under the person (a refresh, new images in
// front, marked images leaving): the row of the image the person focused when its tile is on
// screen; else, scrolled down, the first row on screen; at the top, nothing, so that new images
// come into view there; nothing either when no row is on screen. Rows on screen are
// `firstOnScreen` to `lastOnScreen`.
std::optional<int> resultsGridAnchorRow(std::optional<int> pickedRow, int firstOnScreen, int lastOnScreen,
                                        bool atTop);

// The scroll offset that shows the line of `row` (row / columns, each line `lineHeight` high) with
// its top `lineTop` below the viewport's top, within 0 to `maximum`: the row held in place comes back
// to the height it was seen at, whichever column it now falls in.
int resultsGridAnchoredOffset(int row, int columns, int lineHeight, int lineTop, int maximum);
// The top of the line of `row` below the viewport's top, at scroll offset `offset`.
int resultsGridLineTop(int row, int columns, int lineHeight, int offset);

// The four arrow keys; where an arrow moves the focus is the store's rule (gridTargetIndex).
enum class GridArrow { left, right, up, down };

}  // namespace lorvex::ui
