// Moving delete candidates to the Trash: every guard refuses without a trace, the library's
// outcome (all moved, some failed, none, a refusal) is folded back into the results, the review,
// its selection, the undo history and the sidebar; a second confirmation while a move runs is
// refused; a search stopped by the move is started again.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "services/image_library_service_error.h"
#include "store/filters/filters_model_test_access.h"
#include "store/library/background_library_sync_test_access.h"
#include "store/library/library_model_test_access.h"
#include "store/review/review_model_test_access.h"
#include "store/search_flows.h"
#include "store/store_records.h"
#include "store/support/store_harness.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using testing::imagePath;
using testing::libraryFailure;
using testing::libraryImage;
using testing::pathsOf;
using testing::StartedFlow;
using testing::startFlow;
using testing::startValueFlow;

// Maps each number through imagePath in the given order, keeping repeats, so expected path lists
// read as image numbers: paths({5, 7}) is imagePath(5) then imagePath(7).
std::vector<std::string> paths(const std::vector<int>& numbers) {
  std::vector<std::string> result;
  for (int number : numbers) result.push_back(imagePath(number));
  return result;
}
// The same paths gathered into a PathSet, used wherever a selection is compared, since a selection
// is checked as a set rather than as an ordered list.
PathSet pathSet(const std::vector<int>& numbers) {
  const auto list = paths(numbers);
  return PathSet(list.begin(), list.end());
}

// Images 0 … imageCount - 1 under /lib, `candidates` of them marked; the results show the
// candidates (or the others), the review is open on the candidates, one undo action is kept.
struct TrashFixture {
  // The steps run in a fixed order: records before the results refresh, the refresh before the
  // review is presented, and a drain so both flows finish before the undo history is seeded. Tests
  // then start from a settled store with one undo action, whose depth shows whether a move cleared
  // it (0) or left it alone (1).
  explicit TrashFixture(const std::vector<int>& candidates, int imageCount = 10,
                        bool resultsShowCandidates = true)
      : store(harness.makeStore()) {
    std::vector<ImageRecord> images;
    for (int number = 0; number < imageCount; ++number) {
      // An image is marked exactly when its number appears in `candidates`, so TrashFixture({2, 3,
      // 5}) marks three of the ten images and leaves 0, 1, 4, 6, 8 and 9 unmarked.
      const bool marked = std::find(candidates.begin(), candidates.end(), number) != candidates.end();
      images.push_back(libraryImage(number, false, marked));
    }
    harness.service->setRecords(images);
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {testing::kLibraryRoot});
    // With `resultsShowCandidates` false the results list the unmarked images instead, which lets
    // a test trash records that the results never showed.
    FiltersModelTestAccess::setOnlyDeleteCandidates(store->filters(), resultsShowCandidates);
    ImageLibraryStore* self = store.get();
    startFlow(*store, [self](std::stop_token) { return self->results().refreshResults(500, true); });
    startFlow(*store, [self](std::stop_token) { return self->trash().presentDeleteCandidateTrashReview(); });
    harness.drainEvents();
    // The single seeded action names image 0; tests only count actions, so its contents serve just
    // to make the stack non-empty.
    ReviewModelTestAccess::setDeleteCandidateUndoStack(
        store->review(), {DeleteCandidateUndoAction{.records = {{imagePath(0), false, 0}},
                                                    .selectedImage = std::nullopt,
                                                    .selectedImages = {},
                                                    .selectionAnchorImage = std::nullopt}});
  }

  // Starts the move without draining events, so the caller can hold service calls and inspect the
  // store while the move is still running; `records` is captured by value into the flow.
  StartedFlow<bool> move(std::vector<RecordRef> records) {
    ImageLibraryStore* self = store.get();
    return startValueFlow<bool>(*store, [self, records](std::stop_token) {
      return self->trash().moveDeleteCandidatesToTrash(records);
    });
  }
  // The result of a move run to its end.
  bool moved(std::vector<RecordRef> records) {
    // Draining runs the flow to its end, so result() is read only after the move has finished.
    const StartedFlow<bool> flow = move(std::move(records));
    harness.drainEvents();
    return flow.result();
  }
  // Asks the store to move the review's loaded candidates itself, with no record list from the
  // caller; this is the path a second confirmation and the full-page moves go through.
  StartedFlow<bool> moveLoaded() {
    ImageLibraryStore* self = store.get();
    return startValueFlow<bool>(
        *store, [self](std::stop_token) { return self->trash().moveLoadedTrashReviewCandidatesToTrash(); });
  }
  // The review's loaded records with these numbers, in the order given.
  std::vector<RecordRef> reviewed(const std::vector<int>& numbers) const {
    // The outer loop follows the requested numbers and the inner loop scans the loaded records, so
    // the result keeps the caller's order, repeats a record when its number is repeated ({3, 3, 2,
    // 3} yields four records), and skips numbers the review has not loaded.
    std::vector<RecordRef> result;
    for (const std::string& path : paths(numbers)) {
      for (const auto& record : store->trash().trashReviewBrowser().records()) {
        if (record->file.path == path) result.push_back(record);
      }
    }
    return result;
  }
  // Counts every call the fake service has recorded under that name since the harness was built,
  // including calls made while the fixture set itself up.
  std::size_t calls(const char* name) const { return harness.service->calls(name).size(); }
  // The library's folder is registered and watched, so that background passes run over it.
  void answerFolderMonitoring() {
    const std::vector<std::string> roots{testing::kLibraryRoot};
    // All three answers name only the library root, so the background sync sees one registered
    // folder and watches just that root.
    harness.service->setAnswer("registeredFolderRoots", [roots](auto&) {
      return std::any(RegisteredFolderRoots{roots, roots});
    });
    harness.service->setAnswer("folderEventCheckpoint", [roots](auto&) {
      return std::any(std::optional(RegisteredFolderEventCheckpoint{roots, 1}));
    });
    harness.service->setAnswer("restoreFolderAccess", [roots](auto&) { return std::any(roots); });
  }

  // `harness` is declared before `store`, so it is constructed first, which the initializer
  // `harness.makeStore()` depends on, and it is destroyed after the store.
  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store;
};

