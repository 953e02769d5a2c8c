// Delete-candidate undo: the bounded stack, records put back at their places with the selection
// and the slideshow as they were, an undo into filters that now exclude them, the three ways a
// restore can end (written, refused, incomplete), the restore's place off the main thread with the
// marks that wait for it and the undo it does not offer twice, and a store that goes while a
// restore runs.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/filters/filters_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/review_fixture.h"
#include "store/support/test_image_ids.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using testing::imagePath;
using testing::libraryImage;
using testing::libraryImages;
using testing::ReviewFixture;

// Weights of the undo actions in stack order, oldest first, as the 21-marking case's check of the
// front shows.
std::vector<std::size_t> stackWeights(const ImageLibraryStore& store) {
  std::vector<std::size_t> weights;
  for (const auto& action : store.review().deleteCandidateUndoStack()) weights.push_back(action.weight());
  return weights;
}

// Each marking takes the next unused records and may select some of them. The table's weights fit
// the record count plus, when anything is selected, the selected count plus two: 2500 + 2498 + 2 =
// 5000 is kept, while 2500 + 2499 + 2 = 5001 is refused. Older actions are dropped while more than
// 20 are held or their total passes 5000, so 3000 + 2500 drops the 3000 and 1 + 5000 drops the 1.
TEST(ImageLibraryStoreDeleteCandidateUndo, TheStackKeepsTheNewestWithinTwentyActionsAndAWeightOf5000) {
  struct Marking {
    int count;     // records marked, the next ones of the window
    int selected;  // of them selected (with a focus and an anchor); 0: nothing selected
  };
  struct Case {
    std::string name;
    std::vector<Marking> markings;
    std::vector<std::size_t> weightsAfter;
    bool lastAllowsUndo;
  };
  // Twenty-one one-record markings with nothing selected, each of weight 1.
  const std::vector<Marking> twentyOneSingles(21, Marking{1, 0});
  const std::vector<Case> cases = {
      {"the 21st drops the oldest", twentyOneSingles, std::vector<std::size_t>(20, 1), true},
      {"3000 then 2500 drops the older", {{3000, 0}, {2500, 0}}, {2500}, true},
      {"a weight of 5000 is kept", {{2500, 2498}}, {5000}, true},
      {"a weight of 5001 has no undo and ends the undo history", {{1, 0}, {2500, 2499}}, {}, false},
      {"5000 after 1 drops the 1", {{1, 0}, {2500, 2498}}, {5000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 5600 records leave room for the largest case, 3000 + 2500 consecutive ones.
    ReviewFixture f(libraryImages(0, 5600));
    // Markings take consecutive numbers, so no record is marked twice.
    int next = 0;
    for (const Marking& marking : c.markings) {
      std::vector<int> numbers;
      for (int i = 0; i < marking.count; ++i) numbers.push_back(next++);
      if (marking.selected > 0) {
        // Focuses the marking's first record and selects its first marking.selected records.
        f.select(numbers[0], std::vector<int>(numbers.begin(), numbers.begin() + marking.selected));
      } else {
        // With nothing selected, the action's weight is just its record count.
        f.store->results().selection().selectSingle(std::nullopt);
      }
      f.store->review().markDeleteCandidates(f.loaded(numbers));
      f.harness.drainEvents();
    }
    EXPECT_EQ(stackWeights(*f.store), c.weightsAfter);
    // Even the marking too heavy to undo publishes a banner; only its allowsUndo flag differs.
    ASSERT_TRUE(f.store->review().deleteCandidateFeedback().has_value());
    EXPECT_EQ(f.store->review().deleteCandidateFeedback()->allowsUndo, c.lastAllowsUndo);
    EXPECT_EQ(f.store->review().canUndoDeleteCandidateAction(), !c.weightsAfter.empty());
    // Only the 21-marking case is checked here: image 0's action was the oldest, so the front now
    // holds image 1.
    if (c.markings.size() == 21) {
      // The first marking is the one gone.
      EXPECT_EQ(f.store->review().deleteCandidateUndoStack().front().records[0].path, imagePath(1));
    }
  }
}

// Marking the selection (focus 4, images 2, 4 and 6, anchor 2) takes the three out of the window.
// Undo must put them back at their old places, unmarked both in the library and in the loaded
// records, and bring back the focus, the selection and the anchor.
TEST(ImageLibraryStoreDeleteCandidateUndo, UndoPutsTheRecordsBackInPlaceWithTheSelection) {
  ReviewFixture f(libraryImages(0, 10));
  f.select(4, {2, 4, 6}, 2);
  f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
  f.harness.drainEvents();
  ASSERT_EQ(f.windowNumbers(), (std::vector<int>{0, 1, 3, 5, 7, 8, 9}));
  ASSERT_TRUE(f.store->review().canUndoDeleteCandidateAction());
  // An error shown before the undo, which a successful undo must clear.
  f.store->context().setErrorMessage("an earlier failure");

  f.store->review().undoLastDeleteCandidateAction();
  f.harness.drainEvents();
  EXPECT_EQ(f.windowNumbers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (int number : {2, 4, 6}) {
    EXPECT_FALSE(f.libraryState(number).deleteCandidate);
    EXPECT_FALSE(f.loaded({number})[0]->reviewState.deleteCandidate);
  }
  EXPECT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()), imagePath(4));
  EXPECT_EQ(lorvex::testing::pathsOfImages(f.store->results().selection().selectedImages()),
            (PathSet{imagePath(2), imagePath(4), imagePath(6)}));
  EXPECT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().anchorImage()), imagePath(2));
  // The restore is asked for the records in window order.
  EXPECT_EQ(f.harness.service->calls("restoreDeleteCandidateStates")[0].paths,
            (std::vector<std::string>{imagePath(2), imagePath(4), imagePath(6)}));
  // A finished undo spends its action and closes the banner.
  EXPECT_TRUE(f.store->review().deleteCandidateUndoStack().empty());
  EXPECT_FALSE(f.store->review().canUndoDeleteCandidateAction());
  EXPECT_FALSE(f.store->review().deleteCandidateFeedback().has_value());
  EXPECT_EQ(f.store->context().errorMessage(), std::nullopt);
}

