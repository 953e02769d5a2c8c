// What the views read from the store: whether the focused record may be reviewed, the sidebar's
// tags and the tag panel's order, the Trash review's permissions and reasons; the coalesced signal
// that tells them to read again (the results' projections included); flows started for nobody.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "offline_store.h"
#include "platform/log.h"
#include "store/filters/filters_model_test_access.h"
#include "store/library/library_model_test_access.h"
#include "store/presentation/transient_image_library_ui_preference_store.h"
#include "store/results/results_model_test_access.h"
#include "store/suggestions/suggestions_model_test_access.h"
#include "store/support/test_image_ids.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using testing::OfflineStore;
using testing::OfflineStoreSetup;
using testing::pathsOf;
using testing::record;
using testing::RecordSpec;

// In the expected values, any busy flag (next page loading, trashing) or any open popover blocks
// both kinds of review. A missing or unloaded focus blocks both as well. A visible count above one
// blocks only slideshow review, and only while the slideshow is presented: three at a time with
// the slideshow closed still allows both.
TEST(ImageLibraryStoreProjections, ReviewingTheFocusedRecordNeedsAQuietStore) {
  struct Case {
    const char* name;
    std::function<void(OfflineStore&)> arrange;
    bool canReview;
    bool canReviewInSlideshow;
  };
  const std::vector<Case> cases = {
      {"a loaded focus", [](OfflineStore&) {}, true, true},
      {"no focus", [](OfflineStore& f) { f.store.results().selection().selectSingle(std::nullopt); }, false,
       false},
      {"focus not loaded",
       [](OfflineStore& f) {
         f.store.results().selection().selectSingle(lorvex::testing::imageOfPath("/gone"));
       },
       false, false},
      {"page loading",
       [](OfflineStore& f) { ResultsModelTestAccess::setIsLoadingNextPage(f.store.results(), true); }, false,
       false},
      {"trashing",
       [](OfflineStore& f) { TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store.trash(), true); },
       false, false},
      {"tag popover", [](OfflineStore& f) { f.store.presentation().setIsTagAdditionPopoverPresented(true); },
       false, false},
      {"model popover",
       [](OfflineStore& f) { f.store.presentation().setIsModelSelectionPopoverPresented(true); }, false,
       false},
      {"slideshow of one",
       [](OfflineStore& f) {
         f.store.presentation().setSlideshowVisibleCount(1);
         f.store.presentation().setIsSlideshowPresented(true);
       },
       true, true},
      {"slideshow of three",
       [](OfflineStore& f) {
         f.store.presentation().setSlideshowVisibleCount(3);
         f.store.presentation().setIsSlideshowPresented(true);
       },
       true, false},
      {"three at a time, slideshow closed",
       [](OfflineStore& f) { f.store.presentation().setSlideshowVisibleCount(3); }, true, true},
  };
  // Each case builds a fresh OfflineStore, so no flag set by one case leaks into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineStore f;
    f.load(OfflineStore::numberedPaths(5));
    // The focus is set before arrange runs, so the "no focus" and "focus not loaded" cases replace
    // it rather than start without one.
    f.store.results().selection().selectSingle(lorvex::testing::imageOfPath("/r1"));
    c.arrange(f);
    EXPECT_EQ(f.store.projections().canReviewFocusedRecord(), c.canReview);
    EXPECT_EQ(f.store.projections().canReviewFocusedRecordInSlideshow(), c.canReviewInSlideshow);
  }
}

// In the expected values, a collapsed list shows at most the first five saved tags and an expanded
// list shows all of them. For example, six saved tags collapsed gives tag0 to tag4; zero saved
// tags gives an empty list either way.
TEST(ImageLibraryStoreProjections, TheCollapsedSidebarListsFiveSavedTags) {
  struct Case {
    int savedCount;
    bool expanded;
    int shown;
  };
  for (const auto& c : std::vector<Case>{{6, false, 5}, {5, false, 5}, {6, true, 6}, {0, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.savedCount) + (c.expanded ? " expanded" : " collapsed"));
    std::vector<std::string> tags;
    for (int i = 0; i < c.savedCount; ++i) tags.push_back("tag" + std::to_string(i));
    OfflineStore f(OfflineStoreSetup{.filterTags = tags});
    f.store.presentation().setIsFilterTagListExpanded(c.expanded);
    // The expected list is a prefix taken in saved order, so the projection must keep the saved
    // order and not sort the tags.
    EXPECT_EQ(f.store.projections().visibleSavedFilterTags(),
              std::vector<std::string>(tags.begin(), tags.begin() + c.shown));
  }
}

