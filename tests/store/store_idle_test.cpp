/*
 * Checks isStoreSettled and waitUntilStoreIdle against each kind of work a store can have. Every
 * busy flag and every flow handle, set through the owning model's test access, must make the store
 * unsettled and make a brief wait fail. Clearing the flag, or putting a finished handle in its
 * place, must settle the store again. The wait must also deliver events that keep posting further
 * events, outlast a held library call until its result is applied, and wait for jobs on either of
 * the store's thread pools and for what they post.
 */
#include "store/store_idle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "store/async/store_task.h"
#include "store/concepts/tag_concepts_model_test_access.h"
#include "store/event_loop.h"
#include "store/library/background_library_sync_test_access.h"
#include "store/library/library_model_test_access.h"
#include "store/results/results_model_test_access.h"
#include "store/review/review_model_test_access.h"
#include "store/suggestions/suggestions_model_test_access.h"
#include "store/support/store_harness.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex {
namespace {

using namespace std::chrono_literals;

// Generous: the waits below that must succeed end as soon as the store is idle.
constexpr std::chrono::milliseconds kLongEnough = 10s;
// For waits that must fail: what they wait for is held until the test lets it go.
constexpr std::chrono::milliseconds kBriefly = 20ms;

// A flow asleep on the fake clock, which no test advances: never finishes by itself.
template <typename T>
StoreTask<T> sleepingFlow(ImageLibraryStore& store) {
  auto body = [&store](std::stop_token stop) -> QCoro::Task<T> {
    auto frame = co_await store.context().scope().enter();
    co_await store.context().clock().sleep(3'600'000'000'000, stop);
    // This line is never reached during a case; it only gives a non-void body the value its task
    // type needs.
    if constexpr (!std::is_void_v<T>) co_return T{};
  };
  return startStoreTask(store.context().scope(), body);
}

// A flow that has already ended.
template <typename T>
StoreTask<T> finishedFlow(ImageLibraryStore& store) {
  // The body returns with no await, so the flow has ended by the time a case puts its handle in
  // place, and the settled check that follows relies on that.
  auto body = [](std::stop_token) -> QCoro::Task<T> {
    // if constexpr lets one body serve both kinds of task: a void task may not co_return a value,
    // and a value task must.
    if constexpr (std::is_void_v<T>) {
      co_return;
    } else {
      co_return T{};
    }
  };
  return startStoreTask(store.context().scope(), body);
}

// For each case, a new store is settled and idle, the busy state makes it unsettled and makes the
// short wait fail, and the finish settles it again. For flows, the finish swaps in an ended handle
// instead of clearing one, so a handle that is held but finished must not count as work.
TEST(StoreIdle, EveryBusyFlagAndEveryUnfinishedFlowKeepsTheStoreUnsettled) {
  using Store = ImageLibraryStore;
  using Access = ResultsModelTestAccess;
  // A case makes one field busy and then undoes it through the same setter.
  struct Case {
    const char* name;
    std::function<void(Store&)> makeBusy;
    std::function<void(Store&)> finish;  // leaves a finished handle in place, or clears the flag
  };
  // One row per field: a flag set, or a flow handle of a flow still running, each set through the
  // test access of the model that owns it.
  auto resultsFlag = [](const char* name, void (*setter)(ResultsModel&, bool)) {
    return Case{name, [setter](Store& s) { setter(s.results(), true); },
                [setter](Store& s) { setter(s.results(), false); }};
  };
  // valueType is a default-made task of the setter's handle type, and its value_type picks T, so
  // StoreTask<FirstRows>() makes both the sleeping and the finished flow StoreTask<FirstRows>.
  auto resultsFlow = [](const char* name, auto setter, auto valueType) {
    using T = typename decltype(valueType)::value_type;
    return Case{name, [setter](Store& s) { setter(s.results(), sleepingFlow<T>(s)); },
                [setter](Store& s) { setter(s.results(), finishedFlow<T>(s)); }};
  };
  using Library = LibraryModelTestAccess;
  auto libraryFlag = [](const char* name, void (*setter)(LibraryModel&, bool)) {
    return Case{name, [setter](Store& s) { setter(s.library(), true); },
                [setter](Store& s) { setter(s.library(), false); }};
  };
  auto libraryFlow = [](const char* name, void (*setter)(LibraryModel&, StoreTask<void>)) {
    return Case{name, [setter](Store& s) { setter(s.library(), sleepingFlow<void>(s)); },
                [setter](Store& s) { setter(s.library(), finishedFlow<void>(s)); }};
  };
  using Sync = BackgroundLibrarySyncTestAccess;
  // Background sync state lives in an object reached through the library model, and its flags and
  // flows are set on that object directly.
  auto syncFlag = [](const char* name, void (*setter)(BackgroundLibrarySync&, bool)) {
    return Case{name, [setter](Store& s) { setter(s.library().backgroundSync(), true); },
                [setter](Store& s) { setter(s.library().backgroundSync(), false); }};
  };
  auto syncFlow = [](const char* name, void (*setter)(BackgroundLibrarySync&, StoreTask<void>)) {
    return Case{name, [setter](Store& s) { setter(s.library().backgroundSync(), sleepingFlow<void>(s)); },
                [setter](Store& s) { setter(s.library().backgroundSync(), finishedFlow<void>(s)); }};
  };
  auto reviewFlow = [](const char* name, void (*setter)(ReviewModel&, StoreTask<void>)) {
    return Case{name, [setter](Store& s) { setter(s.review(), sleepingFlow<void>(s)); },
                [setter](Store& s) { setter(s.review(), finishedFlow<void>(s)); }};
  };
  // The list has twelve flags and eleven flow handles, spread over the results, library, sync,
  // suggestions, trash, concepts and review models.
  const std::vector<Case> cases{
      resultsFlag("isLoading", &Access::setIsLoading),
      resultsFlag("isLoadingNextPage", &Access::setIsLoadingNextPage),
      resultsFlag("isBackgroundRefreshingResults", &Access::setIsBackgroundRefreshingResults),
      libraryFlag("isIndexing", &Library::setIsIndexing),
      libraryFlag("isLibrarySyncInProgress", &Library::setIsLibrarySyncInProgress),
      syncFlag("isBackgroundSyncing", &Sync::setIsBackgroundSyncing),
      libraryFlag("isPreparingLibrary", &Library::setIsPreparingLibrary),
      libraryFlag("isLoadingRegisteredFolders", &Library::setIsLoadingRegisteredFolders),
      Case{"isTagSuggestionLoading",
           [](Store& s) { SuggestionsModelTestAccess::setIsTagSuggestionLoading(s.suggestions(), true); },
           [](Store& s) { SuggestionsModelTestAccess::setIsTagSuggestionLoading(s.suggestions(), false); }},
      Case{"isModelSuggestionLoading",
           [](Store& s) { SuggestionsModelTestAccess::setIsModelSuggestionLoading(s.suggestions(), true); },
           [](Store& s) { SuggestionsModelTestAccess::setIsModelSuggestionLoading(s.suggestions(), false); }},
      Case{"isTrashingDeleteCandidates",
           [](Store& s) { TrashModelTestAccess::setIsTrashingDeleteCandidates(s.trash(), true); },
           [](Store& s) { TrashModelTestAccess::setIsTrashingDeleteCandidates(s.trash(), false); }},
      Case{
          "isTagConceptMutationInProgress",
          [](Store& s) { TagConceptsModelTestAccess::setIsTagConceptMutationInProgress(s.concepts(), true); },
          [](Store& s) {
            TagConceptsModelTestAccess::setIsTagConceptMutationInProgress(s.concepts(), false);
          }},
      resultsFlow("refreshSearchTask", &Access::setRefreshSearchTask, StoreTask<FirstRows>()),
      resultsFlow("loadMoreTask", &Access::setLoadMoreTask, StoreTask<bool>()),
      resultsFlow("backgroundResultRefreshTask", &Access::setBackgroundResultRefreshTask, StoreTask<void>()),
      resultsFlow("backgroundThumbnailGenerationTask", &Access::setBackgroundThumbnailGenerationTask,
                  StoreTask<void>()),
      syncFlow("backgroundLibrarySyncTask", &Sync::setBackgroundLibrarySyncTask),
      syncFlow("backgroundLibrarySyncMonitorRecoveryTask",
               &Sync::setBackgroundLibrarySyncMonitorRecoveryTask),
      libraryFlow("launchWorkflowTask", &Library::setLaunchWorkflowTask),
      libraryFlow("thumbnailCacheMaintenanceTask", &Library::setThumbnailCacheMaintenanceTask),
      Case{"deleteCandidateTrashReviewLoadMoreTask",
           [](Store& s) { TrashModelTestAccess::setLoadMoreTask(s.trash(), sleepingFlow<bool>(s)); },
           [](Store& s) { TrashModelTestAccess::setLoadMoreTask(s.trash(), finishedFlow<bool>(s)); }},
      reviewFlow("deleteCandidateFeedbackDismissTask",
                 &ReviewModelTestAccess::setDeleteCandidateFeedbackDismissTask),
      reviewFlow("deleteCandidateRestoreTask", &ReviewModelTestAccess::setDeleteCandidateRestoreTask),
  };
  // One harness serves all cases, but each case makes its own store, so no busy state carries over
  // from one case to the next.
  testing::StoreHarness harness;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
    // This is the baseline: a new store must already be settled, and the wait must succeed.
    EXPECT_TRUE(isStoreSettled(*store));
    EXPECT_TRUE(waitUntilStoreIdle(*store, kLongEnough));
    c.makeBusy(*store);
    EXPECT_FALSE(isStoreSettled(*store));
    // Nothing clears the busy state during this wait, so it must run out its 20 ms and report
    // failure.
    EXPECT_FALSE(waitUntilStoreIdle(*store, kBriefly));
    c.finish(*store);
    EXPECT_TRUE(isStoreSettled(*store));
    EXPECT_TRUE(waitUntilStoreIdle(*store, kLongEnough));
  }
}

