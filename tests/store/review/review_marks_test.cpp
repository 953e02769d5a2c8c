// Review marks on loaded records: what each operation writes, in one call, all or nothing; the
// window updated in place under the review filters; the gates of each entry point; a failure that
// changes nothing; and the loads in flight stopped and asked for again around the change.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "store/library/library_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/review_fixture.h"
#include "store/support/test_image_ids.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using testing::imagePath;
using testing::libraryImage;
using testing::ReviewFixture;

using Operation = std::function<void(ImageLibraryStore&, const std::vector<RecordRef>&)>;

// Images 0 to 3 carry every pair of marks; image 1 has a note.
std::vector<ImageRecord> everyMarkPair() {
  // Read by the cases below as (number, favorite, deleteCandidate): image 0 has no mark, image 1
  // is only a favorite, image 2 is only a delete candidate, and image 3 has both.
  std::vector<ImageRecord> images = {libraryImage(0, false, false), libraryImage(1, true, false),
                                     libraryImage(2, false, true), libraryImage(3, true, true)};
  // The note lets the cases check that writing marks leaves a record's other review fields as they
  // were.
  images[1].reviewState.notes = "kept";
  return images;
}

// Each case acts on images 0 to 3 and checks the one batched write, the library's marks and the
// records the window keeps. In "set favorite", images 1 and 3 are already favorites, so only 0 and
// 2 are written. Image 2 is a delete candidate, so once written it leaves the window. Image 3 is a
// candidate that was not written, so it stays, which gives 0, 1, 3.
TEST(ImageLibraryStoreReviewUpdates, EachOperationWritesTheChangedRecordsOnceAndUpdatesTheWindowInPlace) {
  struct Case {
    std::string name;
    Operation operation;
    // The marks (favorite, deleteCandidate) of images 0 to 3 in the library afterwards.
    std::vector<std::pair<bool, bool>> marksAfter;
    // These are the paths of the records that changed, in window order rather than the order they
    // were given.
    std::vector<std::string> written;
    std::vector<int> windowAfter;  // normal results: a delete candidate that was written leaves
  };
  const std::vector<Case> cases = {
      {"mark delete candidates: the marked ones skipped",
       [](ImageLibraryStore& s, const auto& r) { s.review().markDeleteCandidates(r); },
       {{false, true}, {true, true}, {false, true}, {true, true}},
       {imagePath(0), imagePath(1)},
       {2, 3}},
      {"set favorite: the favorites skipped",
       [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, true); },
       {{true, false}, {true, false}, {true, true}, {true, true}},
       {imagePath(0), imagePath(2)},
       {0, 1, 3}},
      {"clear favorite",
       [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, false); },
       {{false, false}, {false, false}, {false, true}, {false, true}},
       {imagePath(1), imagePath(3)},
       {0, 1, 2}},
      {"toggle favorite flips each",
       [](ImageLibraryStore& s, const auto& r) { s.review().toggleFavorite(r); },
       {{true, false}, {false, false}, {true, true}, {false, true}},
       {imagePath(0), imagePath(1), imagePath(2), imagePath(3)},
       {0, 1}},
      {"clear delete candidate",
       [](ImageLibraryStore& s, const auto& r) { s.review().setDeleteCandidate(r, false); },
       {{false, false}, {true, false}, {false, false}, {true, false}},
       {imagePath(2), imagePath(3)},
       {0, 1, 2, 3}},
      {"set delete candidate",
       [](ImageLibraryStore& s, const auto& r) { s.review().setDeleteCandidate(r, true); },
       {{false, true}, {true, true}, {false, true}, {true, true}},
       {imagePath(0), imagePath(1)},
       {2, 3}},
      {"toggle delete candidate flips each",
       [](ImageLibraryStore& s, const auto& r) { s.review().toggleDeleteCandidate(r); },
       {{false, true}, {true, true}, {false, false}, {true, false}},
       {imagePath(0), imagePath(1), imagePath(2), imagePath(3)},
       {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh fixture, so marks written by one case never carry into the
    // next.
    ReviewFixture f(everyMarkPair());
    // An error is already on the line so that the last check can show that a successful write
    // clears it.
    f.store->context().setErrorMessage("an earlier failure");
    // Given in reverse: the writes still come in window order.
    c.operation(*f.store, f.loaded({3, 2, 1, 0}));
    f.harness.drainEvents();
    // All changed records go out in a single updateReviewStates call, and the per-record
    // updateReviewState call stays unused.
    const auto calls = f.harness.service->calls("updateReviewStates");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].paths, c.written);
    EXPECT_EQ(f.callCount("updateReviewState"), 0u);
    // Marks are checked image by image against what the service holds, not against the window.
    for (int number = 0; number < 4; ++number) {
      const ReviewState state = f.libraryState(number);
      EXPECT_EQ(std::make_pair(state.favorite, state.deleteCandidate),
                c.marksAfter[static_cast<std::size_t>(number)])
          << "image " << number;
    }
    EXPECT_EQ(f.libraryState(1).notes, std::optional<std::string>("kept"));
    EXPECT_EQ(f.windowNumbers(), c.windowAfter);
    // A loaded record shows what the library now holds.
    for (int number : c.windowAfter) EXPECT_EQ(f.loaded({number})[0]->reviewState, f.libraryState(number));
    // The earlier failure is gone once the write has succeeded.
    EXPECT_EQ(f.store->context().errorMessage(), std::nullopt);
  }
}

