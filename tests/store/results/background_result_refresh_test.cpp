// Background result refreshes: one at a time, refused without a trace while another runs, the
// full window re-read at its loaded size with the focus kept, the leading page merged in front,
// and the post-sync refresh replacing a running refresh of either mode and waiting for its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "store/library/library_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/search_flows.h"
#include "store/store_records.h"
#include "store/support/store_harness.h"
#include "store/support/test_image_ids.h"

namespace lorvex {
namespace {

using Mode = ResultsModel::BackgroundResultRefreshMode;
using testing::imagePath;
using testing::imagePaths;
using testing::libraryFailure;
using testing::libraryImages;
using testing::pathsOf;
using testing::startFlow;

// Builds a store on the harness, gives it the test library root as an active folder registration
// root, and fills the fake service with `libraryCount` images numbered from 0. When `loaded` is
// positive and the options need no live-service preparation, it runs a first search for `loaded`
// rows and drains events, so the window already holds them when the test begins; with `loaded` 0
// or not-ready options the window starts empty.
struct RefreshFixture {
  RefreshFixture(int loaded, int libraryCount, testing::StoreOptions options = {})
      : store(harness.makeStore(options)) {
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {testing::kLibraryRoot});
    harness.service->setRecords(libraryImages(0, libraryCount));
    // notReadyStoreOptions is passed with `loaded` 0, and this check keeps the constructor from
    // running a search either way in that setup.
    if (loaded > 0 && !options.needsLiveServicePreparation) {
      // The flow captures a raw pointer rather than the unique_ptr; the fixture owns the store and
      // outlives every flow it starts, because each test drains events before the fixture goes.
      ImageLibraryStore* self = store.get();
      startFlow(*store, [self, loaded](std::stop_token stop) {
        return self->results().refreshResults(loaded, false, stop);
      });
      // Draining runs the first search to its end, so the refreshes the tests schedule find a
      // loaded window rather than a search in progress.
      harness.drainEvents();
    }
  }

  // Starts the post-sync refresh as a flow and returns its task without draining, so a test can
  // hold the service, check the task between steps with isFinished, and release calls one at a
  // time.
  StoreTask<void> afterSync() {
    ImageLibraryStore* self = store.get();
    return startFlow(
        *store, [self](std::stop_token stop) { return self->results().refreshResultWindowAfterSync(stop); });
  }

  // Declared before `store` so it is built first, since the store's initializer calls
  // harness.makeStore; members are destroyed in reverse order, so the store goes before the
  // harness.
  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store;
};

TEST(ImageLibraryStoreBackgroundRefresh,
     AScheduleIsRefusedWithoutATraceWhileAnotherRunsOrBeforeTheLiveService) {
  {
    SCOPED_TRACE("another refresh runs");
    RefreshFixture fixture(500, 800);
    auto& service = *fixture.harness.service;
    // Holding searchImages keeps the first refresh's search pending, so the second schedule below
    // meets a refresh that is still running.
    service.hold("searchImages");
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::leadingPage));
    const int id = ResultsModelTestAccess::backgroundResultRefreshID(fixture.store->results());
    // The refusal leaves no trace: the refresh ID does not move and the running mode stays
    // leadingPage, which the next two checks confirm.
    EXPECT_FALSE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::fullWindow));
    EXPECT_EQ(ResultsModelTestAccess::backgroundResultRefreshID(fixture.store->results()), id);
    EXPECT_EQ(fixture.store->results().activeBackgroundResultRefreshMode(), Mode::leadingPage);
    // Only the accepted refresh reached the service, so exactly one search is held.
    service.waitForHeld("searchImages", 1);
    EXPECT_EQ(service.heldCalls("searchImages").size(), 1u);
    // Releasing the held search and draining lets the refresh finish; after that the store holds
    // no task and no longer reports a refresh.
    service.releaseAll();
    fixture.harness.drainEvents();
    EXPECT_FALSE(ResultsModelTestAccess::backgroundResultRefreshTask(fixture.store->results()));
    EXPECT_FALSE(fixture.store->results().isBackgroundRefreshingResults());
  }
  {
    SCOPED_TRACE("no live service yet");
    // With nothing loaded and the live service not ready, a schedule is refused, the ID stays 0,
    // and no search reaches the service even after draining.
    RefreshFixture fixture(0, 10, testing::notReadyStoreOptions());
    EXPECT_FALSE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::fullWindow));
    EXPECT_EQ(ResultsModelTestAccess::backgroundResultRefreshID(fixture.store->results()), 0);
    fixture.harness.drainEvents();
    EXPECT_TRUE(fixture.harness.service->calls("searchImages").empty());
  }
}