// The cases pin the order. Higher count comes first. Equal counts go by name ignoring case. On
// equal count and name, the raw tag precedes the concept. Two equal concepts go by the smaller id.
// Raw tags differing only in case keep their input order. With concepts disabled, concept rows are
// dropped entirely.
TEST(ImageLibraryStoreProjections, TagRowsOrderByCountThenNameThenKind) {
  // Rows are written "tag:Name" or "concept#id:Name".
  const auto label = [](const TagFilterSuggestion& row) {
    // row.value holds either a TagSuggestion or a TagConcept; anything that is not a tag is read
    // as a concept.
    if (const auto* tag = std::get_if<TagSuggestion>(&row.value)) return "tag:" + tag->value;
    const auto& tagConcept = std::get<TagConcept>(row.value);
    return "concept#" + std::to_string(tagConcept.id) + ":" + tagConcept.displayName;
  };
  struct Case {
    const char* name;
    std::vector<TagSuggestion> tags;
    std::vector<TagConcept> concepts;
    bool conceptsEnabled;
    std::vector<std::string> rows;
  };
  // A concept's third field is the count that is compared against a tag's count. In the first two
  // cases the concept's 5 loses to cat's 12 but beats cat's 2.
  const std::vector<Case> cases = {
      {"count first", {{"cat", 12}}, {{1, "Animals", 5}}, true, {"tag:cat", "concept#1:Animals"}},
      {"a larger concept first", {{"cat", 2}}, {{1, "Animals", 5}}, true, {"concept#1:Animals", "tag:cat"}},
      {"same count: name ignoring case",
       {{"beta", 3}, {"Alpha", 3}, {"gamma", 3}},
       {},
       true,
       {"tag:Alpha", "tag:beta", "tag:gamma"}},
      {"same count and name: the raw tag first",
       {{"Cat", 5}},
       {{9, "cat", 5}},
       true,
       {"tag:Cat", "concept#9:cat"}},
      {"two concepts alike: the smaller id first",
       {},
       {{7, "Dog", 4}, {3, "Dog", 4}},
       true,
       {"concept#3:Dog", "concept#7:Dog"}},
      {"raw tags differing only in case keep their order",
       {{"dog", 4}, {"Dog", 4}},
       {},
       true,
       {"tag:dog", "tag:Dog"}},
      {"concepts switched off", {{"cat", 1}}, {{1, "Animals", 5}}, false, {"tag:cat"}},
  };
  // Concept enablement is fixed at construction through the setup, while suggestions are injected
  // afterwards through the test access.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineStore f(OfflineStoreSetup{.isTagConceptEnabled = c.conceptsEnabled});
    SuggestionsModelTestAccess::setTagSuggestions(f.store.suggestions(), c.tags);
    SuggestionsModelTestAccess::setTagConceptSuggestions(f.store.suggestions(), c.concepts);
    std::vector<std::string> rows;
    for (const auto& row : f.store.suggestions().tagFilterSuggestions()) rows.push_back(label(row));
    EXPECT_EQ(rows, c.rows);
  }
}

// Builds a StoreTask on a new shared state that nothing ever completes, so the task reads as
// unfinished for as long as the test holds it. It is used where only the presence of a kept page
// task matters.
StoreTask<bool> runningTask() {
  return StoreTask<bool>(std::make_shared<detail::StoreTaskState<bool>>());
}