// Records that are not in the window, or whose marks already match, produce no write. When nothing
// is left to write, no call is made at all and the error line stays as it was.
TEST(ImageLibraryStoreReviewUpdates, RecordsNotLoadedOrNotChangedWriteNothing) {
  struct Case {
    std::string name;
    std::vector<int> given;  // image numbers; 7 and 8 are in the library but not loaded
    Operation operation;
    std::vector<std::string> written;  // empty: no call at all
  };
  const std::vector<Case> cases = {
      {"all already favorites",
       {1, 3},
       [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, true); },
       {}},
      {"all already marked",
       {2, 3},
       [](ImageLibraryStore& s, const auto& r) { s.review().markDeleteCandidates(r); },
       {}},
      {"none given", {}, [](ImageLibraryStore& s, const auto& r) { s.review().toggleFavorite(r); }, {}},
      {"none loaded", {7, 8}, [](ImageLibraryStore& s, const auto& r) { s.review().toggleFavorite(r); }, {}},
      {"the loaded ones only",
       {7, 0, 8},
       [](ImageLibraryStore& s, const auto& r) { s.review().toggleFavorite(r); },
       {imagePath(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto library = everyMarkPair();
    library.push_back(libraryImage(7));
    library.push_back(libraryImage(8));
    // Images 7 and 8 are in the library, but only images 0 to 3 are loaded into the window.
    ReviewFixture f(library, {0, 1, 2, 3});
    f.store->context().setErrorMessage("an earlier failure");
    std::vector<RecordRef> given;
    // These are new RecordRefs built from image numbers, not the window's own, so only those the
    // store matches to a loaded record are acted on. In "the loaded ones only", 7 and 8 drop out
    // and image 0 alone is written.
    for (int number : c.given) given.push_back(makeRecordRef(libraryImage(number)));
    c.operation(*f.store, given);
    f.harness.drainEvents();
    const auto calls = f.harness.service->calls("updateReviewStates");
    // A call that writes nothing leaves the error line alone, unlike a write that succeeds.
    if (c.written.empty()) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(f.store->context().errorMessage(), std::optional<std::string>("an earlier failure"));
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].paths, c.written);
    }
    // The unloaded images keep the default review state in every case.
    EXPECT_EQ(f.libraryState(7), ReviewState{});
    EXPECT_EQ(f.libraryState(8), ReviewState{});
  }
}

// The window holds the same record twice, and the operation is also given it twice.
TEST(ImageLibraryStoreReviewUpdates, APathLoadedTwiceIsWrittenAndRecordedForUndoOnce) {
  ReviewFixture f(testing::libraryImages(0, 2));
  const RecordRef image0 = makeRecordRef(libraryImage(0));
  // The same RecordRef sits at positions 0 and 2 of the window, with image 1 between them.
  f.store->results().resultWindow().replaceRecords({image0, makeRecordRef(libraryImage(1)), image0}, false,
                                                   0);
  // The path is written once and the undo entry holds one record, however many times the record
  // appears.
  f.store->review().markDeleteCandidates({image0, image0});
  f.harness.drainEvents();
  const auto calls = f.harness.service->calls("updateReviewStates");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].paths, std::vector<std::string>{imagePath(0)});
  ASSERT_EQ(f.store->review().deleteCandidateUndoStack().size(), 1u);
  EXPECT_EQ(f.store->review().deleteCandidateUndoStack()[0].records.size(), 1u);
  // Both copies of image 0 leave the window, so only image 1 remains.
  EXPECT_EQ(f.windowNumbers(), std::vector<int>{1});
}