TEST(ImageLibraryStoreBackgroundRefresh, AFullWindowRefreshReadsAsManyRecordsAsAreLoaded) {
  struct Case {
    int loaded;
    int libraryCount;
    std::int64_t askedRows;
    std::size_t shown;
    bool hasMore;
  };
  // The refresh asks for one row more than it keeps, with 500 as the least it keeps. With 1200 of
  // 3000 loaded it asks for 1201 and shows 1200 with more to come. With 30 of 30 loaded it still
  // asks for 501, finds 30, and reports no more. With 30 of 600 loaded it asks for 501 and shows
  // 500, more than were loaded. With 1200 of 1200 loaded the extra row is missing, so hasMore is
  // false.
  const std::vector<Case> cases = {
      {1200, 3000, 1201, 1200, true},
      {30, 30, 501, 30, false},
      {30, 600, 501, 500, true},
      {1200, 1200, 1201, 1200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loaded));
    RefreshFixture fixture(c.loaded, c.libraryCount);
    ASSERT_EQ(fixture.store->results().resultWindow().records().size(), static_cast<std::size_t>(c.loaded));
    // Counting the searches already made lets the check below see only the refresh's search, not
    // the fixture's first load.
    const std::size_t before = fixture.harness.service->calls("searchImages").size();
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::fullWindow));
    fixture.harness.drainEvents();
    const auto calls = fixture.harness.service->calls("searchImages");
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().query->limit, c.askedRows);
    EXPECT_EQ(calls.back().query->offset, 0);
    EXPECT_EQ(fixture.store->results().resultWindow().records().size(), c.shown);
    EXPECT_EQ(fixture.store->results().resultWindow().hasMoreRecords(), c.hasMore);
    EXPECT_FALSE(ResultsModelTestAccess::backgroundResultRefreshTask(fixture.store->results()));
    EXPECT_FALSE(fixture.store->results().isBackgroundRefreshingResults());
  }
}