// Trace: the first delivery makes delivered 1, which is odd, so a timer follows; at 2, which is
// even, a queued call follows; at 60 nothing more is posted. All 60 links run only if the wait
// keeps going while each link adds the next, with no flag or flow to show it.
TEST(StoreIdle, TheWaitDeliversEveryEventPostedWhileItRuns) {
  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
  // Each link of the chain posts the next, alternating queued calls and zero-length timers.
  constexpr int kLinks = 60;
  int delivered = 0;
  // link captures itself and delivered by reference, and both outlive the wait that delivers every
  // posted copy.
  std::function<void()> link = [&] {
    if (++delivered == kLinks) return;
    if (delivered % 2 == 0) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), link, Qt::QueuedConnection);
    } else {
      QTimer::singleShot(0, QCoreApplication::instance(), link);
    }
  };
  // Only this first link is posted before the wait; the other 59 are posted from inside the chain.
  QMetaObject::invokeMethod(QCoreApplication::instance(), link, Qt::QueuedConnection);

  EXPECT_TRUE(waitUntilStoreIdle(*store, kLongEnough));
  EXPECT_EQ(delivered, kLinks);
}

TEST(StoreIdle, AHeldLibraryCallKeepsTheStoreBusyUntilItsResultIsApplied) {
  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
  RegisteredFolderSummary photos;
  photos.path = "/photos";
  harness.service->setRegisteredFolderSummaries({photos});
  // Holding the call leaves loadRegisteredFolderSummaries suspended with no answer, and the test
  // sets no busy flag of its own.
  harness.service->hold("registeredFolderSummaries");
  QCoro::Task<void> load = store->library().loadRegisteredFolderSummaries();
  ASSERT_TRUE(harness.service->waitForHeld("registeredFolderSummaries"));

  // While the call is held, the store counts as busy and the load task is not ready.
  EXPECT_FALSE(waitUntilStoreIdle(*store, kBriefly));
  EXPECT_FALSE(load.isReady());

  harness.service->release(harness.service->heldCalls("registeredFolderSummaries").front().id);
  // The wait must last past the release until the summaries are written: after it, the checks find
  // the load done, the loading flag cleared and /photos applied.
  EXPECT_TRUE(waitUntilStoreIdle(*store, kLongEnough));
  EXPECT_TRUE(load.isReady());
  EXPECT_FALSE(store->library().isLoadingRegisteredFolders());
  ASSERT_EQ(store->library().registeredFolderSummaries().size(), 1u);
  EXPECT_EQ(store->library().registeredFolderSummaries().front().path, "/photos");
}

// For each pool, a job blocked on a latch keeps the wait failing. Counting the latch down lets the
// job run and post a queued call, and the wait may return only once that call has set applied.
TEST(StoreIdle, APoolJobOfTheStoreCountsUntilItHasEndedAndWhatItPostedIsDelivered) {
  testing::StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
  for (QThreadPool* pool : {&store->context().userInitiatedPool(), &store->context().utilityPool()}) {
    SCOPED_TRACE(pool == &store->context().utilityPool() ? "utility pool" : "user-initiated pool");
    // Shared ownership keeps the latch alive for the job, which may still be ending when the loop
    // moves on to the next pool.
    auto release = std::make_shared<std::latch>(1);
    bool applied = false;
    // No flag or handle tells of this job: only the pool does, and then its posted result.
    pool->start([release, &applied] {
      release->wait();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [&applied] { applied = true; }, Qt::QueuedConnection);
    });
    // The job is still parked on the latch, so the brief wait must fail.
    EXPECT_FALSE(waitUntilStoreIdle(*store, kBriefly));
    release->count_down();
    EXPECT_TRUE(waitUntilStoreIdle(*store, kLongEnough));
    EXPECT_TRUE(applied);
  }
}

}  // namespace
}  // namespace lorvex