TEST(ImageLibraryStoreTrashMoves, ARefusedMoveChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(TrashFixture&)> setUp;
    std::function<std::vector<RecordRef>(TrashFixture&)> records;
  };
  // Images 2 and 3 are loaded, marked candidates, so in each guard case below only the guard
  // itself can be the reason for the refusal.
  const auto candidates = [](TrashFixture& f) { return f.reviewed({2, 3}); };
  const auto nothing = [](TrashFixture&) {};
  const std::vector<Case> cases = {
      {"no record is a candidate", nothing,
       [](TrashFixture&) {
         // Images 0 and 1 are never marked by the fixture, so neither record is a delete
         // candidate.
         return testing::records({imagePath(0), imagePath(1)});
       }},
      {"every candidate is missing", nothing,
       [](TrashFixture&) {
         // A record built separately and flagged both as a candidate and as missing, so that the
         // only candidate offered has no file to move.
         return std::vector<RecordRef>{testing::record(
             testing::RecordSpec{.path = imagePath(2), .deleteCandidate = true, .isMissing = true})};
       }},
      {"no records", nothing, [](TrashFixture&) { return std::vector<RecordRef>{}; }},
      {"the review is closed",
       [](TrashFixture& f) { f.store->presentation().setIsDeleteCandidateTrashReviewPresented(false); },
       candidates},
      {"the review is reloading",
       [](TrashFixture& f) { f.store->trash().trashReviewBrowser().setIsReloading(true); }, candidates},
      {"the review is loading more",
       [](TrashFixture& f) { f.store->trash().trashReviewBrowser().setIsLoadingMore(true); }, candidates},
      {"the live service is missing",
       [](TrashFixture& f) { f.store->context().setNeedsLiveServicePreparation(true); }, candidates},
      {"the library is being prepared",
       [](TrashFixture& f) { LibraryModelTestAccess::setIsPreparingLibrary(f.store->library(), true); },
       candidates},
      {"indexing", [](TrashFixture& f) { LibraryModelTestAccess::setIsIndexing(f.store->library(), true); },
       candidates},
      {"another move runs",
       [](TrashFixture& f) { TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store->trash(), true); },
       candidates},
  };
  // Every case gets a fresh fixture and seeds state that a move would overwrite: a summary with
  // requestedCount 9, the error "earlier" and a selection of {2}. If a refusal touched any of
  // these, the checks below would notice.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({2, 3, 5});
    const ImageTrashSummary earlier{.requestedCount = 9, .trashedPaths = {}, .failures = {}};
    TrashModelTestAccess::setLastTrashSummary(f.store->trash(), earlier);
    f.store->context().setErrorMessage("earlier");
    f.store->trash().trashReviewBrowser().setSelectedPaths(pathSet({2}));
    // The guard is applied after the seeding, so it is the only difference from a move that would
    // otherwise go ahead.
    c.setUp(f);
    const StartedFlow<bool> move = f.move(c.records(f));
    f.harness.drainEvents();
    ASSERT_TRUE(move.isFinished());
    EXPECT_FALSE(move.result());
    // No call reached the library, so the refusal happened before the store handed anything over.
    EXPECT_EQ(f.calls("moveDeleteCandidatesToTrash"), 0u);
    EXPECT_EQ(f.store->trash().lastTrashSummary(), earlier);
    EXPECT_EQ(f.store->context().errorMessage(), "earlier");
    EXPECT_EQ(pathsOf(f.store->results().resultWindow().records()), paths({2, 3, 5}));
    EXPECT_EQ(pathsOf(f.store->trash().trashReviewBrowser().records()), paths({2, 3, 5}));
    EXPECT_EQ(f.store->trash().trashReviewBrowser().selectedPaths(), pathSet({2}));
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack().size(), 1u);
  }
}

