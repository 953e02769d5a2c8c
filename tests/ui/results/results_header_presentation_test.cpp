// The results header: its status text, spinner, sort menu and slideshow button as the store's
// state changes, and what its controls do.
#include "ui/results/results_header_presentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/image_library_store.h"
#include "store/library/library_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/support/store_harness.h"
#include "store/support/test_image_ids.h"
#include "ui/results/echo_localization.h"

namespace lorvex::ui {
namespace {

using testing::echoLocalization;

// The rows show the order of precedence. isLoading always gives "result.searching". Otherwise
// isLoadingNextPage gives the loading-more count, pluralized by loadedCount even when more records
// remain. Otherwise hasMoreRecords gives the "plus" count, even for a single record. Otherwise the
// plain count is used, where 1 is "one" and 0 falls under "other".
TEST(ResultsHeaderPresentationTest, StatusTextFollowsTheFirstRuleThatHolds) {
  // Designated initializers leave every unnamed field of ResultsStatusInputs at its default, so
  // each row sets only the flags that matter for that rule.
  const struct {
    ResultsStatusInputs inputs;
    std::string expected;
  } rows[] = {
      {{.hasMoreRecords = true, .loadedCount = 500}, "common.imageCount.plus(#500)"},
      {{.hasMoreRecords = true, .loadedCount = 1}, "common.imageCount.plus(#1)"},
      {{.loadedCount = 1}, "common.imageCount.one(#1)"},
      {{.loadedCount = 0}, "common.imageCount.other(#0)"},
      {{.loadedCount = 2}, "common.imageCount.other(#2)"},
      {{.isLoadingNextPage = true, .hasMoreRecords = true, .loadedCount = 500},
       "result.loadingMoreCount.other(#500)"},
      {{.isLoadingNextPage = true, .loadedCount = 1}, "result.loadingMoreCount.one(#1)"},
      {{.isLoading = true, .isLoadingNextPage = true, .hasMoreRecords = true, .loadedCount = 500},
       "result.searching"},
      {{.isLoading = true, .loadedCount = 0}, "result.searching"},
  };
  // The echo localization writes out the key, the plural category and the arguments, so the
  // expected strings show which rule fired and with what count.
  for (const auto& row : rows) EXPECT_EQ(resultsStatusText(row.inputs, echoLocalization()), row.expected);
}

// An open slideshow turns the button into a yellow stop button. A closed one shows the normal play
// button, and its accessibility value names the running or stopped state.
TEST(ResultsHeaderPresentationTest, SlideshowButtonLooksAndEnablesByItsState) {
  const SlideshowHeaderButtonState closed{false};
  const SlideshowHeaderButtonState open{true};
  EXPECT_EQ(closed.title(echoLocalization()), "slideshow.title");
  EXPECT_EQ(closed.systemImage(), "play.rectangle");
  EXPECT_EQ(closed.colorRole(), HeaderActionButtonColorRole::normal);
  EXPECT_EQ(closed.accessibilityValue(echoLocalization()), "slideshow.stopped");
  EXPECT_EQ(open.title(echoLocalization()), "slideshow.stop");
  EXPECT_EQ(open.systemImage(), "stop.circle.fill");
  EXPECT_EQ(open.colorRole(), HeaderActionButtonColorRole::activeYellow);
  EXPECT_EQ(open.accessibilityValue(echoLocalization()), "slideshow.running");

  // An open slideshow keeps the button enabled even with no records or during loading, so it can
  // still be closed. A closed one is enabled only when there are records and no search is loading.
  const struct {
    bool presented, hasRecords, isLoading, enabled;
  } rows[] = {
      {false, false, false, false}, {false, true, false, true}, {false, true, true, false},
      {false, false, true, false},  {true, false, false, true}, {true, true, true, true},
  };
  for (const auto& row : rows) {
    // Streaming the three flags on failure shows which row failed.
    EXPECT_EQ(isSlideshowHeaderButtonEnabled(row.presented, row.hasRecords, row.isLoading), row.enabled)
        << row.presented << row.hasRecords << row.isLoading;
  }
}

// The list order is what selectedSortIndex counts into, so fileNameAscending sits at index 2 and
// fileNameDescending at index 3.
TEST(ResultsHeaderPresentationTest, SortOptionsFollowTheSortsInOrder) {
  const auto options = searchSortOptions(echoLocalization());
  const std::vector<SearchSortOption> expected{
      {ImageSearchSort::modificationDateDescending, "modificationDateDescending",
       "sort.modificationDateDescending"},
      {ImageSearchSort::modificationDateAscending, "modificationDateAscending",
       "sort.modificationDateAscending"},
      {ImageSearchSort::fileNameAscending, "fileNameAscending", "sort.fileNameAscending"},
      {ImageSearchSort::fileNameDescending, "fileNameDescending", "sort.fileNameDescending"},
  };
  // The returned range is copied into a vector so that == compares the sort, the identifier and
  // the localized title of each element in order.
  EXPECT_EQ(std::vector<SearchSortOption>(options.begin(), options.end()), expected);
}

// A header built from a store whose window holds `records` of a library of `libraryCount`.
struct HeaderFixture {
  lorvex::testing::StoreHarness h;
  std::unique_ptr<ImageLibraryStore> store;