// In the expected values, trashing outranks indexing, a move waiting for the scan outranks
// trashing, and an unprepared library outranks indexing. noSelection appears only as the reason
// for the selected-records action, and noCandidates appears for both actions once no candidate is
// loaded.
TEST(ImageLibraryStoreProjections, TrashReviewPermissionsAndReasons) {
  using Reason = DeleteCandidateTrashDisabledReason;
  // /c1, /c2 are trashable; /m is a missing candidate; /n is not a candidate.
  const std::vector<RecordRef> browserRecords = {
      record(RecordSpec{.path = "/c1", .deleteCandidate = true}),
      record(RecordSpec{.path = "/n"}),
      record(RecordSpec{.path = "/m", .deleteCandidate = true, .isMissing = true}),
      record(RecordSpec{.path = "/c2", .deleteCandidate = true}),
  };
  struct Case {
    const char* name;
    std::function<void(OfflineStore&)> arrange;
    std::vector<std::string> selectedRecords;
    int trashableCount;
    DeleteCandidateTrashBlockers blockers;
    std::optional<Reason> selectedReason;
    std::optional<Reason> loadedReason;
  };
  // The trashable count of 2 is /c1 and /c2. /m is a candidate but missing, and /n is not a
  // candidate, so neither is counted.
  const std::vector<Case> cases = {
      {"nothing ticked", [](OfflineStore&) {}, {}, 2, {}, Reason::noSelection, std::nullopt},
      {"ticked in browser order, untrashable left out",
       [](OfflineStore& f) {
         // The ticks are given out of order and include untrashable paths, yet the selection comes
         // back as /c1 then /c2, filtered and in browser order.
         f.store.trash().trashReviewBrowser().setSelectedPaths({"/c2", "/n", "/m", "/c1"});
       },
       {"/c1", "/c2"},
       2,
       {},
       std::nullopt,
       std::nullopt},
      {"only untrashable ticked",
       [](OfflineStore& f) {
         f.store.trash().trashReviewBrowser().setSelectedPaths({"/n", "/m"});
       },
       {},
       2,
       {},
       Reason::noSelection,
       std::nullopt},
      {"the last candidate unmarked",
       [](OfflineStore& f) {
         // Replacing the records with an unmarked /c1 leaves zero candidates, so both reasons
         // become noCandidates and the count drops to 0.
         f.store.trash().trashReviewBrowser().setRecords({record(RecordSpec{.path = "/c1"})});
       },
       {},
       0,
       {},
       Reason::noCandidates,
       Reason::noCandidates},
      {"indexing",
       [](OfflineStore& f) {
         f.store.trash().trashReviewBrowser().setSelectedPaths({"/c1"});
         LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
       },
       {"/c1"},
       2,
       {.indexing = true},
       Reason::indexingInProgress,
       Reason::indexingInProgress},
      {"trashing during indexing",
       [](OfflineStore& f) {
         LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
         TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store.trash(), true);
       },
       {},
       2,
       {.trashing = true, .indexing = true},
       Reason::trashingInProgress,
       Reason::trashingInProgress},
      {"a confirmed move waiting for the scan",
       [](OfflineStore& f) {
         TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store.trash(), true);
         TrashModelTestAccess::setIsWaitingForLibrarySync(f.store.trash(), true);
       },
       {},
       2,
       {.trashing = true, .waitingForScan = true},
       Reason::moveWaitingForScan,
       Reason::moveWaitingForScan},
      {"library not prepared",
       [](OfflineStore& f) {
         // Needing live service preparation counts as notPrepared, and its reason outranks the
         // indexing flag set alongside it.
         f.store.context().setNeedsLiveServicePreparation(true);
         LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
       },
       {},
       2,
       {.notPrepared = true, .indexing = true},
       Reason::libraryNotIndexedYet,
       Reason::libraryNotIndexedYet},
      {"library preparing",
       [](OfflineStore& f) { LibraryModelTestAccess::setIsPreparingLibrary(f.store.library(), true); },
       {},
       2,
       {.notPrepared = true},
       Reason::libraryNotIndexedYet,
       Reason::libraryNotIndexedYet},
      {"reloading",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setIsReloading(true); },
       {},
       2,
       {.loading = true},
       Reason::loadingCandidates,
       Reason::loadingCandidates},
      {"loading more",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setIsLoadingMore(true); },
       {},
       2,
       {.loading = true},
       Reason::loadingCandidates,
       Reason::loadingCandidates},
      {"a page task kept",
       [](OfflineStore& f) { TrashModelTestAccess::setLoadMoreTask(f.store.trash(), runningTask()); },
       {},
       2,
       {.loading = true},
       Reason::loadingCandidates,
       Reason::loadingCandidates},
      {"review not shown, something ticked",
       [](OfflineStore& f) {
         f.store.trash().trashReviewBrowser().setSelectedPaths({"/c1"});
         // With the review hidden there is no blocker and no reason, yet the can-trash checks
         // below are still false, because they also require the review to be presented.
         f.store.presentation().setIsDeleteCandidateTrashReviewPresented(false);
       },
       {"/c1"},
       2,
       {},
       std::nullopt,
       std::nullopt},
  };
  // Setup order matters: the review is presented and the records are set before arrange, so a case
  // can override either one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineStore f;
    f.store.presentation().setIsDeleteCandidateTrashReviewPresented(true);
    f.store.trash().trashReviewBrowser().setRecords(browserRecords);
    c.arrange(f);
    EXPECT_EQ(pathsOf(f.store.trash().selectedTrashReviewRecords()), c.selectedRecords);
    EXPECT_EQ(f.store.trash().trashableLoadedTrashReviewRecordCount(), c.trashableCount);
    EXPECT_EQ(f.store.trash().trashBlockers(), c.blockers);
    EXPECT_EQ(f.store.trash().trashSelectedDisabledReason(), c.selectedReason);
    EXPECT_EQ(f.store.trash().trashLoadedDisabledReason(), c.loadedReason);
    // Trashing is free only when the review is shown and every blocker flag is clear.
    const bool free = f.store.presentation().isDeleteCandidateTrashReviewPresented() &&
                      c.blockers == DeleteCandidateTrashBlockers{};
    // Readiness ignores the loading and waitingForScan flags; only trashing, notPrepared and
    // indexing make the library unready.
    EXPECT_EQ(f.store.trash().isLibraryReadyForTrash(),
              !c.blockers.trashing && !c.blockers.notPrepared && !c.blockers.indexing);
    EXPECT_EQ(f.store.trash().isTrashReviewLoading(), c.blockers.loading);
    EXPECT_EQ(f.store.trash().canTrashSelectedTrashReviewRecords(), free && !c.selectedRecords.empty());
    EXPECT_EQ(f.store.trash().canTrashLoadedTrashReviewRecords(), free && c.trashableCount != 0);
    // canTrash over the loaded records ignores the ticks and equals free; an empty list is never
    // trashable.
    EXPECT_EQ(f.store.trash().canTrash(browserRecords), free);
    EXPECT_FALSE(f.store.trash().canTrash({}));
  }
}

