// The Trash review's list: reloads and further pages under the load epoch, ticking and pruning,
// removal after moving to the Trash, with the heard each step sends.
#include "store/trash/trash_candidate_browser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/store_records.h"

namespace lorvex {
namespace {

using testing::pathsOf;
using testing::record;
using testing::RecordSpec;
using Outcome = TrashCandidateBrowser::LoadMoreOutcome;

RecordRef candidate(const std::string& path) {
  return record(RecordSpec{.path = path, .deleteCandidate = true});
}

std::vector<RecordRef> candidates(const std::vector<std::string>& paths) {
  std::vector<RecordRef> result;
  for (const auto& path : paths) result.push_back(candidate(path));
  return result;
}

struct Signals {
  int records = 0;
  int selected = 0;
  int hasMore = 0;
  int reloading = 0;
  int loadingMore = 0;
  friend bool operator==(const Signals&, const Signals&) = default;
};

struct Observed {
  TrashCandidateBrowser browser;
  Signals heard;
  // Loaded with `paths` (all candidates) and the given selection, heard counted from then on.
  Observed(const std::vector<std::string>& paths, PathSet selected, bool hasMore = true) {
    browser.finishReload(candidates(paths), hasMore, browser.beginReload());
    browser.setSelectedPaths(std::move(selected));
    QObject::connect(&browser, &TrashCandidateBrowser::recordsChanged, [this] { ++heard.records; });
    QObject::connect(&browser, &TrashCandidateBrowser::selectedPathsChanged, [this] { ++heard.selected; });
    QObject::connect(&browser, &TrashCandidateBrowser::hasMoreRecordsChanged, [this] { ++heard.hasMore; });
    QObject::connect(&browser, &TrashCandidateBrowser::isReloadingChanged, [this] { ++heard.reloading; });
    QObject::connect(&browser, &TrashCandidateBrowser::isLoadingMoreChanged, [this] { ++heard.loadingMore; });
  }
};

TEST(TrashCandidateBrowser, AReloadMakesAPendingFurtherPageStale) {
  Observed o({"a", "b"}, {});
  o.browser.setIsLoadingMore(true);
  const TrashCandidateBrowser::LoadTicket pageTicket{o.browser.loadEpoch()};
  const auto reloadTicket = o.browser.beginReload();
  EXPECT_FALSE(o.browser.isLoadingMore());
  EXPECT_TRUE(o.browser.isReloading());
  EXPECT_FALSE(o.browser.hasMoreRecords());
  EXPECT_EQ(o.browser.finishLoadMore(candidates({"c"}), true, pageTicket), Outcome::stale);
  EXPECT_EQ(pathsOf(o.browser.records()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.browser.finishReload(candidates({"x", "y"}), true, reloadTicket));
  EXPECT_EQ(pathsOf(o.browser.records()), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(o.browser.isReloading());
  EXPECT_TRUE(o.browser.hasMoreRecords());
}

TEST(TrashCandidateBrowser, AStaleReloadLeavesTheNewerReloadRunning) {
  Observed o({"a"}, {});
  const auto older = o.browser.beginReload();
  const auto newer = o.browser.beginReload();
  EXPECT_NE(older, newer);
  EXPECT_FALSE(o.browser.finishReload(candidates({"old"}), false, older));
  EXPECT_TRUE(o.browser.isReloading());
  EXPECT_EQ(pathsOf(o.browser.records()), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(o.browser.finishReload(candidates({"new"}), false, newer));
  EXPECT_FALSE(o.browser.isReloading());
}

TEST(TrashCandidateBrowser, CancellingAndRemoving) {
  struct Case {
    const char* name;
    PathSet removed;
    std::vector<std::string> records;
    PathSet selected;
    Signals heard;
  };
  const Case cases[] = {
      {"empty set still cancels loading", {}, {"a", "b", "c"}, {"a", "c"}, {0, 0, 0, 1, 1}},
      {"removes and prunes the selection", {"a", "z"}, {"b", "c"}, {"c"}, {1, 1, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o({"a", "b", "c"}, {"a", "c"});
    o.browser.setIsReloading(true);
    o.browser.setIsLoadingMore(true);
    o.heard = {};
    const int epoch = o.browser.loadEpoch();
    o.browser.removeRecords(c.removed);
    EXPECT_EQ(o.browser.loadEpoch(), epoch + 1);
    EXPECT_FALSE(o.browser.isReloading());
    EXPECT_FALSE(o.browser.isLoadingMore());
    EXPECT_EQ(pathsOf(o.browser.records()), c.records);
    EXPECT_EQ(o.browser.selectedPaths(), c.selected);
    EXPECT_EQ(o.heard, c.heard);
  }
}

TEST(TrashCandidateBrowser, AReloadKeepsOnlyLoadedTrashablePathsSelected) {
  Observed o({"a", "b", "c"}, {"a", "b", "c"});
  const auto ticket = o.browser.beginReload();
  EXPECT_EQ(o.browser.selectedPaths().size(), 3u);  // kept until the reload finishes
  o.browser.finishReload({candidate("a"), record(RecordSpec{.path = "b"}),
                          record(RecordSpec{.path = "d", .deleteCandidate = true, .isMissing = true})},
                         false, ticket);
  EXPECT_EQ(o.browser.selectedPaths(), (PathSet{"a"}));
}

TEST(TrashCandidateBrowser, FurtherPages) {
  struct Case {
    const char* name;
    std::vector<std::string> page;
    bool pageHasMore;
    Outcome expected;
    std::vector<std::string> records;
    bool hasMore;
    Signals heard;
  };
  const Case cases[] = {
      {"all loaded, more reported: no progress",
       {"a", "b"},
       true,
       Outcome::noProgress,
       {"a", "b"},
       true,
       {0, 0, 0, 0, 1}},
      {"all loaded, no more: applied",
       {"a", "b"},
       false,
       Outcome::applied,
       {"a", "b"},
       false,
       {1, 0, 1, 0, 1}},
      {"overlapping page adds only new records",
       {"b", "c", "d"},
       true,
       Outcome::applied,
       {"a", "b", "c", "d"},
       true,
       {1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o({"a", "b"}, {});
    o.browser.setIsLoadingMore(true);
    o.heard = {};
    EXPECT_EQ(o.browser.finishLoadMore(candidates(c.page), c.pageHasMore, {o.browser.loadEpoch()}),
              c.expected);
    EXPECT_EQ(pathsOf(o.browser.records()), c.records);
    EXPECT_EQ(o.browser.hasMoreRecords(), c.hasMore);
    EXPECT_FALSE(o.browser.isLoadingMore());
    EXPECT_EQ(o.heard, c.heard);
  }
}

TEST(TrashCandidateBrowser, TickingAndSelectingAll) {
  TrashCandidateBrowser browser;
  browser.finishReload(
      {candidate("a"), record(RecordSpec{.path = "kept"}),
       record(RecordSpec{.path = "missing", .deleteCandidate = true, .isMissing = true}), candidate("b")},
      false, browser.beginReload());
  int heard = 0;
  QObject::connect(&browser, &TrashCandidateBrowser::selectedPathsChanged, [&] { ++heard; });
  browser.toggleSelection("not-loaded");
  EXPECT_TRUE(browser.selectedPaths().empty());
  EXPECT_EQ(heard, 0);
  browser.toggleSelection("kept");  // loaded but not trashable: ticked until the next pruning
  EXPECT_EQ(browser.selectedPaths(), (PathSet{"kept"}));
  browser.toggleSelection("a");
  browser.toggleSelection("a");
  EXPECT_EQ(heard, 3);
  browser.pruneSelection();
  EXPECT_TRUE(browser.selectedPaths().empty());
  browser.selectAllRecords();
  EXPECT_EQ(browser.selectedPaths(), (PathSet{"a", "b"}));
  browser.selectAllRecords();
  EXPECT_EQ(heard, 5);
}

// A candidate whose file changed since it was marked is listed but never ticked, also when it was
// ticked before; it stays so where a scan finds it, on a further page as on the first, and a load
// that no longer tells it changed (marked again) lifts it.
TEST(TrashCandidateBrowser, ACandidateChangedSinceItWasMarkedIsNeverTicked) {
  const struct {
    const char* name;
    std::function<void(TrashCandidateBrowser&)> act;
    PathSet changed;
    PathSet selected;
  } cases[] = {
      {"ticked before a reload told it changed",
       [](TrashCandidateBrowser& b) {
         b.setSelectedPaths({"a", "b"});
         b.finishReload(candidates({"a", "b", "c"}), true, b.beginReload(), {"b"});
       },
       {"b"},
       {"a"}},
      {"found renamed by a scan",
       [](TrashCandidateBrowser& b) {
         b.followRelocatedRecords({{testing::imageIDOfPath("b"), "moved-b"}});
         b.toggleSelection("moved-b");
         b.selectAllRecords();
       },
       {"moved-b"},
       {"a", "c"}},
      {"on a page on its way when a scan found it renamed",
       [](TrashCandidateBrowser& b) {
         const auto ticket = b.beginLoadMore();
         b.followRelocatedRecords({{testing::imageIDOfPath("e"), "moved-e"}});
         b.finishLoadMore(candidates({"d", "e"}), false, ticket, {"e"});
         b.selectAllRecords();
       },
       {"b", "moved-e"},
       {"a", "c", "d"}},
      {"on a further page",
       [](TrashCandidateBrowser& b) {
         b.finishLoadMore(candidates({"d", "e"}), false, b.beginLoadMore(), {"e"});
         b.selectAllRecords();
       },
       {"b", "e"},
       {"a", "c", "d"}},
      {"marked again, so the next load tells it as any other",
       [](TrashCandidateBrowser& b) {
         b.finishReload(candidates({"a", "b", "c"}), true, b.beginReload());
         b.selectAllRecords();
       },
       {},
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashCandidateBrowser browser;
    browser.finishReload(candidates({"a", "b", "c"}), true, browser.beginReload(), {"b"});
    browser.toggleSelection("a");
    c.act(browser);
    EXPECT_EQ(browser.changedSinceMarkedPaths(), c.changed);
    EXPECT_EQ(browser.selectedPaths(), c.selected);
    for (const RecordRef& record : browser.records())
      EXPECT_EQ(browser.isMovable(*record), !c.changed.contains(record->file.path)) << record->file.path;
  }
}

TEST(TrashCandidateBrowser, ReselectingLoadedPaths) {
  struct Case {
    const char* name;
    PathSet paths;
    PathSet selected;
  };
  const Case cases[] = {
      {"empty set: nothing happens", {}, {"a", "gone"}},
      {"loaded paths become the selection", {"b", "z"}, {"b"}},
      {"none loaded: the selection is pruned instead of cleared", {"z"}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o({"a", "b"}, {"a", "gone"});
    o.browser.selectLoadedPaths(c.paths);
    EXPECT_EQ(o.browser.selectedPaths(), c.selected);
  }
}

// An answer on its way when a scan relocated records was perhaps read before the scan wrote them:
// it is listed where the scan found them. One asked for after the relocation already has them
// there, and a new file at a vacated name is listed as it is.
TEST(TrashCandidateBrowser, AnAnswerOnItsWayIsListedWhereAScanFoundItsRecords) {
  const std::vector<RecordRelocation> bToMoved{{testing::imageIDOfPath("b"), "moved-b"}};
  const struct {
    const char* name;
    bool reload;                  // else a further page after "a"
    bool relocatedBeforeTheLoad;  // else while it is on its way
    std::vector<std::string> answer;
    std::vector<std::string> listed;
  } cases[] = {
      {"page on its way", false, false, {"b", "c"}, {"a", "moved-b", "c"}},
      {"reload asked for after the scan", true, true, {"a", "b", "c", "moved-b"}, {"a", "b", "c", "moved-b"}},
      {"page asked for after the scan", false, true, {"b", "c", "moved-b"}, {"a", "b", "c", "moved-b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o({"a"}, {});
    if (c.relocatedBeforeTheLoad) o.browser.followRelocatedRecords(bToMoved);
    const auto ticket = c.reload ? o.browser.beginReload() : o.browser.beginLoadMore();
    if (!c.relocatedBeforeTheLoad) o.browser.followRelocatedRecords(bToMoved);
    if (c.reload) {
      EXPECT_TRUE(o.browser.finishReload(candidates(c.answer), false, ticket));
    } else {
      EXPECT_EQ(o.browser.finishLoadMore(candidates(c.answer), false, ticket), Outcome::applied);
    }
    EXPECT_EQ(pathsOf(o.browser.records()), c.listed);
  }
}

// A scan moved the candidate at "b" to "moved-b" and another image took "b" (two files swapped
// names, say): what the list read of "b" before that write follows the candidate; what it read
// after it is the image that is at "b" now, and stays, however late the scan reports the move.
TEST(TrashCandidateBrowser, OnlyWhatWasReadBeforeAScanMovedARecordFollowsIt) {
  const auto holding = [](const std::string& path, ImageID image) {
    ImageRecord record = *candidate(path);
    record.imageID = image;
    return makeRecordRef(std::move(record));
  };
  const ImageID movedImage = testing::imageIDOfPath("b"), another = testing::imageIDOfPath("another");
  const std::vector<RecordRelocation> bToMoved{{movedImage, "moved-b"}};
  const struct {
    const char* name;
    bool onItsWay;  // the move is reported while the page is on its way, else after it arrived
    ImageID readAtB;
    std::vector<std::string> listed;
  } cases[] = {
      {"read before the move, reported after", false, movedImage, {"a", "moved-b", "c"}},
      {"read before the move, reported while on its way", true, movedImage, {"a", "moved-b", "c"}},
      {"read after the move, reported after", false, another, {"a", "b", "c"}},
      {"read after the move, reported while on its way", true, another, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o({"a"}, {});
    const auto ticket = o.browser.beginLoadMore();
    if (c.onItsWay) o.browser.followRelocatedRecords(bToMoved);
    EXPECT_EQ(o.browser.finishLoadMore({holding("b", c.readAtB), candidate("c")}, false, ticket),
              Outcome::applied);
    if (!c.onItsWay) o.browser.followRelocatedRecords(bToMoved);
    EXPECT_EQ(pathsOf(o.browser.records()), c.listed);
  }
}

}  // namespace
}  // namespace lorvex