// Images 20 and 21 are already marked. After 2, 4 and 6 are marked, the delete-candidate filter is
// switched on and its search run, so the window holds only marked records. Undo unmarks 2, 4 and
// 6, which then no longer match, so they stay out and the selection on 21 is kept.
TEST(ImageLibraryStoreDeleteCandidateUndo, UndoIntoFiltersThatNowExcludeTheRecordsLeavesThemOut) {
  auto library = libraryImages(0, 10);
  library.push_back(libraryImage(20, false, true));
  library.push_back(libraryImage(21, false, true));
  ReviewFixture f(library, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  f.select(4, {2, 4, 6});
  f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
  f.harness.drainEvents();
  // The delete-candidate filter goes on and its search runs.
  FiltersModelTestAccess::setOnlyDeleteCandidates(f.store->filters(), true);
  ImageLibraryStore* self = f.store.get();
  testing::startFlow(
      *f.store, [self](std::stop_token stop) { return self->results().refreshResults(500, true, stop); });
  f.harness.drainEvents();
  // The three just marked sit among the two marked from the start.
  ASSERT_EQ(f.windowNumbers(), (std::vector<int>{2, 4, 6, 20, 21}));
  // A selection on a record the undo does not touch, which must survive it.
  f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(21)));

  f.store->review().undoLastDeleteCandidateAction();
  f.harness.drainEvents();
  for (int number : {2, 4, 6}) EXPECT_FALSE(f.libraryState(number).deleteCandidate);
  // Once unmarked, the three fail the filter, so only 20 and 21 remain.
  EXPECT_EQ(f.windowNumbers(), (std::vector<int>{20, 21}));
  EXPECT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()), imagePath(21));
  EXPECT_EQ(lorvex::testing::pathsOfImages(f.store->results().selection().selectedImages()),
            PathSet{imagePath(21)});
  EXPECT_EQ(f.store->context().errorMessage(), std::nullopt);
}

