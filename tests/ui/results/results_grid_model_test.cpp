// The grid's list model over a real result window: its rows stay equal to the window's records
// through every kind of change the window reports (and the views see consistent begin/end pairs),
// and a selection change repaints only the rows whose membership changed.
#include "ui/results/results_grid_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "echo_localization.h"
#include "store/review_fixture.h"
#include "store/support/test_image_ids.h"
#include "ui/common/accessibility_identifiers.h"

namespace lorvex::ui {
namespace {

using lorvex::testing::imagePath;
using lorvex::testing::libraryImage;
using lorvex::testing::libraryImages;
using lorvex::testing::ReviewFixture;

std::vector<std::string> rowPaths(const ResultsGridModel& model) {
  std::vector<std::string> paths;
  for (int row = 0; row < model.rowCount(); ++row) {
    paths.push_back(model.index(row).data(ResultsGridModel::PathRole).toString().toStdString());
  }
  return paths;
}

std::vector<std::string> windowPaths(const ImageLibraryStore& store) {
  std::vector<std::string> paths;
  for (const RecordRef& record : store.results().resultWindow().records()) paths.push_back(record->file.path);
  return paths;
}

// Wraps each fixture record with makeRecordRef, keeping the input order, so a list of images can
// be handed to the window's replace and append calls.
std::vector<RecordRef> refs(const std::vector<ImageRecord>& records) {
  std::vector<RecordRef> result;
  for (const ImageRecord& record : records) result.push_back(makeRecordRef(record));
  return result;
}

// A named case: change runs against a fresh 40-image fixture, and name labels any failure through
// SCOPED_TRACE.
struct WindowChange {
  std::string name;
  std::function<void(ReviewFixture&)> change;
};

TEST(ResultsGridModel, RowsFollowEveryChangeOfTheWindow) {
  const WindowChange changes[] = {
      {"replace",
       [](auto& f) {
         f.store->results().resultWindow().replaceRecords(refs(libraryImages(5, 7)), false, 0);
       }},
      {"append a page",
       [](auto& f) {
         auto& window = f.store->results().resultWindow();
         // The page carries the window's current load ticket rather than a fixed number.
         window.appendPage(refs(libraryImages(40, 5)), true, window.currentLoadTicket());
       }},
      {"remove two ranges",
       [](auto& f) {
         // Paths 1 and 2 are neighbours and 7 stands apart, so this single removal leaves the
         // window in two separate ranges.
         f.store->results().resultWindow().removeRecords(
             lorvex::testing::imagesOfPaths({imagePath(1), imagePath(2), imagePath(7)}), 1);
       }},
      {"remove many scattered records",
       [](auto& f) {
         PathSet paths;
         // The even numbers 0 to 38 give 20 records, each with a kept record on either side, so no
         // two removed rows are adjacent.
         for (int number = 0; number < 40; number += 2) paths.insert(imagePath(number));
         f.store->results().resultWindow().removeRecords(lorvex::testing::imagesOfPaths(paths), 0);
       }},
      {"mark delete candidates (they leave)",
       [](auto& f) {
         f.store->review().setDeleteCandidate(f.loaded({3, 4}), true);
       }},
      {"mark favourites (in place)",
       [](auto& f) {
         f.store->review().setFavorite(f.loaded({3, 4}), true);
       }},
      {"a record comes back at its place",
       [](auto& f) {
         f.store->results().resultWindow().removeRecords(lorvex::testing::imagesOfPaths({imagePath(6)}), 0);
         // Reinserts image 6 at position 6 with a predicate that accepts every flag combination,
         // so the model must follow an insertion in the middle of the window.
         f.store->results().resultWindow().applyRecordUpdate(makeRecordRef(libraryImage(6)), 6,
                                                             [](bool, bool, bool) { return true; });
       }},
  };
  for (const WindowChange& c : changes) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fixture and model, so no case sees another's changes.
    ReviewFixture f(libraryImages(0, 40));
    ResultsGridModel model(f.store->results(), testing::echoLocalization());
    // The fatal tester checks the model's signals and begin/end pairs while the change runs and
    // stops the test at the first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    c.change(f);
    // Changes that arrive through the event loop must reach the model before the rows are
    // compared.
    f.harness.drainEvents();
    EXPECT_EQ(rowPaths(model), windowPaths(*f.store));
    for (int row = 0; row < model.rowCount(); ++row) {
      // Besides equal paths, row i must hold the very RecordRef that the window holds at i.
      EXPECT_EQ(model.recordAt(row),
                f.store->results().resultWindow().records()[static_cast<std::size_t>(row)]);
    }
  }
}

// Freeing a record frees its whole metadata: the records only the model's copy still holds (a
// reload that found the same records keeps the window's fresh copies) go to a pool thread when
// the window is reset, not on the GUI thread.
TEST(ResultsGridModel, RecordsOnlyItsCopyHeldAreFreedOffTheGuiThread) {
  struct Case {
    const char* name;
    // When true, the window first takes new refs for the same eight images, so the model's older
    // copies are the only ones left holding them.
    bool reloadFoundTheSameFirst;
  };
  const Case cases[] = {{"new records replace the window's", false},
                        {"a reload found the same records, then new ones came", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewFixture f(libraryImages(0, 8));
    ResultsGridModel model(f.store->results(), testing::echoLocalization());
    SearchResultWindow& window = f.store->results().resultWindow();
    if (c.reloadFoundTheSameFirst) window.replaceRecords(refs(libraryImages(0, 8)), false, 0);
    QThreadPool& pool = f.store->results().context().utilityPool();
    // Pool work queued during setup finishes here, so nothing already queued frees records during
    // the check below.
    pool.waitForDone();
    // Weak pointers watch the model's records without keeping them alive, so expired() shows when
    // the last owner let go.
    std::vector<std::weak_ptr<const ImageRecord>> held(model.records().begin(), model.records().end());

    // Every pool thread waits, so a record freed before they go on was freed on this thread.
    QSemaphore started;
    QSemaphore go;
    const int threads = pool.maxThreadCount();
    // Each task signals started and then blocks on go, which leaves every pool thread occupied.
    for (int i = 0; i < threads; ++i) {
      pool.start([&] {
        started.release();
        go.acquire();
      });
    }
    // Waits until all the tasks are blocked, so any record freed from here on cannot have been
    // freed on a pool thread yet.
    started.acquire(threads);
    window.replaceRecords(refs(libraryImages(20, 3)), false, 0);
    EXPECT_EQ(rowPaths(model), windowPaths(*f.store));
    // With the pool blocked, none has expired: replaceRecords did not free the model's copies on
    // this thread.
    for (const auto& record : held) EXPECT_FALSE(record.expired());
    go.release(threads);
    pool.waitForDone();
    // Once released, the pool runs the queued free, and every held record is gone.
    for (const auto& record : held) EXPECT_TRUE(record.expired());
  }
}

TEST(ResultsGridModel, RolesGiveTheTileItsValues) {
  ReviewFixture f({libraryImage(0, true, false), libraryImage(1)});
  ResultsGridModel model(f.store->results(), testing::echoLocalization());
  f.select(0, {0});
  const QModelIndex first = model.index(0);
  EXPECT_EQ(first.data(Qt::DisplayRole).toString(), "img-00000.png");
  EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "img-00000.png");
  // The echoed keys show how the description nests: selected is paired with favourite, then with
  // not a delete candidate.
  EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString().toStdString(),
            "common.accessibilityPair(common.accessibilityPair(result.tile.accessibility.selected,"
            "result.tile.accessibility.favorite),result.tile.accessibility.notDeleteCandidate)");
  EXPECT_TRUE(first.data(ResultsGridModel::SelectedRole).toBool());
  EXPECT_FALSE(model.index(1).data(ResultsGridModel::SelectedRole).toBool());
  EXPECT_EQ(first.data(ResultsGridModel::IdentifierRole).toString().toStdString(),
            resultTileAccessibilityIdentifier(imagePath(0)));
}

