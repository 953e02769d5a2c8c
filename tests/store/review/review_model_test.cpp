// The review model's own state: the change-only rule of its observed fields, the undo stack that
// signals on every set, and the undo flag that follows the stack and the store's trash state (the
// composition's wiring).
#include <gtest/gtest.h>

#include <QObject>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "store/image_library_store.h"
#include "store/review/review_model_test_access.h"
#include "store/support/change_only.h"
#include "store/support/store_harness.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using Access = ReviewModelTestAccess;

// The two values share affectedCount 2 and differ only in change, so the second set is a real
// change through that field alone.
TEST(ReviewModel, ObservedFieldsSignalOnlyARealChange) {
  using Feedback = std::optional<DeleteCandidateFeedback>;
  testing::StoreHarness harness;
  auto store = harness.makeStore();
  testing::expectModelChangeOnly<ReviewModel, Feedback>(
      store->review(),
      [](ReviewModel& m, Feedback v) { Access::setDeleteCandidateFeedback(m, std::move(v)); },
      &ReviewModel::deleteCandidateFeedback, &ReviewModel::deleteCandidateFeedbackChanged,
      DeleteCandidateFeedback{.affectedCount = 2},
      DeleteCandidateFeedback{.change = DeleteCandidateFeedback::Change::unmarked, .affectedCount = 2});
}

// Each row acts on the state the rows before it left, and flips is the running total of flag
// signals, so a row that leaves the flag as it was keeps the previous total.
TEST(ReviewModel, TheUndoFlagFollowsTheStackAndTheTrashing) {
  const DeleteCandidateUndoAction action{.records = {{"/a", false, 0}, {"/b", true, 3}},
                                         .selectedImage = 1,
                                         .selectedImages = {1, 2, 3},
                                         .selectionAnchorImage = std::nullopt};
  enum class Op { push, clear, startTrashing, stopTrashing };
  struct Step {
    Op op;
    bool canUndo;
    int flips;
  };
  // Trace: the first push turns the flag on (1 signal) and the second leaves it on; trashing turns
  // it off (2), and a repeated start changes nothing; while trashing, a clear and a push keep it
  // off; stopping with one action stacked turns it on (3), a repeated stop changes nothing, and
  // the last clear turns it off (4).
  const Step steps[] = {
      {Op::push, true, 1},           {Op::push, true, 1},         {Op::startTrashing, false, 2},
      {Op::startTrashing, false, 2}, {Op::clear, false, 2},       {Op::push, false, 2},
      {Op::stopTrashing, true, 3},   {Op::stopTrashing, true, 3}, {Op::clear, false, 4},
  };
  testing::StoreHarness harness;
  auto store = harness.makeStore();
  ReviewModel& review = store->review();
  int flips = 0;
  // Every emission is counted, so a signal sent without a flip would show up against the expected
  // totals.
  QObject::connect(&review, &ReviewModel::canUndoDeleteCandidateActionChanged, [&] { ++flips; });
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // auto makes a copy, so a push builds the new stack outside the model and hands it over whole
    // through the setter.
    auto stack = review.deleteCandidateUndoStack();
    switch (steps[i].op) {
      case Op::push:
        stack.push_back(action);
        Access::setDeleteCandidateUndoStack(review, stack);
        break;
      case Op::clear:
        Access::setDeleteCandidateUndoStack(review, {});
        break;
      case Op::startTrashing:
        // This sets the trash model's flag, not the review model's; the review's undo flag must
        // follow it through the store's wiring.
        TrashModelTestAccess::setIsTrashingDeleteCandidates(store->trash(), true);
        break;
      case Op::stopTrashing:
        TrashModelTestAccess::setIsTrashingDeleteCandidates(store->trash(), false);
        break;
    }
    EXPECT_EQ(review.canUndoDeleteCandidateAction(), steps[i].canUndo);
    EXPECT_EQ(flips, steps[i].flips);
    // Two records, three selected paths, one focused path, no anchor.
    EXPECT_EQ(review.deleteCandidateUndoStackEntryCount(), review.deleteCandidateUndoStack().size() * 6);
  }
}

}  // namespace
}  // namespace lorvex