// Marking the only image from the slideshow closes it. Undo reopens the slideshow only when the
// restored record gets the focus back, and plays it only if it was playing.
TEST(ImageLibraryStoreDeleteCandidateUndo, UndoReopensTheSlideshowOnlyOnAFocusAndResumesOnlyWhatPlayed) {
  struct Case {
    std::string name;
    bool playing;
    bool favoritesFilterSince;  // the record cannot come back, nothing ends up focused
    bool presentedAfter;
    bool playingAfter;
  };
  const std::vector<Case> cases = {
      {"was playing", true, false, true, true},
      {"was paused", false, false, true, false},
      {"nothing focused after", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A one-image library, so marking the focused image empties the window.
    ReviewFixture f(libraryImages(0, 1));
    f.store->results().selection().selectSingle(lorvex::testing::imageOfPath(imagePath(0)));
    f.store->presentation().setSlideshowVisibleCount(1);
    f.store->presentation().setIsSlideshowPresented(true);
    f.store->presentation().setIsSlideshowPlaying(c.playing);
    // Marks image 0, the focused record and the one the slideshow shows.
    f.store->review().toggleFocusedRecordDeleteCandidate();
    f.harness.drainEvents();
    // The window emptied: the slideshow closed and nothing is selected.
    ASSERT_FALSE(f.store->presentation().isSlideshowPresented());
    ASSERT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()), std::nullopt);
    // The favorites filter comes on after the marking, so in this case the restored image does not
    // come back and nothing ends up focused.
    if (c.favoritesFilterSince) FiltersModelTestAccess::setOnlyFavorites(f.store->filters(), true);

    f.store->review().undoLastDeleteCandidateAction();
    f.harness.drainEvents();
    EXPECT_EQ(f.store->presentation().isSlideshowPresented(), c.presentedAfter);
    EXPECT_EQ(f.store->presentation().isSlideshowPlaying(), c.playingAfter);
    // The focus returns to image 0 exactly when the slideshow reopens.
    EXPECT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()),
              c.presentedAfter ? std::optional<std::string>(imagePath(0)) : std::nullopt);
  }
}