  // Builds a store whose first-page refresh has already finished, so each test starts from a
  // loaded window.
  explicit HeaderFixture(std::size_t libraryCount) {
    // The records must be set before makeStore so that the store's first search sees them.
    h.service->setRecords(lorvex::testing::makeLibraryRecords(libraryCount));
    store = h.makeStore();
    // Registering the records' root makes the library treat them as belonging to an active folder.
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(),
                                                                 {"/library"});  // the records' folder
    auto refresh = store->results().refreshResults(ResultsModel::kFirstPageLimit, true);
    // The refresh finishes only as queued events run, so they are drained before readiness is
    // checked.
    h.drainEvents();
    EXPECT_TRUE(refresh.isReady());
  }
  ResultsHeaderPresentation header() const {
    return ResultsHeaderPresentation::make(store->results(), store->filters(), store->presentation(),
                                           echoLocalization());
  }
};

// The 600-record library loads a first page of 500 and so reports more records. The spinner shows
// during either kind of load, while sorting is disabled only during a new search.
TEST(ResultsHeaderPresentationTest, FollowsTheStoresLoadingAndSlideshowState) {
  const struct {
    const char* name;
    std::size_t library;
    bool isLoading, isLoadingNextPage, slideshow;
    std::string status;
    bool spinner, sortEnabled, slideshowEnabled;
  } rows[] = {
      {"first page with more", 600, false, false, false, "common.imageCount.plus(#500)", false, true, true},
      {"one record", 1, false, false, false, "common.imageCount.one(#1)", false, true, true},
      {"no records", 0, false, false, false, "common.imageCount.other(#0)", false, true, false},
      {"next page loading", 600, false, true, false, "result.loadingMoreCount.other(#500)", true, true, true},
      {"new search over records", 600, true, false, false, "result.searching", true, false, false},
      {"slideshow open during a search", 600, true, false, true, "result.searching", true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HeaderFixture f(row.library);
    // The slideshow is started while the store is idle, before the loading flags are forced.
    if (row.slideshow) f.store->results().startSlideshow();
    // The fixture's refresh has already finished, so the loading flags are set directly to
    // simulate searches that are still in flight.
    ResultsModelTestAccess::setIsLoading(f.store->results(), row.isLoading);
    ResultsModelTestAccess::setIsLoadingNextPage(f.store->results(), row.isLoadingNextPage);
    // The header is a snapshot, so it is built only after every state change.
    const auto header = f.header();
    EXPECT_EQ(header.statusText, row.status);
    EXPECT_EQ(header.showsProgress, row.spinner);
    EXPECT_EQ(header.isSortEnabled, row.sortEnabled);
    EXPECT_EQ(header.isSlideshowEnabled, row.slideshowEnabled);
    EXPECT_EQ(header.slideshowState.isPresented, row.slideshow);
    EXPECT_EQ(header.slideshowTitle, row.slideshow ? "slideshow.stop" : "slideshow.title");
    EXPECT_EQ(header.slideshowAccessibilityValue, row.slideshow ? "slideshow.running" : "slideshow.stopped");
    EXPECT_EQ(header.shortcutHelpTitle, "shortcutHelp.buttonTitle");
    EXPECT_EQ(header.shortcutHelpMenuTitle, "shortcutHelp.menuTitle");
    EXPECT_EQ(header.sortLabel, "sort.label");
  }
}

// One toggle opens the slideshow already playing, with a primary image selected. A second toggle
// closes it and stops playback.
TEST(ResultsHeaderPresentationTest, TheSlideshowButtonOpensAndClosesTheSlideshow) {
  HeaderFixture f(3);
  toggleSlideshowFromHeader(f.store->presentation(), f.store->results());
  EXPECT_TRUE(f.store->presentation().isSlideshowPresented());
  EXPECT_TRUE(f.store->presentation().isSlideshowPlaying());
  EXPECT_TRUE(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()).has_value());
  EXPECT_EQ(f.header().slideshowState, SlideshowHeaderButtonState{true});
  toggleSlideshowFromHeader(f.store->presentation(), f.store->results());
  EXPECT_FALSE(f.store->presentation().isSlideshowPresented());
  EXPECT_FALSE(f.store->presentation().isSlideshowPlaying());
}

// modificationDateDescending is the sort already selected after the fixture's refresh, so choosing
// it triggers no search. Any other choice triggers exactly one.
TEST(ResultsHeaderPresentationTest, ChoosingASortRefreshesUnlessItIsAlreadySelected) {
  const struct {
    ImageSearchSort chosen;
    std::size_t searches;
    std::size_t selectedIndex;
  } rows[] = {
      {ImageSearchSort::modificationDateDescending, 0, 0},
      {ImageSearchSort::fileNameAscending, 1, 2},
      {ImageSearchSort::fileNameDescending, 1, 3},
  };
  for (const auto& row : rows) {
    HeaderFixture f(3);
    // The fixture's refresh already called searchImages, so only the calls made after this point
    // are counted.
    const auto searchesBefore = f.h.service->calls("searchImages").size();
    auto choice = chooseSearchSort(f.store->filters(), row.chosen);
    // The choice completes through queued events, so they are drained before isReady is checked.
    f.h.drainEvents();
    ASSERT_TRUE(choice.isReady());
    EXPECT_EQ(f.h.service->calls("searchImages").size() - searchesBefore, row.searches);
    EXPECT_EQ(f.store->filters().searchSort(), row.chosen);
    EXPECT_EQ(f.header().selectedSortIndex, row.selectedIndex);
  }
}

}  // namespace
}  // namespace lorvex::ui