// A full-window refresh keeps the selected records loaded and selected, reading on past as many rows
// as are loaded when images came in front of them, however many, in reads that double; a selected
// record that left the results leaves the selection, and no other record takes its place.
TEST(ImageLibraryStoreBackgroundRefresh, AFullWindowRefreshKeepsTheSelectedRecords) {
  struct Case {
    std::string name;
    int loaded;
    int libraryCount;
    std::vector<int> removedFromLibrary;
    int arrivedInFront;  // new images, newer than every loaded one
    testing::SelectionInPaths before;
    testing::SelectionInPaths after;
    int reads;
  };
  // In the third row, 2000 new images come in front of 1500 loaded ones, so the selected image
  // 1300 now stands at position 3300. A first read of 1501 rows stops short of it, and the row
  // expects 3 searches in all. In the fifth row, a lone focus ends up selected and as the anchor
  // too, so the selection after the refresh differs from the one before it.
  const std::vector<Case> cases = {
      {"still there after a removal before it",
       10,
       10,
       {2},
       0,
       {imagePath(5), {imagePath(5)}, imagePath(5)},
       {imagePath(5), {imagePath(5)}, imagePath(5)},
       1},
      {"gone: it leaves the selection, and no other record takes it",
       10,
       10,
       {5},
       0,
       {imagePath(5), {imagePath(5)}, imagePath(5)},
       {std::nullopt, {}, std::nullopt},
       1},
      {"three pages loaded, 2,000 new images in front: read on for the focus and the selection",
       1500,
       3000,
       {},
       2000,
       {imagePath(1200), {imagePath(900), imagePath(1200), imagePath(1300)}, imagePath(1300)},
       {imagePath(1200), {imagePath(900), imagePath(1200), imagePath(1300)}, imagePath(1300)},
       3},
      {"three pages loaded, the focus gone while new images came: read on only to a later loaded one",
       1500,
       3000,
       {1200},
       2000,
       {imagePath(1200), {imagePath(1200)}, imagePath(1200)},
       {std::nullopt, {}, std::nullopt},
       3},
      {"a lone focus with nothing selected",
       1500,
       3000,
       {},
       2000,
       {imagePath(1400), {}, std::nullopt},
       {imagePath(1400), {imagePath(1400)}, imagePath(1400)},
       3},
      {"20,000 new images in front, more than a leading refresh reads on for: read on as far",
       1500,
       3000,
       {},
       20000,
       {imagePath(1200), {imagePath(1200)}, imagePath(1200)},
       {imagePath(1200), {imagePath(1200)}, imagePath(1200)},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefreshFixture fixture(c.loaded, c.libraryCount);
    ResultSelection& selection = fixture.store->results().selection();
    // The selection is set field by field, as the tests' own OfflineStore::select does, so a
    // focus, selected set and anchor that disagree can be tested, as in the lone-focus row.
    selection.setPrimaryImage(lorvex::testing::imageOfPath(c.before.primaryPath));
    selection.setSelectedImages(lorvex::testing::imagesOfPaths(c.before.selectedPaths));
    selection.setAnchorImage(lorvex::testing::imageOfPath(c.before.anchorPath));
    // libraryImages(from, count) numbers images from `from`, so images -arrivedInFront to -1 come
    // before image 0, which is newer than every loaded one.
    std::vector<ImageRecord> library = libraryImages(-c.arrivedInFront, c.arrivedInFront);
    for (int number = 0; number < c.libraryCount; ++number) {
      if (std::find(c.removedFromLibrary.begin(), c.removedFromLibrary.end(), number) ==
          c.removedFromLibrary.end()) {
        library.push_back(testing::libraryImage(number));
      }
    }
    // The library is swapped after the first load, so only the refresh sees the removals and the
    // new images.
    fixture.harness.service->setRecords(library);
    const std::size_t before = fixture.harness.service->calls("searchImages").size();
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::fullWindow));
    fixture.harness.drainEvents();
    EXPECT_EQ(fixture.harness.service->calls("searchImages").size() - before,
              static_cast<std::size_t>(c.reads));
    EXPECT_EQ(testing::inPaths(selection.snapshot()), c.after);
    // The window is the front of the results, every record once, and holds the selection.
    const std::vector<std::string> shown = pathsOf(fixture.store->results().resultWindow().records());
    // The window must be at least as long as the smaller of the library and the loaded count, and
    // the next loop checks that it is the library's front in order, so a record is neither skipped
    // nor repeated.
    ASSERT_GE(shown.size(), std::min<std::size_t>(library.size(), static_cast<std::size_t>(c.loaded)));
    for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], library[i].file.path) << i;
    for (const std::string_view path : c.after.selectedPaths)
      EXPECT_TRUE(fixture.store->results().resultWindow().index(path)) << path;
  }
}

