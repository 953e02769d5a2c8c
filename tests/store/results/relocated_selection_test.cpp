// The selection through scans that move its images: it holds the images the person picked, so the
// focus and the selected records stay on them at their new paths, never on an image that takes a
// picked path, whatever order the scan's writes, the refreshes and the scan's report come in; and
// a selection that a later refresh or search dropped never comes back.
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
    f.store->results().followRelocatedRecords(
        {{testing::imageIDOfPath(imagePath(number)), renamedPath(number)}});
  };
}

// A refresh of the whole window, as during a scan and after it.
const Step refresh = [](ReviewFixture& f) { f.refresh(); };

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
    EXPECT_EQ(f.focusedPath(), focusAfter);
    EXPECT_EQ(f.selectedPaths(), expected);
    EXPECT_EQ(f.store->results().selection().effectiveSelectedImages().size(), expected.size());
  }
}

// Images 1 and 2 swap names in a scan's writes, or image 1 moves on and image 0 takes its path (a
// renumbering), or image 1 is written anew in its place; refreshes read the library as it is then,
// and the scan reports what moved at its end. The focus stays on the image the person picked, shown
// where it is, whatever comes first; one set after a write, on the image that then stood at that
// path, stays on that image.
TEST(RelocatedSelection, TheFocusStaysOnThePickedImageWhereverAScanMovesIt) {
  const auto bytes = [](int number) { return "bytes of " + std::to_string(number); };
  std::vector<ImageRecord> library = libraryImages(0, 4);
  for (ImageRecord& record : library)
    record.contentSHA256 = bytes(static_cast<int>(&record - library.data()));
  // The library's records as the scan wrote them: each path's new image.
  const auto write = [](std::vector<std::pair<std::string, std::string>> moves) {
    return [moves](ReviewFixture& f) {
      f.rewriteLibrary([&](std::vector<ImageRecord>& records) {
        std::vector<std::string> to(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
          to[i] = records[i].file.path;
          for (const auto& [from, path] : moves) {
            if (records[i].file.path == from) to[i] = path;
          }
        }
        for (std::size_t i = 0; i < records.size(); ++i) records[i].file.path = to[i];
      });
    };
  };
  const Step swap = write({{imagePath(1), imagePath(2)}, {imagePath(2), imagePath(1)}});
  const Step swapBack = swap;
  const Step renumber =
      write({{imagePath(1), imagePath(2)}, {imagePath(2), renamedPath(2)}, {imagePath(0), imagePath(1)}});
  // Image 1's file is written anew in its place.
  const Step edit = [](ReviewFixture& f) {
    f.rewriteLibrary([](std::vector<ImageRecord>& records) {
      testing::imageNumbered(records, 1).contentSHA256 = "edited";
    });
  };
  // The scan's report of what it moved, image by image: the loaded records take their new paths at
  // once.
  const auto reportOf = [&](std::vector<std::pair<int, std::string>> moves) {
    std::vector<RecordRelocation> relocations;
    for (const auto& [number, to] : moves)
      relocations.push_back({testing::imageIDOfPath(imagePath(number)), to});
    return [relocations](ReviewFixture& f) { f.store->results().followRelocatedRecords(relocations); };
  };
  const Step reportSwap = reportOf({{1, imagePath(2)}, {2, imagePath(1)}});
  const Step reportSwapBack = reportOf({{1, imagePath(1)}, {2, imagePath(2)}});
  const Step reportRenumber = reportOf({{1, imagePath(2)}, {2, renamedPath(2)}, {0, imagePath(1)}});
  const auto click = [](int number) { return [number](ReviewFixture& f) { f.click(imagePath(number)); }; };
  const std::string b1 = bytes(1), b2 = bytes(2);
  // What the focus shows at this step: the path of `number` and the bytes of `picture`, or nothing.
  const auto shows = [](std::optional<int> number, std::optional<std::string> picture) {
    return [number, picture](ReviewFixture& f) {
      const RecordRef shown = f.store->results().selectedRecord();
      EXPECT_EQ(f.focusedPath(), number ? std::optional(pathOf(*number)) : std::nullopt);
      EXPECT_EQ(shown ? shown->contentSHA256 : std::nullopt, picture);
    };
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    int focusAfter;
    std::string pictureAfter;
  } rows[] = {
      {"set before the write", {click(1), swap, refresh, reportSwap, refresh}, 2, b1},
      {"set after the write", {click(3), swap, refresh, click(1), reportSwap, refresh}, 1, b2},
      {"reported before the refresh", {click(1), swap, reportSwap, shows(2, b1), refresh}, 2, b1},
      {"swapped back", {click(1), swap, reportSwap, swapBack, reportSwapBack, shows(1, b1), refresh}, 1, b1},
      {"refreshed before the report", {click(1), swap, refresh, shows(2, b1), reportSwap, refresh}, 2, b1},
      {"renumbered", {click(1), renumber, refresh, shows(2, b1), reportRenumber, refresh}, 2, b1},
      {"changed in place: its new picture", {click(1), edit, refresh}, 1, "edited"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReviewFixture f(library);
    for (const Step& step : row.steps) step(f);
    EXPECT_EQ(f.focusedPath(), pathOf(row.focusAfter));
    EXPECT_EQ(f.selectedPaths(), PathSet{pathOf(row.focusAfter)});
    const RecordRef shown = f.store->results().selectedRecord();
    EXPECT_EQ(shown ? shown->contentSHA256 : std::nullopt, row.pictureAfter);
  }
}

}  // namespace
}  // namespace lorvex
