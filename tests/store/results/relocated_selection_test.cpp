// The selection through a scan that relocated some of its records: the focus and the selected
// records follow to their new paths as the refreshes after the scan load them, and a selection
// that a later refresh or search dropped never comes back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/filters/filters_model_test_access.h"
#include "store/review_fixture.h"

namespace lorvex {
namespace {

using testing::imagePath;
using testing::libraryImages;
using testing::pathOf;
using testing::renamedPath;
using testing::ReviewFixture;

// A step of what happens to the library and the window. Images are numbered; -n names image n at
// its new path.
using Step = std::function<void(ReviewFixture&)>;

// The files of image `number` go to their new place in the library (the scan's writes).
Step rename(int number) {
  return [number](ReviewFixture& f) {
    std::vector<ImageRecord> library = f.harness.service->records();
    for (ImageRecord& record : library) {
      if (record.file.path == imagePath(number)) record.file.path = renamedPath(number);
    }
    f.harness.service->setRecords(std::move(library));
  };
}

// Image `number` leaves the results (moved out of the registered folders), or comes back at its new
// place.
Step leave(int number) {
  return [number](ReviewFixture& f) {
    std::vector<ImageRecord> library = f.harness.service->records();
    std::erase_if(library, [&](const ImageRecord& record) { return record.file.path == imagePath(number); });
    f.harness.service->setRecords(std::move(library));
  };
}
Step arriveRenamed(int number) {
  return [number](ReviewFixture& f) {
    std::vector<ImageRecord> library = f.harness.service->records();
    ImageRecord record = testing::libraryImage(number);
    record.file.path = renamedPath(number);
    library.push_back(std::move(record));
    f.harness.service->setRecords(std::move(library));
  };
}

// The scan says where image `number` went.
Step report(int number) {
  return [number](ReviewFixture& f) {
    f.store->results().followRelocatedRecords({{imagePath(number), renamedPath(number)}});
  };
}

// A refresh of the whole window, as during a scan and after it.
const Step refresh = [](ReviewFixture& f) {
  ImageLibraryStore* store = f.store.get();
  testing::startFlow(
      *store, [store](std::stop_token stop) { return store->results().refreshResultWindowAfterSync(stop); });
  f.harness.drainEvents();
};

// The favorites filter switched, and the search it starts.
Step favorites(bool on) {
  return [on](ReviewFixture& f) {
    FiltersModelTestAccess::setOnlyFavorites(f.store->filters(), on);
    ImageLibraryStore* store = f.store.get();
    testing::startFlow(*store, [store](std::stop_token stop) {
      return store->results().refreshResults(ResultsModel::kFirstPageLimit, true, stop);
    });
    f.harness.drainEvents();
  };
}

TEST(RelocatedSelection, FollowsTheScansRelocationsOnlyIntoTheRefreshAfterIt) {
  struct Row {
    const char* name;
    int focus;
    std::vector<int> selected;
    std::vector<Step> steps;
    std::optional<int> focusAfter;
    std::vector<int> selectedAfter;
  };
  // The library: images 0 to 3, in that order. Each row focuses and selects its first images.
  const std::vector<Row> rows = {
      {"the focus follows once the refresh loads it", 1, {1}, {rename(1), report(1), refresh}, -1, {-1}},
      {"a selected record joins once the refresh loads it",
       1,
       {1, 2},
       {rename(2), report(2), refresh},
       1,
       {1, -2}},
      {"a focus lost to a refresh of the scan follows from where it was",
       1,
       {1, 2},
       {rename(1), refresh, report(1), refresh},
       -1,
       {-1, 2}},
      {"a selection the filter dropped stays dropped",
       1,
       {1, 2},
       {rename(2), report(2), refresh, favorites(true), favorites(false)},
       0,
       {0}},
      {"a selected record the refresh does not load stays out when it comes later",
       1,
       {1, 2},
       {leave(2), report(2), refresh, arriveRenamed(2), refresh},
       1,
       {1}},
      {"a focus the refresh does not load leaves the selection, and no other record takes it",
       2,
       {2},
       {leave(2), report(2), refresh, arriveRenamed(2), refresh},
       std::nullopt,
       {}},
      {"a selection a search dropped does not come back with a later rename",
       1,
       {1, 2},
       {favorites(true), favorites(false), rename(1), refresh, report(1), refresh},
       0,
       {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReviewFixture f(libraryImages(0, 4));
    f.select(row.focus, row.selected);
    for (const Step& step : row.steps) step(f);
    PathSet expected;
    for (int number : row.selectedAfter) expected.insert(pathOf(number));
    const std::optional<std::string> focusAfter =
        row.focusAfter ? std::optional(pathOf(*row.focusAfter)) : std::nullopt;
    EXPECT_EQ(f.store->results().selection().primaryPath(), focusAfter);
    EXPECT_EQ(f.store->results().selection().effectiveSelectedPaths(), expected);
  }
}

// Images 1 and 2 swap names in a scan's writes, refreshes read the library as it is then, and the
// scan reports the swap at its end: the focus stays on the image the person picked, never on a
// path another image took, whatever comes first; one set after a write, on the image that then
// stood at that path, stays there; a file changed in place keeps it.
TEST(RelocatedSelection, OnlyASelectionMadeBeforeTheScanMovedItsRecordFollowsIt) {
  const auto bytes = [](int number) { return "bytes of " + std::to_string(number); };
  std::vector<ImageRecord> library = libraryImages(0, 4);
  for (ImageRecord& record : library)
    record.contentSHA256 = bytes(static_cast<int>(&record - library.data()));
  const Step swap = [](ReviewFixture& f) {
    std::vector<ImageRecord> records = f.harness.service->records();
    for (ImageRecord& record : records) {
      if (record.file.path == imagePath(1)) {
        record.file.path = imagePath(2);
      } else if (record.file.path == imagePath(2)) {
        record.file.path = imagePath(1);
      }
    }
    f.harness.service->setRecords(std::move(records));
  };
  // Image 1's file is written anew in its place.
  const Step edit = [](ReviewFixture& f) {
    std::vector<ImageRecord> records = f.harness.service->records();
    for (ImageRecord& record : records) {
      if (record.file.path == imagePath(1)) record.contentSHA256 = "edited";
    }
    f.harness.service->setRecords(std::move(records));
  };
  const Step scan = [](ReviewFixture& f) { f.store->results().scanStarted(); };
  // The scan's end, with what it moved: the swap, or nothing.
  const auto reportSwap = [&](bool swapped) {
    return [&bytes, swapped](ReviewFixture& f) {
      std::vector<RecordRelocation> relocations;
      if (swapped)
        relocations = {{imagePath(1), imagePath(2), bytes(1)}, {imagePath(2), imagePath(1), bytes(2)}};
      f.store->results().followRelocatedRecords(relocations);
      f.store->results().scanEnded();
    };
  };
  const Step report = reportSwap(true);
  const Step reportNothing = reportSwap(false);
  const Step swapBack = [&](ReviewFixture& f) {
    swap(f);
    f.store->results().followRelocatedRecords(
        {{imagePath(2), imagePath(1), bytes(1)}, {imagePath(1), imagePath(2), bytes(2)}});
    f.store->results().scanEnded();
  };
  const auto focus = [](int number) { return [number](ReviewFixture& f) { f.select(number, {number}); }; };
  // What the focus shows at this step: the path of `number` and the bytes of `picture`, or nothing.
  const auto shows = [](std::optional<int> number, std::optional<std::string> picture) {
    return [number, picture](ReviewFixture& f) {
      const RecordRef shown = f.store->results().selectedRecord();
      EXPECT_EQ(f.store->results().selection().primaryPath(),
                number ? std::optional(pathOf(*number)) : std::nullopt);
      EXPECT_EQ(shown ? shown->contentSHA256 : std::nullopt, picture);
    };
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    int focusAfter;
  } rows[] = {
      {"set before the write", {focus(1), scan, swap, refresh, report, refresh}, 2},
      {"set after the write", {focus(3), scan, swap, refresh, focus(1), report, refresh}, 1},
      {"reported before the refresh: the loaded record moves with it",
       {focus(1), scan, swap, report, shows(2, bytes(1)), refresh},
       2},
      {"swapped back before any refresh: followed back",
       {focus(1), scan, swap, report, scan, swapBack, shows(1, bytes(1)), refresh},
       1},
      {"a refresh during the scan shows another image at the picked path: nothing focused until it tells",
       {focus(1), scan, swap, refresh, shows(std::nullopt, std::nullopt), report, refresh},
       2},
      {"changed in place during a scan: set aside until the scan tells it moved nothing",
       {focus(1), scan, edit, refresh, shows(std::nullopt, std::nullopt), reportNothing, shows(1, "edited")},
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReviewFixture f(library);
    for (const Step& step : row.steps) step(f);
    EXPECT_EQ(f.store->results().selection().primaryPath(), pathOf(row.focusAfter));
    EXPECT_EQ(f.store->results().selection().effectiveSelectedPaths(), PathSet{pathOf(row.focusAfter)});
  }
}

}  // namespace
}  // namespace lorvex