TEST(ImageLibraryStoreBackgroundRefresh, ALeadingPageRefreshMergesTheNewRecordsInFront) {
  struct Case {
    std::string name;
    int loadedFrom;  // the window holds images loadedFrom .. loadedFrom + 9 (none when negative)
    int libraryFrom;
    int libraryCount;
    std::vector<std::string> windowAfter;
    bool needsFullWindow;
    std::size_t reads;
  };
  std::vector<std::string> fiveNew = imagePaths(0, 15);
  // Rows, traced: loaded 5 to 14 against a library of 0 to 14 merges five new images on top in one
  // read. Loaded 1000 to 1009 against 0 to 599 never meets a loaded record, so the window stays
  // and a full-window refresh is marked as needed after 2 reads. An empty window takes the first
  // 500. The last row stops after 21 searches, short of the 12,000 images, without meeting the
  // loaded ones.
  const std::vector<Case> cases = {
      {"five new images on top", 5, 0, 15, fiveNew, false, 1},
      {"unchanged", 0, 0, 10, imagePaths(0, 10), false, 1},
      {"no overlap", 1000, 0, 600, imagePaths(1000, 10), true, 2},
      {"empty window", -1, 0, 600, imagePaths(0, 500), false, 1},
      {"1,200 new images on top: read on until it meets the loaded ones", 1200, 0, 1210, imagePaths(0, 1210),
       false, 3},
      {"no loaded record within the read-on limit", 20000, 0, 12000, imagePaths(20000, 10), true, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture starts empty, and the window is filled here from `loadedFrom`, so each row picks
    // which images are loaded before the library changes.
    RefreshFixture fixture(0, 0);
    auto& service = *fixture.harness.service;
    if (c.loadedFrom >= 0) {
      service.setRecords(libraryImages(c.loadedFrom, 10));
      ImageLibraryStore* self = fixture.store.get();
      startFlow(*fixture.store,
                [self](std::stop_token stop) { return self->results().refreshResults(500, false, stop); });
      fixture.harness.drainEvents();
      // The fourth loaded image takes the focus, so the check after the merge can show the focus
      // stayed on its record.
      fixture.store->results().selection().selectSingle(
          lorvex::testing::imageOfPath(imagePath(c.loadedFrom + 3)));
    }
    service.setRecords(libraryImages(c.libraryFrom, c.libraryCount));
    // The listener rebuilds the window from the changes the window announces; matching the records
    // below shows the merge announced every change it made.
    testing::WindowListener listener(fixture.store->results().resultWindow());
    // The load epoch is read before the merge, and the check below expects it unchanged, so page
    // loads begun beside a merge are not thrown away.
    const int epoch = fixture.store->results().resultWindow().loadEpoch();
    const std::size_t before = service.calls("searchImages").size();
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(Mode::leadingPage));
    fixture.harness.drainEvents();
    EXPECT_EQ(service.calls("searchImages").back().query->limit, 501);
    EXPECT_EQ(service.calls("searchImages").size() - before, c.reads);
    EXPECT_EQ(pathsOf(fixture.store->results().resultWindow().records()), c.windowAfter);
    EXPECT_EQ(pathsOf(listener.mirror), c.windowAfter);
    EXPECT_EQ(fixture.store->results().needsFullWindowResultRefresh(), c.needsFullWindow);
    if (c.loadedFrom >= 0) {
      // Page loads beside a merge stay valid, and the focus stays on its record.
      EXPECT_EQ(fixture.store->results().resultWindow().loadEpoch(), epoch);
      EXPECT_EQ(lorvex::testing::pathOfImage(fixture.store->results().selection().primaryImage()),
                imagePath(c.loadedFrom + 3));
    }
    if (c.name == "unchanged") {
      // An unchanged library must not make the window announce any change.
      EXPECT_EQ(listener.total(), 0);
    }
    EXPECT_FALSE(ResultsModelTestAccess::backgroundResultRefreshTask(fixture.store->results()));
  }
}

TEST(ImageLibraryStoreBackgroundRefresh, AFailedRefreshShowsItsErrorAndASupersededOneNothing) {
  for (const Mode mode : {Mode::fullWindow, Mode::leadingPage}) {
    SCOPED_TRACE(mode == Mode::fullWindow ? "full window" : "leading page");
    RefreshFixture fixture(500, 800);
    auto& service = *fixture.harness.service;
    service.hold("searchImages");
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(mode));
    service.waitForHeld("searchImages", 1);
    // Failing the held search with a library error should surface its message and leave the 500
    // loaded records in place.
    service.fail(service.heldCalls("searchImages").at(0).id, libraryFailure("database is locked"));
    fixture.harness.drainEvents();
    EXPECT_EQ(fixture.store->context().errorMessage(), "database is locked");
    EXPECT_EQ(fixture.store->results().resultWindow().records().size(), 500u);

    // The error is cleared so the later check can tell whether the cancelled refresh set a new
    // one.
    fixture.store->context().setErrorMessage(std::nullopt);
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(mode));
    service.waitForHeld("searchImages", 1);
    const auto call = service.heldCalls("searchImages").at(0);
    // Cancelling requests a stop on the held search's token and drops the task at once, before the
    // search answers.
    fixture.store->results().cancelBackgroundResultRefresh();
    EXPECT_TRUE(call.stop.stop_requested());
    EXPECT_FALSE(ResultsModelTestAccess::backgroundResultRefreshTask(fixture.store->results()));
    EXPECT_FALSE(fixture.store->results().isBackgroundRefreshingResults());
    // The search still fails after the cancel, and the check after draining expects no error
    // shown.
    service.fail(call.id, libraryFailure("too late"));
    fixture.harness.drainEvents();
    EXPECT_EQ(fixture.store->context().errorMessage(), std::nullopt);
  }
}