// Three entry points are tried under each setup. The two focused-record entries are blocked by
// more states than the context-menu toggle is.
TEST(ImageLibraryStoreReviewUpdates, EachEntryPointIsGatedAsItsCallerIs) {
  enum Entry { focusedFavorite, focusedDeleteCandidate, contextMenuToggle, entryCount };
  struct Case {
    std::string name;
    std::function<void(ReviewFixture&)> setUp;
    // Indexed by Entry, each flag says whether that entry point writes image 2 under this setup.
    std::array<bool, entryCount> changes;
  };
  const std::vector<Case> cases = {
      {"nothing in the way", [](ReviewFixture&) {}, {true, true, true}},
      {"a page loading",
       [](ReviewFixture& f) { ResultsModelTestAccess::setIsLoadingNextPage(f.store->results(), true); },
       {false, false, false}},
      {"the slideshow showing two",
       [](ReviewFixture& f) {
         // With two images shown in the slideshow every entry is blocked; with one shown, in the
         // next row, nothing is.
         f.store->presentation().setSlideshowVisibleCount(2);
         f.store->presentation().setIsSlideshowPresented(true);
       },
       {false, false, false}},
      {"the slideshow showing one",
       [](ReviewFixture& f) {
         f.store->presentation().setSlideshowVisibleCount(1);
         f.store->presentation().setIsSlideshowPresented(true);
       },
       {true, true, true}},
      {"a move to the Trash running",
       [](ReviewFixture& f) { TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store->trash(), true); },
       {false, false, true}},
      {"the tag popover open",
       [](ReviewFixture& f) { f.store->presentation().setIsTagAdditionPopoverPresented(true); },
       {false, false, true}},
      {"the model popover open",
       [](ReviewFixture& f) { f.store->presentation().setIsModelSelectionPopoverPresented(true); },
       {false, false, true}},
      {"the focus not loaded",
       [](ReviewFixture& f) {
         // The focus moves to image 9, outside the loaded images 0 to 4. The focused-record
         // entries then find nothing, while the context-menu toggle still acts on loaded image 2.
         f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(9)));
       },
       {false, false, true}},
  };
  for (const Case& c : cases) {
    for (int entry = 0; entry < entryCount; ++entry) {
      SCOPED_TRACE(c.name + ", entry " + std::to_string(entry));
      ReviewFixture f(testing::libraryImages(0, 5));
      // Image 2 is the focus that both focused-record entries act on.
      f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(2)));
      c.setUp(f);
      // canApplyReviewUpdate follows the context-menu column. It stays true under a Trash move, an
      // open popover or an unloaded focus, which block only the focused-record entries.
      ASSERT_EQ(f.store->review().canApplyReviewUpdate(), c.changes[contextMenuToggle]);
      switch (entry) {
        case focusedFavorite:
          f.store->review().toggleFocusedRecordFavorite();
          f.harness.drainEvents();
          break;
        case focusedDeleteCandidate:
          f.store->review().toggleFocusedRecordDeleteCandidate();
          f.harness.drainEvents();
          break;
        // Only contextMenuToggle reaches this branch, since the loop stops before entryCount.
        default:
          f.store->review().toggleFavorite(f.loaded({2}));
          f.harness.drainEvents();
      }
      EXPECT_EQ(f.callCount("updateReviewStates"), c.changes[static_cast<std::size_t>(entry)] ? 1u : 0u);
      // A write that took place leaves image 2's review state different from the default.
      EXPECT_EQ(f.libraryState(2) != ReviewState{}, c.changes[static_cast<std::size_t>(entry)]);
    }
  }
}