TEST(ImageLibraryStoreTrashMoves, TheOutcomeReachesTheListsTheSelectionTheUndoHistoryAndTheSidebar) {
  const std::string changed = "on-disk file changed";
  const std::vector<std::string> all = paths({2, 3, 5, 7});
  struct Case {
    const char* name;
    std::vector<RecordRef> (*records)(TrashFixture&);
    std::vector<int> requested;               // the paths the library is asked to move
    std::optional<ImageTrashSummary> answer;  // nothing: the library refuses with "refused"
    // The flow's answer: true for all moved and for nothing moved with nothing failed; false
    // whenever any failure is reported or the library throws.
    bool result;
    std::vector<int> left;  // in the results and in the review
    std::vector<int> selected;
    // 0 when at least one file left the lists (the history is cleared), 1 when nothing was trashed
    // and the fixture's action survives.
    std::size_t undoDepth;
    // Sidebar reloads are counted as calls to registeredFolderSummaries after the move; there is
    // one only when something was trashed.
    std::size_t sidebarReloads;
    std::optional<std::string> error;
    // The summary the store keeps afterwards: the library's own answer, or, on a thrown refusal,
    // one built by `refusal` for the paths that were requested.
    ImageTrashSummary kept;
  };
  const auto loaded = [](TrashFixture& f) { return f.reviewed({2, 3, 5, 7}); };
  // Image 3 appears three times; the library is asked for {3, 2}, so repeats are dropped and
  // first-seen order is kept.
  const auto twice = [](TrashFixture& f) { return f.reviewed({3, 3, 2, 3}); };
  // The fixed message expected whenever the library answered with failures, as opposed to the
  // thrown text "refused".
  const std::string fixed(TrashModel::kTrashFailureMessage);
  // All four requested paths trashed: the lists empty out, the selection becomes {}, the history
  // is cleared and the sidebar reloads once.
  const ImageTrashSummary allMoved{4, all, {}};
  // 3 was moved but its bookkeeping failed: listed in both, not offered again.
  const ImageTrashSummary partly{
      4,
      paths({2, 3}),
      {{imagePath(3), "index", ImageTrashFailureReason::underlyingError, std::nullopt},
       {imagePath(5), changed, ImageTrashFailureReason::fileChangedSinceReview, std::nullopt}}};
  // Only image 5 fails and nothing is trashed, so all four stay listed, the selection moves from
  // {2} to the failed {5}, and the history and sidebar are left as they were.
  const ImageTrashSummary noneMoved{
      4, {}, {{imagePath(5), changed, ImageTrashFailureReason::fileChangedSinceReview, std::nullopt}}};
  // A summary with neither trashed paths nor failures still counts as success (true), and every
  // state, including the selection {2}, is left as it was.
  const ImageTrashSummary nothing{4, {}, {}};
  // requestedCount is the number of requested paths after repeats are dropped: 2 for the `twice`
  // case, not 4.
  const auto refusal = [](const std::vector<std::string>& requested) {
    ImageTrashSummary summary{static_cast<std::int64_t>(requested.size()), {}, {}};
    // Each path carries what the refusal tells a window.
    for (const auto& path : requested) {
      summary.failures.push_back({path, "refused", ImageTrashFailureReason::underlyingError,
                                  ErrorNotice{ErrorNoticeKind::libraryDatabase, {}}});
    }
    return summary;
  };
  // Worked through for "some moved, some failed": 2 and 3 are trashed, so 5 and 7 remain. The
  // failures name 3 and 5, but 3 is no longer listed, so the selection becomes {5}. Since
  // something was trashed, the history is cleared and the sidebar reloads once.
  const std::vector<Case> cases = {
      {"all moved", loaded, {2, 3, 5, 7}, allMoved, true, {}, {}, 0, 1, std::nullopt, allMoved},
      {"some moved, some failed", loaded, {2, 3, 5, 7}, partly, false, {5, 7}, {5}, 0, 1, fixed, partly},
      {"only failures", loaded, {2, 3, 5, 7}, noneMoved, false, {2, 3, 5, 7}, {5}, 1, 0, fixed, noneMoved},
      {"nothing moved, nothing failed",
       loaded,
       {2, 3, 5, 7},
       nothing,
       true,
       {2, 3, 5, 7},
       {2},
       1,
       0,
       std::nullopt,
       nothing},
      {"the library refused",
       loaded,
       {2, 3, 5, 7},
       std::nullopt,
       false,
       {2, 3, 5, 7},
       {2, 3, 5, 7},
       1,
       0,
       "refused",
       refusal(all)},
      {"the library refused repeated records",
       twice,
       {3, 2},
       std::nullopt,
       false,
       {2, 3, 5, 7},
       {2, 3},
       1,
       0,
       "refused",
       refusal(paths({3, 2}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({2, 3, 5, 7});
    f.store->context().setErrorMessage("earlier");
    f.store->trash().trashReviewBrowser().setSelectedPaths(pathSet({2}));
    // The optional is copied into the answer, so a case with no answer makes the service throw
    // libraryFailure("refused") instead of returning a summary.
    const std::optional<ImageTrashSummary> answer = c.answer;
    f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [answer](const testing::ServiceCall&) {
      if (!answer) std::rethrow_exception(libraryFailure("refused"));
      return std::any(*answer);
    });
    // The sidebar count is taken as a baseline right before the move, so any calls made during
    // setup are left out of the difference.
    const std::size_t sidebarBefore = f.calls("registeredFolderSummaries");
    const StartedFlow<bool> move = f.move(c.records(f));
    f.harness.drainEvents();
    ASSERT_TRUE(move.isFinished());
    EXPECT_EQ(move.result(), c.result);
    const auto call = f.harness.service->calls("moveDeleteCandidatesToTrash");
    // Exactly one library call, even when the records repeated an image.
    ASSERT_EQ(call.size(), 1u);
    EXPECT_EQ(call[0].paths, paths(c.requested));
    EXPECT_EQ(f.store->trash().lastTrashSummary(), c.kept);
    EXPECT_EQ(pathsOf(f.store->results().resultWindow().records()), paths(c.left));
    EXPECT_EQ(pathsOf(f.store->trash().trashReviewBrowser().records()), paths(c.left));
    EXPECT_EQ(f.store->trash().trashReviewBrowser().selectedPaths(), pathSet(c.selected));
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack().size(), c.undoDepth);
    EXPECT_EQ(f.store->review().canUndoDeleteCandidateAction(), c.undoDepth > 0);
    EXPECT_EQ(f.calls("registeredFolderSummaries") - sidebarBefore, c.sidebarReloads);
    EXPECT_EQ(f.store->context().errorMessage(), c.error);
    // The notice is checked only for answers carrying failures; a thrown refusal sets its own
    // message instead.
    if (c.error == fixed) {
      EXPECT_EQ(f.store->context().errorNotice(), (ErrorNotice{ErrorNoticeKind::trashSomeFailed, {}}));
    }
    EXPECT_FALSE(f.store->trash().isTrashingDeleteCandidates());
    // The review is not refilled: it had no more candidates.
    EXPECT_EQ(f.calls("searchImages"), 2u);
  }
}

// Worked through for the first case: the results are [2, 3, 5, 7] and the focus is on 7. Trashing
// {7, 3} leaves [2, 5]. The lowest trashed position is 1 (image 3), not the position of the first
// path requested, and position 1 now holds 5. In the second case, positions 2 and 3 go, position 2
// is past the end of [2, 3], and the last record, 3, takes the focus.
TEST(ImageLibraryStoreTrashMoves, TheResultSelectionFallsBackToTheFirstTrashedPosition) {
  struct Case {
    const char* name;
    bool resultsShowCandidates;
    std::vector<int> trashed;
    int focusBefore;
    int focusAfter;
  };
  // Results of the candidates: 2, 3, 5, 7; of the others: 0, 1, 4, 6, 8, 9.
  const std::vector<Case> cases = {
      {"the focus was trashed: the first trashed position", true, {7, 3}, 7, 5},
      {"the last records were trashed: the new last one", true, {5, 7}, 7, 3},
      {"the focus stays when it was not trashed", true, {5}, 2, 2},
      {"no trashed record was shown", false, {3, 5}, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({2, 3, 5, 7}, 10, c.resultsShowCandidates);
    // Focus is set through the results' own selection by image ID, separately from the review's
    // selection.
    f.store->results().selection().selectSingle(testing::imageIDOfPath(imagePath(c.focusBefore)));
    const StartedFlow<bool> move = f.move(f.reviewed(c.trashed));
    f.harness.drainEvents();
    ASSERT_TRUE(move.isFinished());
    EXPECT_TRUE(move.result());
    EXPECT_EQ(testing::pathOfImage(f.store->results().selection().primaryImage()), imagePath(c.focusAfter));
  }
}

TEST(ImageLibraryStoreTrashMoves, OnlyARunningMonitorIsToldToIgnoreTheTrashedFiles) {
  for (const bool monitoring : {true, false}) {
    SCOPED_TRACE(monitoring);
    TrashFixture f({2, 3, 5});
    RegisteredFolderSyncPlanner planner;
    planner.isMonitoring = monitoring;
    // The set is seeded with an unrelated path, so the test can show that the move adds to it
    // rather than replacing it, and that it is left untouched when no monitor runs.
    planner.locallyHandledTrashPaths = {"/earlier.png"};
    BackgroundLibrarySyncTestAccess::setBackgroundSyncPlanner(f.store->library().backgroundSync(), planner);
    const StartedFlow<bool> move = f.moveLoaded();
    f.harness.drainEvents();
    ASSERT_TRUE(move.result());
    std::unordered_set<std::string> expected = {"/earlier.png"};
    // moveLoaded trashes everything loaded: 2, 3 and 5.
    if (monitoring) expected.insert({imagePath(2), imagePath(3), imagePath(5)});
    EXPECT_EQ(f.store->library().backgroundSync().backgroundSyncPlanner().locallyHandledTrashPaths, expected);
  }
}

// Numbers traced: with 600 candidates, 100 remain listed after the move, so the page that was
// moved held 500. Then one new search refills the review from its first page. With 400 candidates
// the page held all of them: nothing is left and no search follows. When one path fails, that one
// record stays and no reload happens.
TEST(ImageLibraryStoreTrashMoves, AReviewEmptiedByAFullMoveLoadsItsNextCandidates) {
  struct Case {
    const char* name;
    int candidates;
    bool failOne;
    std::size_t listedAfter;
    std::size_t reviewSearches;
  };
  const std::vector<Case> cases = {
      {"more existed: the first page again", 600, false, 100, 2},
      {"nothing more existed", 400, false, 0, 1},
      {"a failure keeps what is left", 600, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> numbers;
    for (int i = 0; i < c.candidates; ++i) numbers.push_back(i);
    // Every image is a candidate and the results show the non-candidates, so all the library's
    // records are candidates for the review.
    TrashFixture f(numbers, c.candidates, false);
    if (c.failOne) {
      f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [](const testing::ServiceCall& call) {
        // The answer echoes the request: every path is trashed except the last, which is reported
        // failed as "busy".
        ImageTrashSummary summary{static_cast<std::int64_t>(call.paths.size()), call.paths, {}};
        summary.trashedPaths.pop_back();
        summary.failures.push_back(
            {call.paths.back(), "busy", ImageTrashFailureReason::underlyingError, std::nullopt});
        return std::any(summary);
      });
    }
    const std::size_t searchesBefore = f.calls("searchImages");
    const StartedFlow<bool> move = f.moveLoaded();
    f.harness.drainEvents();
    ASSERT_TRUE(move.isFinished());
    EXPECT_EQ(move.result(), !c.failOne);
    EXPECT_EQ(f.store->trash().trashReviewBrowser().records().size(), c.listedAfter);
    // reviewSearches counts the review's loads including the one made before the baseline, hence
    // the subtraction of 1.
    EXPECT_EQ(f.calls("searchImages") - searchesBefore, c.reviewSearches - 1);
  }
}

TEST(ImageLibraryStoreTrashMoves, ASecondConfirmationWhileAMoveRunsIsRefused) {
  TrashFixture f({2, 3, 5});
  auto& service = *f.harness.service;
  // Feedback and a summary are seeded so the test can show that starting a move clears both.
  ReviewModelTestAccess::setDeleteCandidateFeedback(f.store->review(),
                                                    DeleteCandidateFeedback{.affectedCount = 2});
  TrashModelTestAccess::setLastTrashSummary(
      f.store->trash(), ImageTrashSummary{.requestedCount = 9, .trashedPaths = {}, .failures = {}});
  service.hold("moveDeleteCandidatesToTrash");
  const StartedFlow<bool> first = f.move(f.reviewed({2}));
  // Returns once the first move's library call has reached the service and been parked there, so
  // the move is now in flight.
  ASSERT_TRUE(service.waitForHeld("moveDeleteCandidatesToTrash"));
  EXPECT_TRUE(f.store->trash().isTrashingDeleteCandidates());
  // While the move runs, undo, a new start and the loaded-trash action are all disabled, and the
  // reason given is that trashing is in progress.
  EXPECT_FALSE(f.store->review().canUndoDeleteCandidateAction());
  EXPECT_FALSE(f.store->trash().canStartDeleteCandidateTrash());
  EXPECT_EQ(f.store->trash().trashLoadedDisabledReason(),
            DeleteCandidateTrashDisabledReason::trashingInProgress);
  EXPECT_EQ(f.store->review().deleteCandidateFeedback(), std::nullopt);
  EXPECT_EQ(f.store->trash().lastTrashSummary(), std::nullopt);

  // The second confirmation goes through the loaded-records path and ends false at once, without a
  // second library call, while the first move stays parked.
  const StartedFlow<bool> second = f.moveLoaded();
  f.harness.drainEvents();
  ASSERT_TRUE(second.isFinished());
  EXPECT_FALSE(second.result());
  EXPECT_FALSE(first.isFinished());
  EXPECT_EQ(f.calls("moveDeleteCandidatesToTrash"), 1u);

  service.releaseAll();
  f.harness.drainEvents();
  ASSERT_TRUE(first.isFinished());
  EXPECT_TRUE(first.result());
  EXPECT_FALSE(f.store->trash().isTrashingDeleteCandidates());
  // Only image 2 was asked for, so 3 and 5 stay listed and a new move can be started again.
  EXPECT_EQ(pathsOf(f.store->trash().trashReviewBrowser().records()), paths({3, 5}));
  EXPECT_TRUE(f.store->trash().canStartDeleteCandidateTrash());
}

// The library is handed each file as the list it came from showed it; a retry, as the failed move
// was handed it, even once a reload of the review shows the file as the library indexed it since.
TEST(ImageLibraryStoreTrashMoves, TheLibraryIsHandedEachFileAsItWasReviewed) {
  // Image 3 with a larger size and a later modification date, so both fields the move hands over
  // differ from what the fixture reviewed.
  ImageRecord replaced = libraryImage(3, false, true);
  replaced.file.fileSize += 500;
  replaced.file.modificationDate += 0.5;
  // Refused as changed, then reloaded: the review shows the new content, a new candidate.
  const auto reviewedAgainAfterAReload = [](TrashFixture& f) {
    f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [](const testing::ServiceCall& call) {
      return std::any(ImageTrashSummary{
          1,
          {},
          {{call.paths[0], "changed", ImageTrashFailureReason::fileChangedSinceReview, std::nullopt}}});
    });
    EXPECT_FALSE(f.moved(f.reviewed({3})));
    startFlow(*f.store, [self = f.store.get()](std::stop_token) {
      return self->trash().reloadDeleteCandidateTrashReview();
    });
    f.harness.drainEvents();
    return f.reviewed({3});
  };
  const struct {
    const char* name;
    std::function<std::vector<RecordRef>(TrashFixture&)> records;  // after the results were refreshed
    ImageFileInfo handed;
  } cases[] = {
      {"from the review", [](TrashFixture& f) { return f.reviewed({3}); }, libraryImage(3).file},
      {"from the grid", [](TrashFixture& f) { return f.store->results().resultWindow().records(); },
       replaced.file},
      {"the review's record after a refusal and a reload", reviewedAgainAfterAReload, replaced.file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({3});
    // After this the library holds only the replaced image 3, while the review still lists the
    // file it loaded when the fixture opened it.
    f.harness.service->setRecords({replaced});
    startFlow(*f.store,
              [self = f.store.get()](std::stop_token) { return self->results().refreshResults(500, true); });
    f.harness.drainEvents();
    // Records are taken after the refresh, so the grid's record carries the replaced file while
    // the review's record does not.
    const std::vector<RecordRef> records = c.records(f);
    // Replaces any answer a case installed, since the third case leaves a refusal behind, before
    // the move whose call is checked.
    f.harness.service->setAnswer("moveDeleteCandidatesToTrash", {});
    EXPECT_TRUE(f.moved(records));
    // back() picks the call made by this move, because the third case already made a refused call
    // earlier.
    const std::vector<ImageFileInfo> handed =
        f.harness.service->calls("moveDeleteCandidatesToTrash").back().files;
    ASSERT_EQ(handed.size(), 1u);
    // Only size and modification date are compared, the two fields that `replaced` alters.
    EXPECT_EQ(std::pair(handed[0].fileSize, handed[0].modificationDate),
              std::pair(c.handed.fileSize, c.handed.modificationDate));
  }
}

// A candidate whose file changed since it was marked is listed, but no action of the review moves
// it or counts it.
TEST(ImageLibraryStoreTrashMoves, ACandidateChangedSinceItWasMarkedIsListedButNeverMoved) {
  TrashFixture f({2, 3, 4});
  // The service reports image 3 as changed since it was marked; the fixture opened the review
  // before this answer existed, so a reload is needed to pick it up.
  f.harness.service->setAnswer("deleteCandidatesChangedSinceMarked", [](const testing::ServiceCall&) {
    return std::any(std::vector<std::string>{imagePath(3)});
  });
  TrashModel& trash = f.store->trash();
  startFlow(*f.store, [&trash](std::stop_token) { return trash.reloadDeleteCandidateTrashReview(); });
  f.harness.drainEvents();
  EXPECT_EQ(pathsOf(trash.trashReviewBrowser().records()), paths({2, 3, 4}));
  EXPECT_EQ(trash.trashReviewBrowser().changedSinceMarkedPaths(), pathSet({3}));
  // Three records are listed but only two count as trashable, and select-all yields 2 and 4 as the
  // selected records to move.
  EXPECT_EQ(trash.trashableLoadedTrashReviewRecordCount(), 2);
  trash.trashReviewBrowser().selectAllRecords();
  EXPECT_EQ(pathsOf(trash.selectedTrashReviewRecords()), paths({2, 4}));

  const StartedFlow<bool> moving = f.moveLoaded();
  f.harness.drainEvents();
  EXPECT_TRUE(moving.result());
  EXPECT_EQ(f.harness.service->calls("moveDeleteCandidatesToTrash").back().paths, paths({2, 4}));
  // The changed record is all that remains, and since it cannot be trashed the loaded-trash action
  // reports that there are no candidates.
  EXPECT_EQ(pathsOf(trash.trashReviewBrowser().records()), paths({3}));
  EXPECT_EQ(trash.trashLoadedDisabledReason(), DeleteCandidateTrashDisabledReason::noCandidates);
}

// A retry is offered for what the platform or the library refused, while the review still lists
// the file as it was handed to the move; a file refused as changed would be refused again, and one
// the review lists with other content since a reload is a new candidate.
TEST(ImageLibraryStoreTrashMoves, ARetryIsOfferedOnlyForFailuresItCanMend) {
  ImageRecord replaced = libraryImage(3, false, true);
  // Only the size changes, which is enough for the reloaded record to count as other content.
  replaced.file.fileSize += 500;
  const struct {
    const char* name;
    ImageTrashFailureReason reason;
    std::optional<ImageRecord> reloaded;  // the review reloaded with this record of image 3
    bool offered;
  } cases[] = {
      {"refused by the volume", ImageTrashFailureReason::underlyingError, std::nullopt, true},
      {"refused by the volume, reloaded unchanged", ImageTrashFailureReason::underlyingError,
       libraryImage(3, false, true), true},
      {"refused by the volume, reloaded with other content", ImageTrashFailureReason::underlyingError,
       replaced, false},
      {"changed since the review", ImageTrashFailureReason::fileChangedSinceReview, std::nullopt, false},
      {"changed, reloaded with its new content", ImageTrashFailureReason::fileChangedSinceReview, replaced,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({3, 5});
    // The case is captured by reference; the answer is used only within this iteration, while `c`
    // is still alive.
    f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [&c](const testing::ServiceCall& call) {
      return std::any(ImageTrashSummary{1, {}, {{call.paths[0], "failed", c.reason, std::nullopt}}});
    });
    ASSERT_FALSE(f.moved(f.reviewed({3})));
    if (c.reloaded) {
      // The reload lists image 3 either unchanged or with replaced content, alongside the
      // untouched candidate 5.
      f.harness.service->setRecords({*c.reloaded, libraryImage(5, false, true)});
      startFlow(*f.store, [self = f.store.get()](std::stop_token) {
        return self->trash().reloadDeleteCandidateTrashReview();
      });
      f.harness.drainEvents();
    }
    EXPECT_EQ(pathsOf(f.store->trash().retryableFailedTrashRecords()), c.offered ? paths({3}) : paths({}));
    EXPECT_EQ(f.store->trash().canRetryFailedTrash(), c.offered);
  }
}

// A background pass sets no indexing flag, and may be indexing the very files the move checks.
TEST(ImageLibraryStoreTrashMoves, AMoveWaitsForTheBackgroundPassUnderWayAndNoPassStartsUntilItEnds) {
  TrashFixture f({2, 3, 5});
  auto& service = *f.harness.service;
  f.answerFolderMonitoring();
  // Reports a change to one image, then advances the harness clock and drains, so that the change
  // gets past its wait and a background pass starts.
  const auto changeAndDebounce = [&](int image) {
    ASSERT_TRUE(service.deliverFolderChanges({{imagePath(image)}, 7, false}));
    f.harness.drainEvents();
    f.harness.clock.advance(2'000'000'000);
    f.harness.drainEvents();
  };
  f.store->library().backgroundSync().startBackgroundLibrarySync(2.0, 30'000'000'000);
  // The scan is held so the pass is still under way when the move starts; the move is held so it
  // is still running when a second change is reported.
  service.hold("scanChangedPaths");
  service.hold("moveDeleteCandidatesToTrash");
  changeAndDebounce(2);
  ASSERT_TRUE(f.store->library().backgroundSync().isBackgroundSyncing());

  const StartedFlow<bool> move = f.move(f.reviewed({2, 3}));
  f.harness.drainEvents();
  EXPECT_TRUE(f.store->trash().isTrashingDeleteCandidates());
  // The move has started and set its flag, but it has not yet reached the library: it waits for
  // the pass.
  EXPECT_EQ(f.calls("moveDeleteCandidatesToTrash"), 0u);
  // Later scans answer at once, so the final count shows whether a second pass ran at all.
  service.answerImmediately("scanChangedPaths");
  // Ending the pass lets the waiting move reach the library, where it is now held.
  service.release(service.heldCalls("scanChangedPaths").front().id);
  f.harness.drainEvents();
  EXPECT_EQ(service.heldCalls("moveDeleteCandidatesToTrash").size(), 1u);
  changeAndDebounce(5);  // reported while the move runs: waits for it
  // Still only one scan: the change reported while the move ran did not start a pass.
  EXPECT_EQ(f.calls("scanChangedPaths"), 1u);

  service.releaseAll();
  f.harness.drainEvents();
  EXPECT_TRUE(move.result());
  f.harness.clock.advance(2'000'000'000);
  f.harness.drainEvents();
  // Once the move ends and the clock moves on, the deferred change gets its pass.
  EXPECT_EQ(f.calls("scanChangedPaths"), 2u);
}

TEST(ImageLibraryStoreTrashMoves, ASearchTheMoveStoppedRunsAgainAndItsLateAnswerIsDropped) {
  TrashFixture f({2, 3, 5});
  auto& service = *f.harness.service;
  service.hold("searchImages");
  ImageLibraryStore* self = f.store.get();
  // This refresh's first search is held at the service, so it is still pending when the move
  // starts and stops it.
  startFlow(*f.store, [self](std::stop_token) { return self->results().refreshResults(120, false); });
  ASSERT_TRUE(service.waitForHeld("searchImages"));
  const auto stale = service.heldCalls("searchImages").front();
  const int resetsBefore = f.store->results().searchResultsResetCount();
  const StartedFlow<bool> move = f.move(f.reviewed({2}));
  ASSERT_TRUE(service.waitForHeld("searchImages", 2));
  const auto again = service.heldCalls("searchImages").back();
  // The search that starts again keeps the stopped search's limit but begins at offset 0.
  EXPECT_EQ(again.query->limit, stale.query->limit);
  EXPECT_EQ(again.query->offset, 0);
  // The late answer of the stopped search still holds the trashed record.
  service.releaseWith(stale.id,
                      std::vector<ImageRecord>{libraryImage(2, false, true), libraryImage(3, false, true)});
  f.harness.drainEvents();
  // The stale answer, which still contains trashed image 2, is dropped; the results show 3 and 5.
  EXPECT_EQ(pathsOf(f.store->results().resultWindow().records()), paths({3, 5}));
  service.release(again.id);
  f.harness.drainEvents();
  ASSERT_TRUE(move.result());
  EXPECT_EQ(pathsOf(f.store->results().resultWindow().records()), paths({3, 5}));
  // The reset count is unchanged and loading has finished, so the restart did not count as a fresh
  // reset of the results.
  EXPECT_EQ(f.store->results().searchResultsResetCount(), resetsBefore);
  EXPECT_FALSE(f.store->results().isLoading());
}

// The review open while its images are renamed from outside: it lists them where the scan found
// them, ticked as they were (one moved over a listed image takes its place), and the move takes
// them from there as they were reviewed, also when it was asked for while that scan ran.
TEST(ImageLibraryStoreTrashMoves, TheOpenReviewAndItsMoveFollowTheRecordsAScanRelocated) {
  // Drops the first four characters of the image path, which the fixture places under /lib, and
  // puts /lib/moved in front, so the file keeps its name in a renamed folder.
  const auto moved = [](int number) { return "/lib/moved" + imagePath(number).substr(4); };
  const auto image = [](int number) { return testing::imageIDOfPath(imagePath(number)); };
  const struct {
    const char* name;
    bool moveDuringScan;
    std::vector<RecordRelocation> relocations;
    std::vector<std::string> listed;
    // Checked by size, element by element: in the third case the row listed at image 2's path
    // keeps image 3's reviewed file.
    std::vector<int> reviewedAs;  // the images whose reviewed files the listed records keep
    std::string selected;         // image 3, ticked before the scan
  } cases[] = {
      {"folder renamed",
       false,
       {{image(3), moved(3)}, {image(5), moved(5)}},
       {imagePath(2), moved(3), moved(5)},
       {2, 3, 5},
       moved(3)},
      {"folder renamed, move asked for meanwhile",
       true,
       {{image(3), moved(3)}, {image(5), moved(5)}},
       {imagePath(2), moved(3), moved(5)},
       {2, 3, 5},
       moved(3)},
      {"image 3 moved over image 2",
       false,
       {{image(3), imagePath(2)}},
       {imagePath(2), imagePath(5)},
       {3, 5},
       imagePath(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({2, 3, 5});
    auto& service = *f.harness.service;
    f.answerFolderMonitoring();
    f.store->library().backgroundSync().startBackgroundLibrarySync(2.0, 30'000'000'000);
    f.store->trash().trashReviewBrowser().setSelectedPaths(pathSet({3}));
    service.hold("scanChangedPaths");
    service.hold("moveDeleteCandidatesToTrash");  // the review is looked at before anything leaves it
    // A change to image 3 starts the background pass whose scan reports the relocations.
    ASSERT_TRUE(service.deliverFolderChanges({{imagePath(3)}, 7, false}));
    f.harness.drainEvents();
    f.harness.clock.advance(2'000'000'000);
    ASSERT_TRUE(service.waitForHeld("scanChangedPaths"));
    std::optional<StartedFlow<bool>> move;
    // In the second case the move is asked for while the scan is held, so it has to wait for the
    // scan and then follow its relocations.
    if (c.moveDuringScan) move = f.moveLoaded();
    f.harness.drainEvents();
    service.answerImmediately("scanChangedPaths");
    // The scan summary carries only relocations; its counts are zero.
    service.releaseWith(service.heldCalls("scanChangedPaths").front().id,
                        ImageLibraryScanSummary{0, 0, 0, {}, c.relocations});
    f.harness.drainEvents();
    EXPECT_EQ(pathsOf(f.store->trash().trashReviewBrowser().records()), c.listed);
    EXPECT_EQ(f.store->trash().trashReviewBrowser().selectedPaths(), PathSet{c.selected});
    // Later move calls answer at once, and releaseAll frees the move held during the scan, if
    // there is one.
    service.answerImmediately("moveDeleteCandidatesToTrash");
    service.releaseAll();
    if (!move) move = f.moveLoaded();
    f.harness.drainEvents();
    ASSERT_TRUE(move->isFinished());
    EXPECT_TRUE(move->result());
    const auto call = service.calls("moveDeleteCandidatesToTrash");
    ASSERT_EQ(call.size(), 1u);
    EXPECT_EQ(call[0].paths, c.listed);
    // The loop is bounded by both lists so that a length mismatch, already caught by the path
    // check above, cannot index past either one.
    for (std::size_t i = 0; i < call[0].files.size() && i < c.reviewedAs.size(); ++i)
      EXPECT_EQ(call[0].files[i].fileSize, libraryImage(c.reviewedAs[i]).file.fileSize);
  }
}

// Relocations that meet the review's reload on its way (its answer read before the scan wrote
// them) or a move that failed: the reload lists the files where the scan found them, and the
// failure's row and retry take the file from there, as it was reviewed.
TEST(ImageLibraryStoreTrashMoves, ARelocationReachesAReloadOnItsWayAndAFailedMovesRetry) {
  const std::string moved3 = "/lib/moved" + imagePath(3).substr(4);
  // The reload's search is held at the service, so its answer has been asked for before the
  // relocation is applied and arrives only after it.
  const auto reloadOnItsWay = [](TrashFixture& f) {
    f.harness.service->hold("searchImages");
    startFlow(*f.store, [self = f.store.get()](std::stop_token) {
      return self->trash().reloadDeleteCandidateTrashReview();
    });
    ASSERT_TRUE(f.harness.service->waitForHeld("searchImages"));
  };
  // The answer trashes the first path and fails the second with the given reason, so image 2
  // leaves the lists and image 3 is left with a failure.
  const auto failedMove = [](ImageTrashFailureReason reason) {
    return [reason](TrashFixture& f) {
      f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [reason](const testing::ServiceCall& call) {
        return std::any(
            ImageTrashSummary{2, {call.paths[0]}, {{call.paths[1], "failed", reason, std::nullopt}}});
      });
      ASSERT_FALSE(f.moved(f.reviewed({2, 3})));
    };
  };
  const struct {
    const char* name;
    std::function<void(TrashFixture&)> underWay;
    std::vector<std::string> listed;
    std::vector<std::string> retried;
    std::optional<std::string> failureNames;
  } cases[] = {
      {"a reload on its way", reloadOnItsWay, {imagePath(2), moved3, imagePath(5)}, {}, std::nullopt},
      {"a move that failed for image 3",
       failedMove(ImageTrashFailureReason::underlyingError),
       {moved3, imagePath(5)},
       {moved3},
       moved3},
      {"a move that refused image 3 as changed",
       failedMove(ImageTrashFailureReason::fileChangedSinceReview),
       {moved3, imagePath(5)},
       {},
       imagePath(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrashFixture f({2, 3, 5});
    c.underWay(f);
    // The relocation goes straight to the trash model by image ID, after whatever each case left
    // under way.
    f.store->trash().followRelocatedRecords({{testing::imageIDOfPath(imagePath(3)), moved3}});
    f.harness.service->releaseAll();
    f.harness.drainEvents();
    EXPECT_EQ(pathsOf(f.store->trash().trashReviewBrowser().records()), c.listed);
    const std::vector<RecordRef> retried = f.store->trash().retryableFailedTrashRecords();
    EXPECT_EQ(pathsOf(retried), c.retried);
    if (!retried.empty()) {
      // The retried record keeps the file size that was reviewed, not anything read at its new
      // path.
      EXPECT_EQ(retried[0]->file.fileSize, libraryImage(3).file.fileSize);
    }
    // The reload case made no move, so there is no summary to check.
    if (!c.failureNames) continue;
    ASSERT_TRUE(f.store->trash().lastTrashSummary());
    EXPECT_EQ(f.store->trash().lastTrashSummary()->failures.at(0).path, *c.failureNames);
    EXPECT_EQ(f.store->trash().lastTrashSummary()->trashedPaths, paths({2}));
  }
}

// A file the move did not find where it was reviewed, and that a scan found since under another
// name, was renamed: its row says so (not that the file is gone), and a retry moves it from there.
TEST(ImageLibraryStoreTrashMoves, AFileTheMoveDidNotFindAndAScanFoundRenamedIsSaidToBeRenamed) {
  const std::string moved3 = "/lib/moved" + imagePath(3).substr(4);
  TrashFixture f({2, 3, 5});
  // The failure names image 3 with a file-gone notice, which the relocation below should turn into
  // a renamed notice at the new path.
  f.harness.service->setAnswer("moveDeleteCandidatesToTrash", [](const testing::ServiceCall& call) {
    return std::any(ImageTrashSummary{
        2,
        {call.paths[0]},
        {{call.paths[1], "on-disk file is gone since the review (ENOENT)",
          ImageTrashFailureReason::underlyingError, ErrorNotice{ErrorNoticeKind::trashFileGone, {}}}}});
  });
  ASSERT_FALSE(f.moved(f.reviewed({2, 3})));
  f.store->trash().followRelocatedRecords({{testing::imageIDOfPath(imagePath(3)), moved3}});
  f.harness.drainEvents();
  ASSERT_TRUE(f.store->trash().lastTrashSummary());
  const ImageTrashFailure& failure = f.store->trash().lastTrashSummary()->failures.at(0);
  // The failure's path follows the relocation, and its notice changes from gone to renamed.
  EXPECT_EQ(failure.path, moved3);
  EXPECT_EQ(failure.notice, (ErrorNotice{ErrorNoticeKind::trashFileRenamed, {}}));
  EXPECT_EQ(pathsOf(f.store->trash().retryableFailedTrashRecords()), std::vector<std::string>{moved3});
}

// A move the library refuses because of one image: that image's row says why, and every other row
// says it was held back by another image, without naming it.
TEST(ImageLibraryStoreTrashMoves, EachRowOfAMoveRefusedForOneImageNamesItsOwnFile) {
  TrashFixture f({2, 3, 5});
  const ImageLibraryServiceError refusal = ImageLibraryServiceError::trashTargetAlreadyMissing(imagePath(3));
  // The explicit std::any return type lets a lambda that only throws fit the answer signature;
  // `refusal` is captured by reference and outlives the drained move.
  f.harness.service->setAnswer("moveDeleteCandidatesToTrash",
                               [&](const testing::ServiceCall&) -> std::any { throw refusal; });
  EXPECT_FALSE(f.moved(f.reviewed({2, 3, 5})));
  const std::string text = refusal.localizedDescription();
  const auto heldBack = [&](int number) {
    return ImageTrashFailure{imagePath(number), "not moved: the move was refused for another image: " + text,
                             ImageTrashFailureReason::underlyingError,
                             ErrorNotice{ErrorNoticeKind::trashHeldBack, {}}};
  };
  const ImageTrashFailure own{imagePath(3), text, ImageTrashFailureReason::underlyingError,
                              ErrorNotice{ErrorNoticeKind::trashAlreadyMissing, {imagePath(3)}}};
  // The failures keep the request order 2, 3, 5: only image 3 gets the library's text and an
  // already-missing notice naming its path, and each other row gets a held-back prefix with no
  // path in its notice.
  EXPECT_EQ(f.store->trash().lastTrashSummary(), (ImageTrashSummary{3, {}, {heldBack(2), own, heldBack(5)}}));
  EXPECT_EQ(f.store->context().errorMessage(), text);
  // All three requested paths end up selected, just as with the thrown refusal in the outcome
  // table.
  EXPECT_EQ(f.store->trash().trashReviewBrowser().selectedPaths(), pathSet({2, 3, 5}));
}

}  // namespace
}  // namespace lorvex