// A refresh of either mode already running may have read the library before the sync's last
// writes: it is stopped, a full-window refresh started, and the caller resumes when that one ends.
TEST(ImageLibraryStoreBackgroundRefresh, TheAfterSyncRefreshReplacesARunningRefreshAndWaitsForItsOwn) {
  for (const Mode running : {Mode::fullWindow, Mode::leadingPage}) {
    SCOPED_TRACE(running == Mode::fullWindow ? "full window running" : "leading page running");
    RefreshFixture fixture(500, 800);
    auto& service = *fixture.harness.service;
    service.hold("searchImages");
    ASSERT_TRUE(fixture.store->results().scheduleBackgroundResultRefresh(running));
    service.waitForHeld("searchImages", 1);
    const auto first = service.heldCalls("searchImages").at(0);
    const int firstID = ResultsModelTestAccess::backgroundResultRefreshID(fixture.store->results());

    // The sync indexed one more image at the top.
    std::vector<ImageRecord> grown = libraryImages(0, 800);
    // One image newer than every loaded one is put at the front, standing for an image the sync
    // indexed.
    ImageRecord newest = testing::libraryImage(-1);
    grown.insert(grown.begin(), newest);
    service.setRecords(grown);
    const StoreTask<void> afterSync = fixture.afterSync();
    // The after-sync call stops the running refresh and starts its own search; the test waits
    // until that second search is held too.
    service.waitForHeld("searchImages", 2);
    EXPECT_TRUE(first.stop.stop_requested());
    const auto second = service.heldCalls("searchImages").at(1);
    // The replacement is a full-window refresh of the 500 loaded rows plus one.
    EXPECT_EQ(second.query->limit, 501);
    EXPECT_EQ(fixture.store->results().activeBackgroundResultRefreshMode(), Mode::fullWindow);
    // The ID moves on by two between the first refresh and the one the after-sync call started.
    EXPECT_EQ(ResultsModelTestAccess::backgroundResultRefreshID(fixture.store->results()), firstID + 2);

    // The replaced refresh ending changes nothing and does not end the wait.
    service.release(first.id);
    fixture.harness.drainEvents();
    // The stopped search ending leaves the wait open and the refresh still reported, since it is
    // no longer the one the caller waits on.
    EXPECT_FALSE(afterSync.isFinished());
    EXPECT_TRUE(fixture.store->results().isBackgroundRefreshingResults());

    service.release(second.id);
    fixture.harness.drainEvents();
    ASSERT_TRUE(afterSync.isFinished());
    // The newest image is now first, so the window came from the library as it stood after the
    // sync.
    EXPECT_EQ(fixture.store->results().resultWindow().records().front()->file.path, imagePath(-1));
    EXPECT_FALSE(ResultsModelTestAccess::backgroundResultRefreshTask(fixture.store->results()));
    EXPECT_FALSE(fixture.store->results().isBackgroundRefreshingResults());
  }
}

TEST(ImageLibraryStoreBackgroundRefresh, TheAfterSyncWaitEndsWhenANewSearchOrTheCallerStopsIt) {
  for (const bool byCaller : {false, true}) {
    SCOPED_TRACE(byCaller ? "the caller stops" : "a new search");
    RefreshFixture fixture(500, 800);
    auto& service = *fixture.harness.service;
    service.hold("searchImages");
    // The after-sync search is held, so the wait is still open when it is stopped below.
    const StoreTask<void> afterSync = fixture.afterSync();
    service.waitForHeld("searchImages", 1);
    if (byCaller) {
      // One row cancels the after-sync task itself; the other starts a new search, which ends the
      // wait as well.
      afterSync.cancel();
    } else {
      ImageLibraryStore* self = fixture.store.get();
      startFlow(*fixture.store,
                [self](std::stop_token stop) { return self->results().refreshResults(500, false, stop); });
    }
    fixture.harness.drainEvents();
    // The wait ends before the held search is answered.
    EXPECT_TRUE(afterSync.isFinished());
    // Releasing and draining afterwards leaves no search held when the fixture is destroyed.
    service.releaseAll();
    fixture.harness.drainEvents();
  }
}

}  // namespace
}  // namespace lorvex