// In the expected result, a failure is offered for retry only if its path is loaded, not missing
// and not also listed in trashedPaths, and the list keeps browser order. So /failed-b precedes
// /failed-a even though /failed-a failed first, and /not-loaded, /later-trashed and
// /failed-missing are all dropped.
TEST(ImageLibraryStoreProjections, OnlyFailuresStillUntrashedAreOfferedForRetry) {
  OfflineStore f;
  f.store.presentation().setIsDeleteCandidateTrashReviewPresented(true);
  f.store.trash().trashReviewBrowser().setRecords({
      record(RecordSpec{.path = "/later-trashed", .deleteCandidate = true}),
      record(RecordSpec{.path = "/failed-b", .deleteCandidate = true}),
      record(RecordSpec{.path = "/failed-missing", .deleteCandidate = true, .isMissing = true}),
      record(RecordSpec{.path = "/failed-a", .deleteCandidate = true}),
      record(RecordSpec{.path = "/fine", .deleteCandidate = true}),
  });
  // Before any trash summary exists there is nothing to retry.
  EXPECT_TRUE(f.store.trash().retryableFailedTrashRecords().empty());
  EXPECT_FALSE(f.store.trash().canRetryFailedTrash());

  ImageTrashSummary summary;
  summary.trashedPaths = {"/later-trashed", "/other"};
  for (const char* path : {"/failed-a", "/later-trashed", "/failed-missing", "/failed-b", "/not-loaded"}) {
    summary.failures.push_back(ImageTrashFailure{.path = path, .message = "failed", .notice = std::nullopt});
  }
  TrashModelTestAccess::setLastTrashSummary(f.store.trash(), summary);
  EXPECT_EQ(pathsOf(f.store.trash().retryableFailedTrashRecords()),
            (std::vector<std::string>{"/failed-b", "/failed-a"}));
  EXPECT_TRUE(f.store.trash().canRetryFailedTrash());
  // Indexing blocks the retry even though the retry list is still non-empty.
  LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
  EXPECT_FALSE(f.store.trash().canRetryFailedTrash());
}

