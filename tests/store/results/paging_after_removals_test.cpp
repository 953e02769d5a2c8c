// Pages after records left the window in place (marks under the review filters hid them, the
// Trash took them), when the grid may have nothing left to scroll to ask for more: a window left
// with fewer records than a page while more match loads the next page by itself; a page that
// fails or brings nothing new ends it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "store/library/library_model_test_access.h"
#include "store/search_flows.h"
#include "store/store_records.h"
#include "store/support/store_harness.h"
#include "store/support/test_image_ids.h"

namespace lorvex {
namespace {

using testing::imagePaths;
using testing::libraryFailure;
using testing::libraryImage;
using testing::pathsOf;
using testing::startFlow;

enum class Filter { none, favorites, deleteCandidates };

// A change made to the first `count` loaded records.
using Change = std::function<void(ImageLibraryStore&, const std::vector<RecordRef>&)>;

const Change markDeleteCandidates = [](ImageLibraryStore& store, const std::vector<RecordRef>& records) {
  store.review().markDeleteCandidates(records);
};

struct RemovalFixture {
  // A library of `libraryCount` images carrying `marks` (favorite, delete candidate), searched
  // under `filter` with a first page of `firstPage`.
  RemovalFixture(int libraryCount, Filter filter, int firstPage) : store(harness.makeStore()) {
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {testing::kLibraryRoot});
    std::vector<ImageRecord> library;
    for (int number = 0; number < libraryCount; ++number)
      library.push_back(
          libraryImage(number, filter == Filter::favorites, filter == Filter::deleteCandidates));
    harness.service->setRecords(library);
    ImageLibraryStore* self = store.get();
    if (filter == Filter::favorites)
      startFlow(*store, [self](std::stop_token) { return self->filters().setOnlyFavoritesFilter(true); });
    if (filter == Filter::deleteCandidates)
      startFlow(*store,
                [self](std::stop_token) { return self->filters().setOnlyDeleteCandidatesFilter(true); });
    harness.drainEvents();
    startFlow(*store, [self, firstPage](std::stop_token stop) {
      return self->results().refreshResults(firstPage, false, stop);
    });
    harness.drainEvents();
    searchesBefore = harness.service->calls("searchImages").size();
  }

  void change(int count, const Change& change) {
    const std::vector<RecordRef>& loaded = store->results().resultWindow().records();
    change(*store, std::vector<RecordRef>(loaded.begin(), loaded.begin() + count));
  }
  // The searches since the fixture was set up.
  std::vector<testing::ServiceCall> searches() const {
    std::vector<testing::ServiceCall> calls = harness.service->calls("searchImages");
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(searchesBefore));
    return calls;
  }
  std::vector<std::int64_t> searchOffsets() const {
    std::vector<std::int64_t> offsets;
    for (const auto& call : searches()) offsets.push_back(call.query->offset);
    return offsets;
  }
  std::vector<std::string> shown() const { return pathsOf(store->results().resultWindow().records()); }

  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store;
  std::size_t searchesBefore = 0;
};

TEST(ImageLibraryStorePagingAfterRemovals, AWindowLeftShorterThanAPageLoadsTheNextPageItself) {
  struct Case {
    std::string name;
    int libraryCount;
    Filter filter;
    int firstPage;
    int changed;  // the first loaded records the change is made to
    Change change;
    std::vector<std::int64_t> pageOffsets;  // the searches after the change
    std::vector<std::string> shownAfter;
    bool hasMoreAfter;
  };
  const std::vector<Case> cases = {
      {"every loaded image marked",
       1200,
       Filter::none,
       500,
       500,
       markDeleteCandidates,
       {0},
       imagePaths(500, 500),
       true},
      {"all but 20 marked",
       1200,
       Filter::none,
       500,
       480,
       markDeleteCandidates,
       {20},
       imagePaths(480, 520),
       true},
      {"one of a first page of 120 marked",
       1200,
       Filter::none,
       120,
       1,
       markDeleteCandidates,
       {119},
       imagePaths(1, 619),
       true},
      {"every favourite unmarked under the favourites filter",
       1200,
       Filter::favorites,
       500,
       500,
       [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, false); },
       {0},
       imagePaths(500, 500),
       true},
      {"every candidate unmarked in the review",
       1200,
       Filter::deleteCandidates,
       500,
       500,
       [](ImageLibraryStore& s, const auto& r) { s.review().setDeleteCandidate(r, false); },
       {0},
       imagePaths(500, 500),
       true},
      {"the last few marked: a page is left",
       1200,
       Filter::none,
       1000,
       400,
       markDeleteCandidates,
       {},
       imagePaths(400, 600),
       true},
      {"every image marked: nothing more matches",
       500,
       Filter::none,
       500,
       500,
       markDeleteCandidates,
       {},
       {},
       false},
      {"a mark that leaves every record in place",
       1200,
       Filter::none,
       120,
       5,
       [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, true); },
       {},
       imagePaths(0, 120),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemovalFixture fixture(c.libraryCount, c.filter, c.firstPage);
    fixture.change(c.changed, c.change);
    fixture.harness.drainEvents();
    EXPECT_EQ(fixture.searchOffsets(), c.pageOffsets);
    for (const auto& call : fixture.searches()) EXPECT_EQ(call.query->limit, 501);
    EXPECT_EQ(fixture.shown(), c.shownAfter);
    EXPECT_EQ(fixture.store->results().resultWindow().hasMoreRecords(), c.hasMoreAfter);
    EXPECT_FALSE(fixture.store->results().isLoadingNextPage());
    // The first image shown has the focus once the grid has images again.
    if (!c.shownAfter.empty() && c.changed == c.firstPage) {
      EXPECT_EQ(lorvex::testing::pathOfImage(fixture.store->results().selection().primaryImage()),
                c.shownAfter.front());
    }
  }
}