// D on the focused image, alone or among every image selected (Ctrl+A), hides it: the focus goes to
// its neighbour in place, and what else was selected stays selected.
TEST(ImageLibraryStoreReviewUpdates, MarkingTheFocusedRecordMovesTheSelectionAsTheWindowDecides) {
  // selectedAfter is the selection once image 2 has left; in both rows image 3 takes the focus.
  const struct {
    const char* name;
    std::vector<int> selected;
    std::vector<int> selectedAfter;
  } rows[] = {
      {"the focused image alone", {2}, {3}},
      {"every image selected", {0, 1, 2, 3, 4}, {0, 1, 3, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReviewFixture f(testing::libraryImages(0, 5));
    f.select(2, row.selected);
    // Image 2 is not a delete candidate, so the toggle marks it and it leaves the normal results.
    f.store->review().toggleFocusedRecordDeleteCandidate();
    f.harness.drainEvents();
    EXPECT_EQ(f.windowNumbers(), (std::vector<int>{0, 1, 3, 4}));
    // The focus goes to image 3, the record that followed image 2 in the window.
    EXPECT_EQ(f.focusedPath(), imagePath(3));
    PathSet selected;
    for (const int number : row.selectedAfter) selected.insert(imagePath(number));
    EXPECT_EQ(f.selectedPaths(), selected);
    EXPECT_TRUE(f.libraryState(2).deleteCandidate);
  }
}

// A refused write leaves the library, the window and the undo stack as they were, and puts the
// library's text, which names the refused path, on the error line. Only the delete-candidate case
// dismisses the banner left by the earlier mark.
TEST(ImageLibraryStoreReviewUpdates, AFailedWriteChangesNothingAndShowsItsText) {
  struct Case {
    std::string name;
    Operation operation;
    bool dismissesBanner;
  };
  const std::vector<Case> cases = {
      {"delete candidates", [](ImageLibraryStore& s, const auto& r) { s.review().markDeleteCandidates(r); },
       true},
      {"favorites", [](ImageLibraryStore& s, const auto& r) { s.review().setFavorite(r, true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Images 10 to 15 are loaded. Image 15 is marked first, and images 10 to 14 go to the write
    // that fails.
    ReviewFixture f(testing::libraryImages(10, 6));
    // A banner and an undo action from an earlier marking.
    f.store->review().markDeleteCandidates(f.loaded({15}));
    f.harness.drainEvents();
    // The library refuses the next write, naming the third of its five images.
    f.failCall("updateReviewStates", "record not found: " + imagePath(12));
    ASSERT_TRUE(f.store->review().deleteCandidateFeedback().has_value());
    // These snapshots are taken before the failing write so they can be compared with the state
    // afterwards.
    const auto stack = f.store->review().deleteCandidateUndoStack();
    const auto window = f.store->results().resultWindow().records();

    c.operation(*f.store, f.loaded({10, 11, 12, 13, 14}));
    f.harness.drainEvents();
    // Image 12 is the one the library names, and the images before and after it were not written
    // either: the write is all or nothing.
    for (int number : {10, 11, 13, 14}) EXPECT_EQ(f.libraryState(number), ReviewState{}) << number;
    // The window keeps every record, including those that a successful delete-candidate write
    // would have removed.
    EXPECT_TRUE(sameRecords(f.store->results().resultWindow().records(), window));
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack(), stack);
    // A failed delete-candidate write removes the banner from the earlier mark, while a failed
    // favorite write keeps it.
    EXPECT_EQ(f.store->review().deleteCandidateFeedback().has_value(), !c.dismissesBanner);
    ASSERT_TRUE(f.store->context().errorMessage().has_value());
    EXPECT_NE(f.store->context().errorMessage()->find(imagePath(12)), std::string::npos)
        << *f.store->context().errorMessage();
  }
}

// A search still in flight when a mark is written is dropped and sent again with the same query,
// so the window is built from the library as it stands after the mark.
TEST(ImageLibraryStoreReviewUpdates, AMarkStopsAFirstPageOrRefreshInFlightAndAsksForItAgain) {
  struct Case {
    std::string name;
    bool postSyncRefresh;  // else a first-page search of 120 without scroll reset
  };
  for (const Case& c : std::vector<Case>{{"first page", false}, {"post-sync refresh", true}}) {
    SCOPED_TRACE(c.name);
    testing::StoreHarness harness;
    auto store = harness.makeStore();
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {testing::kLibraryRoot});
    harness.service->setRecords(testing::libraryImages(0, 300));
    ImageLibraryStore* self = store.get();
    // The first flow's search is answered before searches are held, so the window already has a
    // record to mark.
    testing::startFlow(
        *store, [self](std::stop_token stop) { return self->results().refreshResults(30, false, stop); });
    harness.drainEvents();
    // Holding searches keeps the second flow's search unanswered while the mark is written.
    harness.service->hold("searchImages");
    if (c.postSyncRefresh) {
      testing::startFlow(*store, [self](std::stop_token stop) {
        return self->results().refreshResultWindowAfterSync(stop);
      });
    } else {
      testing::startFlow(
          *store, [self](std::stop_token stop) { return self->results().refreshResults(120, false, stop); });
    }
    ASSERT_TRUE(harness.service->waitForHeld("searchImages", 1));
    const testing::ServiceCall stale = harness.service->heldCalls("searchImages")[0];

    const auto first = store->results().resultWindow().records()[0];
    store->review().markDeleteCandidates({first});
    harness.drainEvents();
    // The stale call is answered with images numbered from 5000, which are not among the expected
    // paths, so a window built from that answer would fail the last check.
    harness.service->releaseWith(stale.id, testing::libraryImages(5000, 600));
    harness.drainEvents();
    const auto again = harness.service->heldCalls("searchImages");
    // Exactly one search is sent again after the mark, and it carries the dropped call's query.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].query, stale.query);
    // Later searches are answered at once and any still held are released, so both flows can
    // finish.
    harness.service->answerImmediately("searchImages");
    harness.service->releaseAll();
    harness.drainEvents();
    // The fresh answer: image 0 is a candidate now and stays out.
    const int shown = c.postSyncRefresh ? 299 : 120;
    EXPECT_EQ(testing::pathsOf(store->results().resultWindow().records()), testing::imagePaths(1, shown));
  }
}

// D pressed on image 1 while a scan writes the library under it: each order of the press, the
// scan's writes, a refresh, the scan's report and the write's return. The mark lands on the image
// pressed wherever the scan put it, or on nothing, said, when no record stands for it any more or
// it holds other bytes than it showed; never on the image that took its path.
TEST(ImageLibraryStoreReviewUpdates, DMarksTheImagePressedWhateverAScanWritesMeanwhile) {
  using Step = std::function<void(ReviewFixture&)>;
  // Each image gets distinct content bytes, so a different file under a path, or a rewrite in
  // place, can be told apart from the image that was pressed.
  const auto bytes = [](int number) { return "bytes of " + std::to_string(number); };
  // Image 9 is new: another file under a name the library held.
  const auto newImage = [&](const std::string& path) {
    // Image 9 is not among images 0 to 4; its record takes a path the library held and has bytes
    // of its own.
    ImageRecord record = libraryImage(9);
    record.file.path = path;
    record.contentSHA256 = bytes(9);
    return record;
  };
  // This builds a Step that changes the service's records directly, as a scan writing the library
  // would.
  const auto write = [](std::function<void(std::vector<ImageRecord>&)> change) -> Step {
    return [change](ReviewFixture& f) { f.rewriteLibrary(change); };
  };
  const auto at = testing::imageNumbered;
  // Images 1 and 2 move one name on, and image 0 takes image 1's.
  const Step renumber = write([&](std::vector<ImageRecord>& records) {
    // Afterwards imagePath(1) holds image 0 and image 1 sits at imagePath(2), so a mark that
    // followed the path would land on image 0.
    at(records, 2).file.path = testing::renamedPath(2);
    at(records, 1).file.path = imagePath(2);
    at(records, 0).file.path = imagePath(1);
  });
  // This passes the same moves to the results, keyed by image ID, as a scan's report would.
  const Step reportRenumber = [&](ReviewFixture& f) {
    const auto image = [](int number) { return testing::imageIDOfPath(imagePath(number)); };
    f.store->results().followRelocatedRecords(
        {{image(2), testing::renamedPath(2)}, {image(1), imagePath(2)}, {image(0), imagePath(1)}});
  };
  const Step replaced = write([&](std::vector<ImageRecord>& records) {
    // Image 1's record is removed and image 9 takes its path, so no record stands for the pressed
    // image any more.
    std::erase_if(records, [](const ImageRecord& record) { return record.file.path == imagePath(1); });
    records.push_back(newImage(imagePath(1)));
  });
  // Image 1 keeps its ID and path, but its bytes change, so it no longer holds what it showed.
  const Step edited =
      write([&](std::vector<ImageRecord>& records) { at(records, 1).contentSHA256 = "edited"; });
  const Step refresh = [](ReviewFixture& f) { f.refresh(); };
  // The write is held so that the later steps run between the press and its return. Waiting for
  // the held call makes sure the press sent it first.
  const Step press = [](ReviewFixture& f) {
    f.harness.service->hold("updateReviewStates");
    f.store->review().toggleFocusedRecordDeleteCandidate();
    ASSERT_TRUE(f.harness.service->waitForHeld("updateReviewStates"));
  };
  // Like press, but it marks every selected record, which in the last row are images 1 and 3.
  const Step pressOnSelection = [](ReviewFixture& f) {
    f.harness.service->hold("updateReviewStates");
    f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
    ASSERT_TRUE(f.harness.service->waitForHeld("updateReviewStates"));
  };
  // Releasing the held write and draining events lets its return reach the store.
  const Step written = [](ReviewFixture& f) {
    f.harness.service->releaseAll();
    ASSERT_TRUE(f.harness.drainEvents());
  };
  constexpr ErrorNoticeKind gone = ErrorNoticeKind::reviewImageGone;
  constexpr ErrorNoticeKind changed = ErrorNoticeKind::reviewImageChanged;
  const struct {
    const char* name;
    std::vector<int> selected;  // image 1 focused among them
    std::vector<Step> steps;
    std::vector<int> markedAfter;  // images the library holds as delete candidates
    std::optional<ErrorNoticeKind> said = std::nullopt;
  } rows[] = {
      {"renumbered after the press", {1}, {press, renumber, written}, {1}},
      {"renumbered and reported after the press", {1}, {press, renumber, reportRenumber, written}, {1}},
      {"renumbered and shown before the press", {1}, {renumber, refresh, press, written}, {1}},
      {"another image under its name after the press", {1}, {press, replaced, written}, {}, gone},
      {"written anew in place after the press", {1}, {press, edited, written}, {}, changed},
      {"two selected, one replaced", {1, 3}, {pressOnSelection, replaced, written}, {3}, gone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ImageRecord> library = testing::libraryImages(0, 5);
    // The index in the vector is the image number, because the library holds images 0 to 4 in
    // order.
    for (ImageRecord& record : library)
      record.contentSHA256 = bytes(static_cast<int>(&record - library.data()));
    ReviewFixture f(library);
    f.select(1, row.selected);
    for (const Step& step : row.steps) step(f);
    // Library delete candidates are mapped back to image numbers by image ID, with 9 standing for
    // any ID outside the original five, which is the new image.
    std::vector<int> marked;
    for (const ImageRecord& record : f.harness.service->records()) {
      if (!record.reviewState.deleteCandidate) continue;
      const auto number = std::find_if(library.begin(), library.end(), [&](const ImageRecord& image) {
        return image.imageID == record.imageID;
      });
      marked.push_back(number != library.end() ? static_cast<int>(number - library.begin()) : 9);
    }
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, row.markedAfter);
    // The window shows each image as the library holds it: a marked one has left the results.
    for (const RecordRef& record : f.store->results().resultWindow().records()) {
      for (const ImageRecord& held : f.harness.service->records()) {
        if (held.imageID != record->imageID) continue;
        EXPECT_FALSE(held.reviewState.deleteCandidate) << record->file.path;
      }
    }
    // The kind of notice on the error line, or none, must match the row: gone when no record
    // stands for the image, changed when its bytes differ.
    EXPECT_EQ(f.store->context().errorNotice().has_value()
                  ? std::optional(f.store->context().errorNotice()->kind)
                  : std::nullopt,
              row.said);
    // The banner and the undo count what was written.
    const std::size_t written = row.markedAfter.size();
    EXPECT_EQ(f.store->review().deleteCandidateFeedback().has_value()
                  ? f.store->review().deleteCandidateFeedback()->affectedCount
                  : 0,
              static_cast<int>(written));
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack().empty()
                  ? 0u
                  : f.store->review().deleteCandidateUndoStack().back().records.size(),
              written);
  }
}

}  // namespace
}  // namespace lorvex