// ---- The derived-values signal ----

struct DerivedSignalCount {
  // The lambda captures this, so each emission of derivedValuesChanged bumps this object's count.
  explicit DerivedSignalCount(ImageLibraryStore& store) {
    QObject::connect(&store.projections(), &StoreProjections::derivedValuesChanged, [this] { ++count; });
  }
  int count = 0;
};

// Rule pinned here: a change to any input of a projection emits derivedValuesChanged exactly once,
// never synchronously, after the current event-loop turn. Several changes in one turn coalesce
// into a single emission. Setting a value equal to the current one, or changing fields no
// projection reads, emits nothing.
TEST(ImageLibraryStoreProjections, EachInputChangeSignalsOnceAfterTheTurn) {
  struct Case {
    const char* name;
    std::function<void(OfflineStore&)> change;
    int emissions;
  };
  const std::vector<Case> cases = {
      {"window records", [](OfflineStore& f) { f.load({"/x"}); }, 1},
      {"window has more", [](OfflineStore& f) { f.store.results().resultWindow().setHasMoreRecords(true); },
       1},
      {"focus",
       [](OfflineStore& f) {
         f.store.results().selection().setPrimaryImage(lorvex::testing::imageOfPath("/r1"));
       },
       1},
      {"selected paths",
       [](OfflineStore& f) {
         f.store.results().selection().setSelectedImages(lorvex::testing::imagesOfPaths({"/r0", "/r1"}));
       },
       1},
      {"anchor",
       [](OfflineStore& f) {
         f.store.results().selection().setAnchorImage(lorvex::testing::imageOfPath("/r1"));
       },
       1},
      {"browser records",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setRecords(testing::records({"/t"})); }, 1},
      {"browser ticks",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setSelectedPaths({"/t"}); }, 1},
      {"browser reloading",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setIsReloading(true); }, 1},
      {"browser loading more",
       [](OfflineStore& f) { f.store.trash().trashReviewBrowser().setIsLoadingMore(true); }, 1},
      {"tag list expanded", [](OfflineStore& f) { f.store.presentation().setIsFilterTagListExpanded(true); },
       1},
      {"tag popover", [](OfflineStore& f) { f.store.presentation().setIsTagAdditionPopoverPresented(true); },
       1},
      {"model popover",
       [](OfflineStore& f) { f.store.presentation().setIsModelSelectionPopoverPresented(true); }, 1},
      {"trash review shown",
       [](OfflineStore& f) { f.store.presentation().setIsDeleteCandidateTrashReviewPresented(true); }, 1},
      {"slideshow shown", [](OfflineStore& f) { f.store.presentation().setIsSlideshowPresented(true); }, 1},
      {"slideshow count", [](OfflineStore& f) { f.store.presentation().setSlideshowVisibleCount(3); }, 1},
      {"trash summary",
       [](OfflineStore& f) {
         TrashModelTestAccess::setLastTrashSummary(f.store.trash(), ImageTrashSummary{});
       },
       1},
      {"saved tags",
       [](OfflineStore& f) { FiltersModelTestAccess::setSavedFilterTags(f.store.filters(), {"a"}); }, 1},
      {"tag suggestions",
       [](OfflineStore& f) {
         SuggestionsModelTestAccess::setTagSuggestions(f.store.suggestions(), {{"a", 1}});
       },
       1},
      {"concept suggestions",
       [](OfflineStore& f) {
         SuggestionsModelTestAccess::setTagConceptSuggestions(f.store.suggestions(), {{1, "A", 1}});
       },
       1},
      {"preparation needed", [](OfflineStore& f) { f.store.context().setNeedsLiveServicePreparation(true); },
       1},
      {"preparing",
       [](OfflineStore& f) { LibraryModelTestAccess::setIsPreparingLibrary(f.store.library(), true); }, 1},
      {"indexing", [](OfflineStore& f) { LibraryModelTestAccess::setIsIndexing(f.store.library(), true); },
       1},
      {"trashing",
       [](OfflineStore& f) { TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store.trash(), true); },
       1},
      {"page loading",
       [](OfflineStore& f) { ResultsModelTestAccess::setIsLoadingNextPage(f.store.results(), true); }, 1},
      {"trash review page task",
       [](OfflineStore& f) { TrashModelTestAccess::setLoadMoreTask(f.store.trash(), runningTask()); }, 1},
      {"everything at once",
       [](OfflineStore& f) {
         f.load({"/x", "/y"}, true);
         f.store.results().selection().selectSingle(lorvex::testing::imageOfPath("/y"));
         LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
         TrashModelTestAccess::setIsTrashingDeleteCandidates(f.store.trash(), true);
         f.store.presentation().setIsSlideshowPresented(true);
         f.store.trash().trashReviewBrowser().setIsReloading(true);
         SuggestionsModelTestAccess::setTagSuggestions(f.store.suggestions(), {{"a", 1}});
       },
       1},
      {"equal values",
       [](OfflineStore& f) {
         LibraryModelTestAccess::setIsIndexing(f.store.library(), false);
         f.store.results().selection().setPrimaryImage(lorvex::testing::imageOfPath("/r0"));
         f.store.presentation().setSlideshowVisibleCount(1);
         // Reloading the same two paths counts as no change, just like the equal flags above.
         f.load({"/r0", "/r1"});
       },
       0},
      {"no input of a projection",
       [](OfflineStore& f) {
         ResultsModelTestAccess::setSearchResultsResetCount(f.store.results(), 4);
         ResultsModelTestAccess::setIsLoading(f.store.results(), true);
         f.store.presentation().setIsLibrarySectionExpanded(false);
         f.store.presentation().setSlideshowIntervalSeconds(10);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineStore f;
    // The baseline load is drained before counting starts, so the signal queued by the setup
    // itself is not counted.
    f.load({"/r0", "/r1"});
    testing::drainEvents();
    DerivedSignalCount derived(f.store);
    c.change(f);
    // Checked before draining, which proves the emission is queued rather than made directly from
    // the setter.
    EXPECT_EQ(derived.count, 0) << "emitted before the turn ended";
    testing::drainEvents();
    EXPECT_EQ(derived.count, c.emissions);
  }
}

