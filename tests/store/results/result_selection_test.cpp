// The selection of images: effective selection, single selection, and reconciling with new
// records, with the heard each step sends. Images are named by the paths of their records.
#include "store/results/result_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/results/search_result_window.h"
#include "store/store_records.h"
#include "store/support/test_image_ids.h"

namespace lorvex {
namespace {

using testing::records;
using Path = std::optional<std::string>;
using Snapshot = testing::SelectionInPaths;

// Counts how many times each change signal is heard; the defaulted equality lets a test compare
// all three counts at once.
struct Signals {
  int primary = 0;
  int selected = 0;
  int anchor = 0;
  friend bool operator==(const Signals&, const Signals&) = default;
};

struct Observed {
  ResultSelection selection;
  Signals heard;
  // The starting state is written before the signals are connected, so the counts start at zero
  // and only count what the test does afterwards.
  Observed(Path primary, PathSet selected, Path anchor) {
    selection.setPrimaryImage(lorvex::testing::imageOfPath(std::move(primary)));
    selection.setSelectedImages(lorvex::testing::imagesOfPaths(std::move(selected)));
    selection.setAnchorImage(lorvex::testing::imageOfPath(std::move(anchor)));
    QObject::connect(&selection, &ResultSelection::primaryImageChanged, [this] { ++heard.primary; });
    QObject::connect(&selection, &ResultSelection::selectedImagesChanged, [this] { ++heard.selected; });
    QObject::connect(&selection, &ResultSelection::anchorImageChanged, [this] { ++heard.anchor; });
  }
};

// The effective selection is the selected set when it has members, otherwise the focus alone,
// otherwise empty.
TEST(ResultSelection, EffectiveSelectedPaths) {
  struct Case {
    const char* name;
    Path primary;
    PathSet selected;
    PathSet expected;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, {}, {}},
      {"only a focused path", "a", {}, {"a"}},
      {"a selection wins over the focus", "a", {"b", "c"}, {"b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o(c.primary, c.selected, std::nullopt);
    EXPECT_EQ(lorvex::testing::pathsOfImages(o.selection.effectiveSelectedImages()), c.expected);
  }
}

// Starting from focus "a", selection {a, b} and anchor "b", selecting "a" alone leaves the focus
// as it was. Only the selected set and the anchor signal, giving {0, 1, 1}. Repeating the call and
// writing equal values adds nothing; clearing then changes all three, giving {1, 2, 2}.
TEST(ResultSelection, SelectSingleAndEqualWritesSignalOnlyChanges) {
  Observed o("a", {"a", "b"}, "b");
  o.selection.selectSingle(lorvex::testing::imageOfPath("a"));
  EXPECT_EQ(testing::inPaths(o.selection.snapshot()), (Snapshot{"a", {"a"}, "a"}));
  EXPECT_EQ(o.heard, (Signals{0, 1, 1}));
  o.selection.selectSingle(lorvex::testing::imageOfPath("a"));
  o.selection.setPrimaryImage(lorvex::testing::imageOfPath("a"));
  o.selection.setSelectedImages(lorvex::testing::imagesOfPaths({"a"}));
  o.selection.setAnchorImage(lorvex::testing::imageOfPath("a"));
  EXPECT_EQ(o.heard, (Signals{0, 1, 1}));
  o.selection.selectSingle(std::nullopt);
  EXPECT_EQ(testing::inPaths(o.selection.snapshot()), (Snapshot{std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(o.heard, (Signals{1, 2, 2}));
}

// The result is empty for an empty window and true when the focus was lost and moved, was cleared,
// or was taken by the fallback. It is false when the focus survived, or when nothing was picked
// and no fallback was given. A lost focus goes to the first surviving selected record at or after
// the fallback index, else to the last survivor before it. With no survivor it goes to the record
// at the fallback index, clamped into the window.
TEST(ResultSelection, ReconcileWithNewRecords) {
  struct Case {
    const char* name;
    Snapshot before;
    std::vector<std::string> records;
    std::optional<int> fallback;
    std::optional<bool> result;
    Snapshot after;
    Signals heard;
  };
  // The anchor stays only while both the focus and the anchor survive; otherwise it follows the
  // focus. A focus missing from a non-empty selected set counts as lost: focus "a" with selection
  // {c, b} moves to "b", the first selected record in window order, and the unchanged set sends no
  // signal.
  const Case cases[] = {
      {"empty list clears",
       {"a", {"a", "b"}, "b"},
       {},
       0,
       std::nullopt,
       {std::nullopt, {}, std::nullopt},
       {1, 1, 1}},
      {"empty list with nothing selected",
       {std::nullopt, {}, std::nullopt},
       {},
       3,
       std::nullopt,
       {std::nullopt, {}, std::nullopt},
       {0, 0, 0}},
      {"focus survives, gone paths dropped, anchor kept",
       {"b", {"a", "b", "c"}, "c"},
       {"b", "c", "d"},
       0,
       false,
       {"b", {"b", "c"}, "c"},
       {0, 1, 0}},
      {"focus survives, anchor gone moves to the focus",
       {"b", {"a", "b"}, "a"},
       {"b", "c"},
       0,
       false,
       {"b", {"b"}, "b"},
       {0, 1, 1}},
      {"focus survives alone without a selection",
       {"b", {}, std::nullopt},
       {"a", "b"},
       0,
       false,
       {"b", {"b"}, "b"},
       {0, 1, 1}},
      {"focus gone: first survivor in list order",
       {"x", {"x", "c", "a"}, "x"},
       {"b", "c", "a"},
       0,
       true,
       {"c", {"c", "a"}, "c"},
       {1, 1, 1}},
      {"focus gone with a fallback: the nearest survivor from it on",
       {"c", {"a", "b", "c", "d", "e"}, "a"},
       {"a", "b", "d", "e"},
       2,
       true,
       {"d", {"a", "b", "d", "e"}, "d"},
       {1, 1, 1}},
      {"focus gone with a fallback past the survivors: the last before it",
       {"e", {"a", "b", "e"}, "a"},
       {"a", "b", "c", "d"},
       4,
       true,
       {"b", {"a", "b"}, "b"},
       {1, 1, 1}},
      {"selection without the focus counts as a lost focus",
       {"a", {"c", "b"}, "a"},
       {"a", "b", "c"},
       0,
       true,
       {"b", {"b", "c"}, "b"},
       {1, 0, 1}},
      {"nothing survives: fallback index",
       {"x", {"x"}, "x"},
       {"a", "b", "c"},
       1,
       true,
       {"b", {"b"}, "b"},
       {1, 1, 1}},
      {"negative fallback: first",
       {"x", {"x"}, "x"},
       {"a", "b", "c"},
       -5,
       true,
       {"a", {"a"}, "a"},
       {1, 1, 1}},
      {"fallback one past the end: last",
       {std::nullopt, {}, std::nullopt},
       {"a", "b", "c"},
       3,
       true,
       {"c", {"c"}, "c"},
       {1, 1, 1}},
      {"nothing survives and no fallback: cleared, no other record takes it",
       {"x", {"x", "y"}, "y"},
       {"a", "b", "c"},
       std::nullopt,
       true,
       {std::nullopt, {}, std::nullopt},
       {1, 1, 1}},
      {"nothing selected and no fallback: nothing taken",
       {std::nullopt, {}, std::nullopt},
       {"a", "b", "c"},
       std::nullopt,
       false,
       {std::nullopt, {}, std::nullopt},
       {0, 0, 0}},
      {"nothing changes: nobody hears",
       {"a", {"a", "b"}, "b"},
       {"a", "b", "c"},
       0,
       false,
       {"a", {"a", "b"}, "b"},
       {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SearchResultWindow window;
    // No records-changed handler is set on this window, so filling it does not reconcile by
    // itself; only the explicit call below does.
    window.replaceRecords(records(c.records), false, 0);
    Observed o(c.before.primaryPath, c.before.selectedPaths, c.before.anchorPath);
    EXPECT_EQ(o.selection.reconcile(window, c.fallback), c.result);
    EXPECT_EQ(testing::inPaths(o.selection.snapshot()), c.after);
    EXPECT_EQ(o.heard, c.heard);
  }
}

// Here the window's change handler reconciles on every change, using that change's fallback index.
// Filling the window with nothing selected and fallback 0 reports a taken focus (true). The
// appended page keeps "c" (false). Removing "c" with fallback 2 focuses "d", which now sits at
// index 2 of a, b, d, e, f (true). Emptying the window clears the focus and returns nothing.
TEST(ResultSelection, ReconcileFollowsTheWindowAcrossItsChanges) {
  SearchResultWindow window;
  ResultSelection selection;
  std::vector<std::optional<bool>> results;
  window.setRecordsChangedHandler([&](const auto& change) {
    results.push_back(selection.reconcile(window, change.fallbackSelectionIndex));
  });
  window.replaceRecords(records({"a", "b", "c", "d"}), true, 0);
  selection.selectSingle(lorvex::testing::imageOfPath("c"));
  window.appendPage(records({"e", "f"}), false, window.currentLoadTicket());
  EXPECT_EQ(lorvex::testing::pathOfImage(selection.primaryImage()), "c");
  window.removeRecords(lorvex::testing::imagesOfPaths({"c"}), 2);
  EXPECT_EQ(lorvex::testing::pathOfImage(selection.primaryImage()),
            "d");  // the record now at the fallback position
  window.removeRecords(lorvex::testing::imagesOfPaths({"a", "b", "d", "e", "f"}), 0);
  EXPECT_EQ(lorvex::testing::pathOfImage(selection.primaryImage()), std::nullopt);
  EXPECT_EQ(results, (std::vector<std::optional<bool>>{true, false, true, std::nullopt}));
}

}  // namespace
}  // namespace lorvex