struct SelectionCase {
  std::string name;
  std::function<void(ReviewFixture&)> change;
  // Sorted, duplicate-free ranges; an empty list means the change must emit no dataChanged at all.
  std::vector<std::pair<int, int>> repainted;  // row ranges told to the views
};

TEST(ResultsGridModel, ASelectionChangeRepaintsOnlyTheRowsItChanged) {
  const SelectionCase cases[] = {
      {"focus moves",
       [](auto& f) { f.store->results().moveFocusInGrid(ResultsModel::GridMoveDirection::right, 3); },
       {{5, 6}}},
      {"range grows",
       [](auto& f) { f.store->results().extendSelectionInGrid(ResultsModel::GridMoveDirection::down, 3); },
       {{6, 8}}},
      {"the same selection again",
       [](auto& f) {
         // Selecting the image that is already selected changes no membership, so nothing
         // repaints.
         f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(5)));
       },
       {}},
      {"cleared", [](auto& f) { f.store->results().selection().selectSingle(std::nullopt); }, {{5, 5}}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewFixture f(libraryImages(0, 40));
    f.select(5, {5});
    // The model is built after the starting selection, so only the change under test reaches the
    // slot below.
    ResultsGridModel model(f.store->results(), testing::echoLocalization());
    std::vector<std::pair<int, int>> repainted;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                       repainted.emplace_back(top.row(), bottom.row());
                     });
    c.change(f);
    // Each change is reported once per signal of the selection; merge what reached the views.
    std::sort(repainted.begin(), repainted.end());
    repainted.erase(std::unique(repainted.begin(), repainted.end()), repainted.end());
    EXPECT_EQ(repainted, c.repainted);
    for (int row = 0; row < model.rowCount(); ++row) {
      // Each row's isSelected must match whether its path is in the store's effective selection.
      EXPECT_EQ(model.isSelected(row),
                lorvex::testing::pathsOfImages(f.store->results().selection().effectiveSelectedImages())
                        .count(imagePath(row)) == 1)
          << "row " << row;
    }
  }
}