TEST(ImageLibraryStorePagingAfterRemovals, CandidatesTheTrashTookFromTheWindowAreFollowedByTheNextPage) {
  // The review's first page and the results' are the same 500 candidates.
  RemovalFixture fixture(1200, Filter::deleteCandidates, 500);
  ImageLibraryStore* store = fixture.store.get();
  startFlow(*store, [store](std::stop_token) { return store->trash().presentDeleteCandidateTrashReview(); });
  fixture.harness.drainEvents();
  ASSERT_EQ(pathsOf(store->trash().trashReviewBrowser().records()), imagePaths(0, 500));
  const testing::StartedFlow<bool> move = testing::startValueFlow<bool>(
      *store, [store](std::stop_token) { return store->trash().moveLoadedTrashReviewCandidatesToTrash(); });
  fixture.harness.drainEvents();
  ASSERT_TRUE(move.isFinished());
  ASSERT_TRUE(move.result());
  EXPECT_EQ(fixture.shown(), imagePaths(500, 500));
  EXPECT_TRUE(store->results().resultWindow().hasMoreRecords());
}

// Each page must bring records in or end the filling: a page that fails, or holds only records
// already loaded while the library reports more, is not asked for again.
TEST(ImageLibraryStorePagingAfterRemovals, APageThatFailsOrBringsNothingNewEndsIt) {
  struct Case {
    std::string name;
    bool fails;
    std::vector<std::int64_t> offsets;  // every search after the change
    std::vector<std::string> shownAfter;
    std::optional<std::string> errorMessage;
  };
  const std::vector<Case> cases = {
      {"the page fails", true, {20}, imagePaths(480, 20), "database is locked"},
      // The window is out of step with the library: it is read again whole, once.
      {"the page holds only loaded records", false, {20, 0}, imagePaths(480, 500), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemovalFixture fixture(1200, Filter::none, 500);
    auto& service = *fixture.harness.service;
    service.hold("searchImages");
    fixture.change(480, markDeleteCandidates);
    ASSERT_TRUE(service.waitForHeld("searchImages", 1));
    const testing::ServiceCall page = service.heldCalls("searchImages").at(0);
    EXPECT_EQ(page.query->offset, 20);
    service.answerImmediately("searchImages");
    if (c.fails) {
      service.fail(page.id, libraryFailure("database is locked"));
    } else {
      // The 20 loaded records, over and over: more reported, nothing new.
      std::vector<ImageRecord> loadedOnly;
      for (int i = 0; i < 501; ++i) loadedOnly.push_back(libraryImage(480 + i % 20));
      service.releaseWith(page.id, loadedOnly);
    }
    fixture.harness.drainEvents();
    EXPECT_EQ(fixture.searchOffsets(), c.offsets);
    EXPECT_EQ(fixture.shown(), c.shownAfter);
    EXPECT_TRUE(fixture.store->results().resultWindow().hasMoreRecords());
    EXPECT_EQ(fixture.store->context().errorMessage(), c.errorMessage);
    EXPECT_FALSE(fixture.store->results().isLoadingNextPage());
  }
}

}  // namespace
}  // namespace lorvex