// The field signal fires at once and the derived signal follows in a later turn. Trace: setting
// indexing true records "indexing"; the drain delivers "derived, ready no"; the handler then flips
// indexing to false, which records "indexing" at once; the next turn delivers "derived, ready
// yes". At that point the size is 4, so no further flip happens.
TEST(ImageLibraryStoreProjections, TheDerivedSignalFollowsTheTurnsFieldSignals) {
  OfflineStore f;
  std::vector<std::string> order;
  QObject::connect(&f.store.library(), &LibraryModel::isIndexingChanged,
                   [&] { order.push_back("indexing"); });
  QObject::connect(&f.store.projections(), &StoreProjections::derivedValuesChanged, [&] {
    order.push_back(std::string("derived, ready ") +
                    (f.store.trash().isLibraryReadyForTrash() ? "yes" : "no"));
    // A change made in answer is announced in a later turn, not lost and not looping in this one.
    if (order.size() < 4)
      LibraryModelTestAccess::setIsIndexing(f.store.library(), !f.store.library().isIndexing());
  });
  LibraryModelTestAccess::setIsIndexing(f.store.library(), true);
  testing::drainEvents();
  EXPECT_EQ(order,
            (std::vector<std::string>{"indexing", "derived, ready no", "indexing", "derived, ready yes"}));
}

// An emission still queued when the store is destroyed is dropped, so the lambda never touches the
// destroyed store.
TEST(ImageLibraryStoreProjections, ADestroyedStoreSendsNoQueuedSignal) {
  auto f = std::make_unique<OfflineStore>();
  int count = 0;
  QObject::connect(&f->store.projections(), &StoreProjections::derivedValuesChanged, [&] { ++count; });
  LibraryModelTestAccess::setIsIndexing(f->store.library(), true);
  f.reset();
  testing::drainEvents();
  EXPECT_EQ(count, 0);
}