// With an empty stack, a page loading or a move to the Trash running, undo must not call the
// restore, touch the stack or the window, or clear a shown error.
TEST(ImageLibraryStoreDeleteCandidateUndo, UndoDoesNothingWhileBlockedOrWithAnEmptyStack) {
  struct Case {
    std::string name;
    bool marks;
    std::function<void(ImageLibraryStore&)> block;
  };
  const std::vector<Case> cases = {
      {"empty stack", false, [](ImageLibraryStore&) {}},
      {"a page loading", true,
       [](ImageLibraryStore& s) { ResultsModelTestAccess::setIsLoadingNextPage(s.results(), true); }},
      {"a move to the Trash running", true,
       [](ImageLibraryStore& s) { TrashModelTestAccess::setIsTrashingDeleteCandidates(s.trash(), true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewFixture f(libraryImages(0, 3));
    // The empty-stack case marks nothing; the other cases leave one action to undo.
    if (c.marks) f.store->review().markDeleteCandidates(f.loaded({1}));
    f.harness.drainEvents();
    // The block is set only after the marking's write has been drained, so the marking itself is
    // not held back.
    c.block(*f.store);
    // A successful undo clears errors, so this message surviving shows that the undo did nothing.
    f.store->context().setErrorMessage("an earlier failure");
    const auto stack = f.store->review().deleteCandidateUndoStack();
    const auto window = f.windowNumbers();
    f.store->review().undoLastDeleteCandidateAction();
    f.harness.drainEvents();
    EXPECT_EQ(f.callCount("restoreDeleteCandidateStates"), 0u);
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack(), stack);
    EXPECT_EQ(f.windowNumbers(), window);
    EXPECT_EQ(f.store->context().errorMessage(), std::optional<std::string>("an earlier failure"));
  }
}

// The library answers each image asked for in order: with the record it is now (a copy of its
// bytes that took its marks has another path and id, and takes its image's place), or with why
// there is none; the first image by place that cannot be put back is named.
TEST(ImageLibraryStoreDeleteCandidateUndo, ARefusedRestoreStaysOnTheStackAnIncompleteOneIsAppliedAndSpent) {
  using Outcome = RestoredDeleteCandidate::Outcome;
  // The answer for images 2, 4 and 6: the number of the record (9: another image, a copy) or why
  // there is none.
  using Answer = std::pair<std::optional<int>, Outcome>;
  // Answers restoring images 2 and 6 to themselves, and one saying the record was not found.
  const Answer two{2, Outcome::restored}, six{6, Outcome::restored}, gone{std::nullopt, Outcome::notFound};
  struct Case {
    std::string name;
    std::optional<std::vector<Answer>> answered;  // nothing: the restore throws
    std::vector<int> windowAfter;
    bool pushedBack;
    std::string message;
    ErrorNoticeKind notice = ErrorNoticeKind::undoIncomplete;
  };
  const std::vector<Case> cases = {
      {"refused", std::nullopt, {0, 1, 3, 5, 7}, true, "restore refused", ErrorNoticeKind::unexpected},
      // Image 6 goes back to its old place, which is past the end now that 4 is not there.
      {"one missing",
       std::vector<Answer>{two, gone, six},
       {0, 1, 2, 3, 5, 7, 6},
       false,
       "Delete-candidate undo did not return indexed record: " + imagePath(4)},
      {"two missing: the first by place",
       std::vector<Answer>{gone, gone, six},
       {0, 1, 3, 5, 7, 6},
       false,
       "Delete-candidate undo did not return indexed record: " + imagePath(2)},
      {"another image has the name of one",
       std::vector<Answer>{two, {std::nullopt, Outcome::nameTaken}, six},
       {0, 1, 2, 3, 5, 7, 6},
       false,
       "Delete-candidate undo found another image under the name of: " + imagePath(4),
       ErrorNoticeKind::undoNameTaken},
      {"one gone, the next one's marks on a copy: the copy takes the next one's place",
       std::vector<Answer>{gone, {9, Outcome::restored}, six},
       {0, 1, 3, 5, 9, 7, 6},
       false,
       "Delete-candidate undo did not return indexed record: " + imagePath(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Images 0 to 7. Marking 2, 4 and 6 leaves 0, 1, 3, 5 and 7 in the window, which is also the
    // refused case's window afterwards.
    ReviewFixture f(libraryImages(0, 8));
    f.select(4, {2, 4, 6});
    f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
    f.harness.drainEvents();
    const auto stack = f.store->review().deleteCandidateUndoStack();
    const auto selection = f.store->results().selection().snapshot();
    if (c.answered.has_value()) {
      // The restore writes every mark it can but answers only some records.
      const std::vector<Answer> answered = *c.answered;
      // Answers the restore with the case's outcomes, one for each of images 2, 4 and 6 in that
      // order.
      f.harness.service->setAnswer("restoreDeleteCandidateStates", [answered](const testing::ServiceCall&) {
        std::vector<RestoredDeleteCandidate> answers;
        for (const auto& [number, outcome] : answered)
          answers.push_back({outcome, number ? std::optional(libraryImage(*number)) : std::nullopt});
        return std::any(answers);
      });
    } else {
      // Makes the restore fail with this message, the refused case.
      f.failCall("restoreDeleteCandidateStates", "restore refused");
    }
    f.store->review().undoLastDeleteCandidateAction();
    f.harness.drainEvents();
    EXPECT_EQ(f.windowNumbers(), c.windowAfter);
    // A refused restore puts its action back unchanged; an incomplete one is applied as far as it
    // went and leaves the stack empty.
    EXPECT_EQ(f.store->review().deleteCandidateUndoStack(), c.pushedBack ? stack : decltype(stack){});
    EXPECT_EQ(f.store->review().canUndoDeleteCandidateAction(), c.pushedBack);
    ASSERT_TRUE(f.store->context().errorMessage().has_value());
    // In the refused case the message only has to contain the failure's text; an applied restore's
    // message must match exactly, below.
    EXPECT_NE(f.store->context().errorMessage()->find(c.message), std::string::npos)
        << *f.store->context().errorMessage();
    // A refused restore leaves the selection and the banner alone.
    if (c.pushedBack) {
      EXPECT_EQ(f.store->results().selection().snapshot(), selection);
      EXPECT_TRUE(f.store->review().deleteCandidateFeedback().has_value());
    } else {
      EXPECT_EQ(*f.store->context().errorMessage(), c.message);
      ASSERT_TRUE(f.store->context().errorNotice().has_value());
      // Missing records give an undo-incomplete notice, and a taken name gives its own kind.
      EXPECT_EQ(f.store->context().errorNotice()->kind, c.notice);
      EXPECT_FALSE(f.store->review().deleteCandidateFeedback().has_value());
    }
  }
}

// The review writes the library was asked for, in order: "mark 2 4" (updateReviewStates) or
// "restore 4" (restoreDeleteCandidateStates).
// The image numbers of each undo action's records, oldest action first.
std::vector<std::vector<int>> undoStackNumbers(const ReviewFixture& f) {
  std::vector<std::vector<int>> stack;
  for (const DeleteCandidateUndoAction& action : f.store->review().deleteCandidateUndoStack()) {
    stack.emplace_back();
    for (const DeleteCandidateUndoRecord& record : action.records)
      stack.back().push_back(ReviewFixture::numberOf(record.path));
  }
  return stack;
}

std::vector<std::string> reviewWrites(const ReviewFixture& f) {
  std::vector<std::string> writes;
  for (const testing::ServiceCall& call : f.harness.service->calls()) {
    std::string write;
    if (call.name == "updateReviewStates") write = "mark";
    if (call.name == "restoreDeleteCandidateStates") write = "restore";
    // Service calls other than the two review writes are left out.
    if (write.empty()) continue;
    // The paths keep the order they were sent in.
    for (const std::string& path : call.paths) write += " " + std::to_string(ReviewFixture::numberOf(path));
    writes.push_back(write);
  }
  return writes;
}

// Undo only starts the restore. Until the events are drained, the stack, the window and the banner
// stay as they were, and no second undo is offered.
TEST(ImageLibraryStoreDeleteCandidateUndo, TheRestoreRunsOffTheCallingThreadAndNothingChangesUntilItReturns) {
  ReviewFixture f(libraryImages(0, 6));
  f.select(2, {2, 4});
  f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
  f.harness.drainEvents();
  const auto stack = f.store->review().deleteCandidateUndoStack();
  const auto window = f.windowNumbers();
  std::mutex mutex;
  std::optional<std::thread::id> restoringThread;
  // The answer restores every path asked for and records the thread it ran on. It locks a mutex
  // because that thread is not the test's.
  f.harness.service->setAnswer("restoreDeleteCandidateStates", [&](const testing::ServiceCall& call) {
    std::lock_guard lock(mutex);
    restoringThread = std::this_thread::get_id();
    std::vector<RestoredDeleteCandidate> answers;
    for (const std::string& path : call.paths)
      answers.push_back(
          {RestoredDeleteCandidate::Outcome::restored, libraryImage(ReviewFixture::numberOf(path))});
    return std::any(answers);
  });

  f.store->review().undoLastDeleteCandidateAction();
  // The restore task exists as soon as undo returns, before anything is drained.
  EXPECT_TRUE(f.store->review().deleteCandidateRestoreTask());
  EXPECT_EQ(f.store->review().deleteCandidateUndoStack(), stack);
  // Its action is still on the stack, but no second undo is offered for it.
  EXPECT_FALSE(f.store->review().canUndoDeleteCandidateAction());
  EXPECT_EQ(f.windowNumbers(), window);
  EXPECT_TRUE(f.store->review().deleteCandidateFeedback().has_value());

  // Draining lets the restore finish and its result be applied.
  ASSERT_TRUE(f.harness.drainEvents());
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(restoringThread.has_value());
    // The restore did not run on the thread that asked for it.
    EXPECT_NE(*restoringThread, std::this_thread::get_id());
  }
  EXPECT_FALSE(f.store->review().deleteCandidateRestoreTask());
  EXPECT_EQ(f.windowNumbers(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(f.store->review().deleteCandidateUndoStack().empty());
  EXPECT_FALSE(f.store->review().canUndoDeleteCandidateAction());
  // The focus returns to image 2, where it was when the marking was made.
  EXPECT_EQ(lorvex::testing::pathOfImage(f.store->results().selection().primaryImage()), imagePath(2));
}

// Each case makes some markings, starts an undo of the newest and at once, before anything is
// drained, asks for something else. That request must be written after the restore, and a second
// undo is ignored. Worked: marking {2}, then {4}, then undo, then marking 6 writes mark 2, mark 4,
// restore 4, mark 6, and leaves the actions {2} and {6}.
TEST(ImageLibraryStoreDeleteCandidateUndo, MarksAskedForWhileARestoreRunsFollowItInOrderAndUndoIsIgnored) {
  struct Case {
    std::string name;
    std::vector<std::vector<int>> markings;  // made before the undo, each focused on its first image
    std::function<void(ReviewFixture&)> rightAfterUndo;
    std::vector<int> windowAfter;
    std::vector<int> candidatesAfter;
    std::vector<int> favoritesAfter;
    std::vector<std::vector<int>> stackAfter;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"the focused record's mark again: the undo focused it",
       {{4}},
       [](ReviewFixture& f) { f.store->review().toggleFocusedRecordDeleteCandidate(); },
       {0, 1, 2, 3, 5, 6, 7},
       {4},
       {},
       {{4}},
       {"mark 4", "restore 4", "mark 4"}},
      {"the focused record's favourite: written over the restored mark",
       {{4}},
       [](ReviewFixture& f) { f.store->review().toggleFocusedRecordFavorite(); },
       {0, 1, 2, 3, 4, 5, 6, 7},
       {},
       {4},
       {},
       {"mark 4", "restore 4", "mark 4"}},
      {"another marking: pushed after the undone action was popped",
       {{2}, {4}},
       [](ReviewFixture& f) { f.store->review().markDeleteCandidates(f.loaded({6})); },
       {0, 1, 3, 4, 5, 7},
       {2, 6},
       {},
       {{2}, {6}},
       {"mark 2", "mark 4", "restore 4", "mark 6"}},
      {"a second undo (a double-click on Undo): ignored, the older action stays",
       {{2}, {4}},
       [](ReviewFixture& f) { f.store->review().undoLastDeleteCandidateAction(); },
       {0, 1, 3, 4, 5, 6, 7},
       {2},
       {},
       {{2}},
       {"mark 2", "mark 4", "restore 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewFixture f(libraryImages(0, 8));
    for (const std::vector<int>& marking : c.markings) {
      // The focus goes on the marking's first image, and all of the marking is selected.
      f.select(marking[0], marking);
      f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
      f.harness.drainEvents();
    }
    f.store->review().undoLastDeleteCandidateAction();
    // Runs while the restore is still pending.
    c.rightAfterUndo(f);
    ASSERT_TRUE(f.harness.drainEvents());

    EXPECT_EQ(reviewWrites(f), c.writes);
    EXPECT_EQ(f.windowNumbers(), c.windowAfter);
    std::vector<int> candidates;
    std::vector<int> favorites;
    // Reads the library's marks for each of images 0 to 7.
    for (int number = 0; number < 8; ++number) {
      if (f.libraryState(number).deleteCandidate) candidates.push_back(number);
      if (f.libraryState(number).favorite) favorites.push_back(number);
    }
    EXPECT_EQ(candidates, c.candidatesAfter);
    EXPECT_EQ(favorites, c.favoritesAfter);
    // Each record in the window carries exactly the marks the library holds for it.
    for (const RecordRef& record : f.store->results().resultWindow().records())
      EXPECT_EQ(record->reviewState, f.libraryState(ReviewFixture::numberOf(record->file.path)));
    EXPECT_EQ(undoStackNumbers(f), c.stackAfter);
    // None of these sequences may leave an error.
    EXPECT_FALSE(f.store->context().errorMessage().has_value());
  }
}

// A marking is written on the pool before anything shows, and what is asked meanwhile runs after
// the write, in order. Worked: with the focus on 2, marking 2 and 4 and then toggling the focused
// record marks 3, the record focused once 2 and 4 have left the window. An undo asked meanwhile
// restores 2 and 4 once they are written.
TEST(ImageLibraryStoreDeleteCandidateUndo, AMarkingShowsOnceWrittenAndWhatIsAskedMeanwhileWaitsForIt) {
  struct Case {
    std::string name;
    std::function<void(ReviewFixture&)> meanwhile;
    std::vector<int> windowAfter;
    std::vector<std::vector<int>> stackAfter;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"nothing", [](ReviewFixture&) {}, {0, 1, 3, 5}, {{2, 4}}, {"mark 2 4"}},
      {"another marking: written after it",
       [](ReviewFixture& f) { f.store->review().markDeleteCandidates(f.loaded({5})); },
       {0, 1, 3},
       {{2, 4}, {5}},
       {"mark 2 4", "mark 5"}},
      {"the focused record's mark: read once it is applied",
       [](ReviewFixture& f) { f.store->review().toggleFocusedRecordDeleteCandidate(); },
       {0, 1, 5},
       {{2, 4}, {3}},
       {"mark 2 4", "mark 3"}},
      {"an undo: it waits, and takes the marking back once it is written",
       [](ReviewFixture& f) { f.store->review().undoLastDeleteCandidateAction(); },
       {0, 1, 2, 3, 4, 5},
       {},
       {"mark 2 4", "restore 2 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewFixture f(libraryImages(0, 6));
    f.select(2, {2, 4});
    // Not drained, so the write is still pending for the checks below.
    f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
    // The write runs on the pool: nothing the person sees has changed yet, and undo is not offered,
    // but the undo key is taken, to wait for the write.
    EXPECT_EQ(f.windowNumbers(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(f.store->review().deleteCandidateFeedback().has_value());
    EXPECT_FALSE(f.store->review().canUndoDeleteCandidateAction());
    EXPECT_TRUE(f.store->review().acceptsUndoKey());
    // Asked while the marking's write is still pending.
    c.meanwhile(f);
    ASSERT_TRUE(f.harness.drainEvents());

    EXPECT_EQ(reviewWrites(f), c.writes);
    EXPECT_EQ(f.windowNumbers(), c.windowAfter);
    EXPECT_EQ(undoStackNumbers(f), c.stackAfter);
    // Undo is offered and the banner shown exactly when an action is left on the stack.
    EXPECT_EQ(f.store->review().canUndoDeleteCandidateAction(), !c.stackAfter.empty());
    EXPECT_EQ(f.store->review().deleteCandidateFeedback().has_value(), !c.stackAfter.empty());
  }
}

// Image 1's delete mark given or taken off, then a scan writes the library under it, then Ctrl+Z:
// the mark goes back on image 1 wherever the scan put it, and not on another image that took its
// name while its own file went: that is said.
TEST(ImageLibraryStoreDeleteCandidateUndo, UndoPutsTheMarkBackOnlyOnTheImageItWasTakenFrom) {
  using Step = std::function<void(ReviewFixture&)>;
  // Builds a step that rewrites the library's records through the fixture, as a scan would.
  const auto write = [](std::function<void(std::vector<ImageRecord>&)> change) -> Step {
    return [change](ReviewFixture& f) { f.rewriteLibrary(change); };
  };
  // Gives the path of the record with that number, by reference, so a step can change it in place.
  const auto pathOfImage = [](std::vector<ImageRecord>& records, int number) -> std::string& {
    return testing::imageNumbered(records, number).file.path;
  };
  // Image 1 moves one name on, and image 0 takes its name.
  const Step renumber = write([&](std::vector<ImageRecord>& records) {
    pathOfImage(records, 1) = testing::renamedPath(1);
    pathOfImage(records, 0) = imagePath(1);
  });
  const Step renamed =
      write([&](std::vector<ImageRecord>& records) { pathOfImage(records, 1) = testing::renamedPath(1); });
  // Image 1's file deleted, and image 9, not marked, made under its name.
  const Step replaced = write([](std::vector<ImageRecord>& records) {
    // Removes the record under image 1's name before adding image 9 under that name.
    std::erase_if(records, [](const ImageRecord& record) { return record.file.path == imagePath(1); });
    ImageRecord other = libraryImage(9);
    other.file.path = imagePath(1);
    records.push_back(other);
  });
  const std::string nameTaken =
      "Delete-candidate undo found another image under the name of: " + imagePath(1);
  // Each row starts with image 1 marked or not, toggles its mark, rewrites the library, then
  // undoes. Renumbered: image 1 moved and image 0 took its name, and neither ends marked. Renamed:
  // the mark goes back on image 1 under its new name. Replaced: image 9 under the old name stays
  // unmarked, and the name-taken message is shown.
  const struct {
    const char* name;
    bool unmarks;  // image 1 starts marked, shown in the delete-candidate filter
    Step scan;
    std::vector<int> markedAfter;  // by image, 9 the new one (by the name it was made under)
    std::optional<std::string> said = std::nullopt;
  } rows[] = {
      {"marked, then renumbered under it", false, renumber, {}},
      {"unmarked, then renamed", true, renamed, {1}},
      {"unmarked, then another image made under its name", true, replaced, {}, nameTaken},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ImageRecord> library = libraryImages(0, 4);
    // In the unmarking rows, image 1 starts marked.
    library[1].reviewState.deleteCandidate = row.unmarks;
    ReviewFixture f(library, row.unmarks ? std::vector<int>{1} : std::vector<int>{});
    // The filter is on exactly in those rows, where marked image 1 is the record shown.
    FiltersModelTestAccess::setOnlyDeleteCandidates(f.store->filters(), row.unmarks);
    f.select(1, {1});
    // Toggles the mark of image 1, the focused record.
    f.store->review().toggleFocusedRecordDeleteCandidate();
    ASSERT_TRUE(f.harness.drainEvents());
    // The scan rewrites the library after the toggle's write and before the undo.
    row.scan(f);
    f.store->review().undoLastDeleteCandidateAction();
    ASSERT_TRUE(f.harness.drainEvents());
    std::vector<int> marked;
    for (const ImageRecord& record : f.harness.service->records()) {
      if (!record.reviewState.deleteCandidate) continue;
      // Numbers each marked record by its id, so an image counts as itself whatever its path is
      // now.
      marked.push_back(ReviewFixture::numberOf(testing::pathOfImage(record.imageID)));
    }
    EXPECT_EQ(marked, row.markedAfter);
    // Only the replaced row shows a message; in the others no error is set.
    EXPECT_EQ(f.store->context().errorMessage(), row.said);
  }
}

// The store is destroyed while its restore is held. The restore still completes in the library,
// but nothing queued behind it runs.
TEST(ImageLibraryStoreDeleteCandidateUndo, AStoreDestroyedWhileItsRestoreRunsAppliesAndRunsNothingMore) {
  ReviewFixture f(libraryImages(0, 6));
  f.select(2, {2});
  f.store->review().markDeleteCandidates(f.store->results().selectedRecords());
  f.harness.drainEvents();
  // Holds the restore so it is still running when the store goes.
  f.harness.service->hold("restoreDeleteCandidateStates");
  f.store->review().undoLastDeleteCandidateAction();
  ASSERT_TRUE(f.harness.service->waitForHeld("restoreDeleteCandidateStates"));
  // Waits for the restore, and goes with the store.
  f.store->review().toggleFavorite(f.loaded({0}));
  f.harness.drainEvents();

  // The store goes before the held restore is released.
  f.store.reset();
  f.harness.service->releaseAll();
  ASSERT_TRUE(f.harness.drainEvents());
  // The library keeps what the restore wrote; the waiting mark was never written.
  EXPECT_FALSE(f.libraryState(2).deleteCandidate);
  // Only the marking and its restore reached the library; the favorite toggle queued behind them
  // did not.
  EXPECT_EQ(reviewWrites(f), (std::vector<std::string>{"mark 2", "restore 2"}));
}

}  // namespace
}  // namespace lorvex