TEST(ResultsGridModel, ALargeSelectionIsReadFromTheStoreAndRepaintsOnce) {
  // A hundred images past kLargeSelection, so selecting all crosses the large-selection threshold.
  const int count = static_cast<int>(ResultsGridModel::kLargeSelection) + 100;
  ReviewFixture f(libraryImages(0, count));
  ResultsGridModel model(f.store->results(), testing::echoLocalization());
  int repaints = 0;
  const auto connection = QObject::connect(&model, &QAbstractItemModel::dataChanged,
                                           [&](const QModelIndex& top, const QModelIndex& bottom) {
                                             // Every repaint of the large selection must cover
                                             // rows 0 to count-1 in a single range.
                                             EXPECT_EQ(top.row(), 0);
                                             EXPECT_EQ(bottom.row(), count - 1);
                                             ++repaints;
                                           });
  f.store->results().selectAllResults();
  EXPECT_GE(repaints, 1);
  EXPECT_TRUE(model.isSelected(0));
  EXPECT_TRUE(model.isSelected(count - 1));
  // Disconnected before returning to small selections, whose repaints cover only a few rows.
  QObject::disconnect(connection);
  f.store->results().selection().selectSingle(
      lorvex::testing::imageOfPath(imagePath(3)));  // back to a small one: copied again
  // Going from 3 to 4 shows that the small selection's copy keeps following later changes.
  EXPECT_TRUE(model.isSelected(3));
  EXPECT_FALSE(model.isSelected(4));
  f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(4)));
  EXPECT_FALSE(model.isSelected(3));
  EXPECT_TRUE(model.isSelected(4));
}

}  // namespace
}  // namespace lorvex::ui