// ---- Flows nobody waits for ----

// Sleeps on the store's fake clock inside the store's scope, then counts itself done.
QCoro::Task<void> sleepThenCount(ImageLibraryStore& store, std::shared_ptr<int> finished) {
  // Holding the frame for the coroutine's lifetime ties the coroutine to the store's scope, so
  // ending the scope can stop it at its suspension point.
  auto frame = co_await store.context().scope().enter();
  // Sleeps on the store's fake clock, which moves only through f.clock.advance. The count rises
  // only when the sleep reports that it completed.
  const bool slept = co_await store.context().clock().sleep(1'000);
  if (slept) ++*finished;
}

// The widget is destroyed at the end of the block while its flow keeps running, because the task
// belongs to the store's context and not to the object that started it. task is captured by
// reference so the test can inspect it afterwards.
TEST(ImageLibraryStoreProjections, ADetachedFlowOutlivesTheObjectThatStartedIt) {
  OfflineStore f;
  auto finished = std::make_shared<int>(0);
  StoreTask<void> task;
  {
    auto widget = std::make_unique<QObject>();
    // What a view does on a click: start the store's work and forget it.
    auto onClick = [&f, &task, finished] {
      task = f.store.context().startDetached(
          [&store = f.store, finished] { return sleepThenCount(store, finished); });
    };
    QObject::connect(widget.get(), &QObject::objectNameChanged, onClick);
    // setObjectName emits objectNameChanged at once, running onClick inside the block just as a
    // click handler would.
    widget->setObjectName("clicked");
  }
  ASSERT_TRUE(task);
  EXPECT_FALSE(task.isFinished());
  // Advancing by exactly the sleep duration completes the sleep; the drain then lets the coroutine
  // resume and finish.
  f.clock.advance(1'000);
  testing::drainEvents();
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(*finished, 1);
}

TEST(ImageLibraryStoreProjections, ADetachedFlowEndsWithTheStore) {
  auto f = std::make_unique<OfflineStore>();
  auto finished = std::make_shared<int>(0);
  StoreTask<void> task = f->store.context().startDetached(
      [&store = f->store, finished] { return sleepThenCount(store, finished); });
  // A use count above one shows that the work and the suspended coroutine hold their own
  // references to the counter.
  ASSERT_GT(finished.use_count(), 1);  // held by the work and its suspended coroutine
  ASSERT_FALSE(task.isFinished());
  // Destroying the store ends its scope while the flow is still asleep, so the task must come out
  // cancelled.
  f.reset();
  testing::drainEvents();
  EXPECT_TRUE(task.isCancelled());
  EXPECT_EQ(*finished, 0);
  // The count returning to one shows the coroutine frames were destroyed rather than left
  // suspended.
  EXPECT_EQ(finished.use_count(), 1) << "the flow's frames were not freed";
}

TEST(ImageLibraryStoreProjections, ADetachedFlowsErrorIsLogged) {
  OfflineStore f;
  std::vector<std::string> logged;
  // setLogSink returns the previous sink, which is restored below. The new sink captures logged by
  // reference, so it must be removed before logged goes out of scope. Only error-level messages
  // are kept.
  const platform::LogSink previous =
      platform::setLogSink([&logged](platform::LogLevel level, std::string_view, std::string_view message) {
        if (level == platform::LogLevel::error) logged.emplace_back(message);
      });
  auto failing = [&store = f.store]() -> QCoro::Task<void> {
    auto frame = co_await store.context().scope().enter();
    co_await store.context().clock().sleep(10);
    throw std::runtime_error("disk gone");
  };
  StoreTask<void> task = f.store.context().startDetached(failing);
  f.clock.advance(10);
  testing::drainEvents();
  platform::setLogSink(previous);
  EXPECT_TRUE(task.isFinished());
  // The logged line is a fixed prefix followed by the exception's what() text.
  EXPECT_EQ(logged, (std::vector<std::string>{"a detached store flow failed: disk gone"}));
}

}  // namespace
}  // namespace lorvex
