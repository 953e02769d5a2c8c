// Scans run through the store's indexing runner: the progress reaches the store in batches, in
// order, each shown by its last value however slowly the store reads; the results refresh at most
// every 100 images or 2 s of monotonic time while indexing (never during discovery); the progress
// is cleared before the outcome is handed back; and a scan outliving its store is stopped and
// touches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/library_error.h"
#include "store/event_loop.h"
#include "store/library/library_model_test_access.h"
#include "store/support/store_harness.h"

namespace lorvex::testing {
namespace {

using Progress = ImageLibraryIndexingProgress;
using Priority = LibraryModel::IndexingPriority;
using Mode = ResultsModel::BackgroundResultRefreshMode;
// Short names for the two phases the rows below switch between.
constexpr auto kDiscovering = ImageLibraryIndexingPhase::discovering;
constexpr auto kIndexing = ImageLibraryIndexingPhase::indexing;

// Builds a progress value in which only the phase, the processed count and the indexed count vary:
// totals and failures stay at 0, and the path follows the processed count, so processed 7 gives
// "/library/7.png".
Progress progress(ImageLibraryIndexingPhase phase, std::int64_t indexed, std::int64_t processed = 0) {
  return Progress{.phase = phase,
                  .processedCount = processed,
                  .totalCount = 0,
                  .indexedCount = indexed,
                  .failedCount = 0,
                  .currentPath = "/library/" + std::to_string(processed) + ".png"};
}

// A summary that sets only the indexed image count and leaves every other field at its default.
ImageLibraryScanSummary summary(std::int64_t indexed) {
  ImageLibraryScanSummary result;
  result.indexedImageCount = indexed;
  return result;
}

// What runScan records: an empty error string means nothing was thrown, and done is set last,
// after valuesSeenAtReturn has been taken.
struct Outcome {
  bool done = false;
  std::optional<ImageLibraryScanSummary> summary;
  std::string error;
  std::size_t valuesSeenAtReturn = 0;
};

// Runs the scan and records what its caller gets back, and how many values the store had applied
// by then.
QCoro::Task<void> runScan(ImageLibraryStore& store, Priority priority,
                          LibraryModel::IndexingOperation operation, const std::vector<Progress>& seen,
                          Outcome& outcome) {
  // The operation is started outside the try, so only awaiting it can throw. A LibraryError is
  // recorded through localizedDescription and any other std::exception through what().
  auto run = store.library().runIndexingOperation(priority, std::move(operation));
  try {
    outcome.summary = co_await run;
  } catch (const LibraryError& error) {
    outcome.error = error.localizedDescription();
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  // This is read only once the caller has resumed. If it equals the final size of seen, no value
  // reached the store after the outcome was handed back.
  outcome.valuesSeenAtReturn = seen.size();
  outcome.done = true;
}

// A scan that waits for the test before each value: the pause is a held scanLibrary call, which the
// harness's drain knows to wait behind. Its summary counts the values.
LibraryModel::IndexingOperation pacedScan(std::shared_ptr<ScriptedImageLibraryService> service,
                                          std::vector<Progress> values) {
  // The lambda captures copies of the service pointer and the values. With "scanLibrary" held,
  // each of the n values waits behind one held call before it is reported, so n values need n
  // releases, and the summary reports n.
  return [service, values](const ImageLibraryServicing::ProgressHandler& report, std::stop_token stop) {
    for (const auto& value : values) {
      service->scanLibrary({}, report, stop);
      report(value);
    }
    return std::optional(summary(static_cast<std::int64_t>(values.size())));
  };
}

struct Fixture {
  // Three records give the refreshes something to find. The connection appends every non-empty
  // progress, so clearing the progress emits the signal but adds nothing to seen.
  Fixture() {
    harness.service->setRecords(makeLibraryRecords(3));
    QObject::connect(&store->library(), &LibraryModel::indexingProgressChanged, [this] {
      if (store->library().indexingProgress()) seen.push_back(*store->library().indexingProgress());
    });
  }
  // Each searchImages call the service saw is counted as one result refresh.
  std::size_t refreshCount() const { return harness.service->calls("searchImages").size(); }
  // Lets a paced scan report its next value, and waits until the store has applied it and every
  // refresh it started has ended or is held.
  bool letScanReport(const Progress& value) {
    // Fails if no scanLibrary call becomes held. Otherwise the oldest held call is released so the
    // scan reports its next value, and this then waits for that value to be the last one seen and
    // for the events to drain.
    if (!harness.service->waitForHeld("scanLibrary")) return false;
    harness.service->release(harness.service->heldCalls("scanLibrary").front().id);
    return runEventsUntil([&] { return !seen.empty() && seen.back() == value; }) && harness.drainEvents();
  }

  // Declared before store, so the store is built from a ready harness and is destroyed before it.
  StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
  std::vector<Progress> seen;
  Outcome outcome;
};

// 100 000 values: the first half are discovering with indexed 0, and the second half are indexing
// with indexed = i − 50 000. So i = 50 000 gives indexed 0, and the last value, i = 99 999, gives
// processed 99 999 and indexed 49 999.
TEST(ImageLibraryStoreIndexing, ValuesArriveInOrderTheLastOneLastHoweverSlowlyTheStoreReads) {
  constexpr std::int64_t kValues = 100'000;
  std::vector<Progress> sent;
  for (std::int64_t i = 0; i < kValues; ++i) {
    sent.push_back(i < kValues / 2 ? progress(kDiscovering, 0, i) : progress(kIndexing, i - kValues / 2, i));
  }
  for (const bool storeWaitsForTheWholeScan : {true, false}) {
    SCOPED_TRACE(storeWaitsForTheWholeScan ? "the store reads nothing until the scan has ended"
                                           : "reads as it goes");
    Fixture f;
    std::promise<void> allSent;
    // Reports every value without pausing and only then fulfils the promise. Its summary claims 50
    // 000 indexed images, the size of the indexing half.
    auto scan = [&sent, &allSent](const ImageLibraryServicing::ProgressHandler& report, std::stop_token) {
      for (const auto& value : sent) report(value);
      allSent.set_value();
      return std::optional(summary(kValues / 2));
    };
    auto run = runScan(*f.store, Priority::userInitiated, scan, f.seen, f.outcome);
    // While blocked here the main thread runs no events, so the store can only take up values
    // after all 100 000 have been sent.
    if (storeWaitsForTheWholeScan) allSent.get_future().wait();
    ASSERT_TRUE(runEventsUntil([&] { return f.outcome.done; }));
    // Never an older value after a newer one, and the last one shown before the outcome.
    ASSERT_FALSE(f.seen.empty());
    EXPECT_EQ(f.seen.back(), sent.back());
    // The predicate matches the first pair whose processed count fails to rise strictly. Finding
    // none means no value was repeated or shown out of order.
    EXPECT_EQ(std::adjacent_find(
                  f.seen.begin(), f.seen.end(),
                  [](const Progress& a, const Progress& b) { return a.processedCount >= b.processedCount; }),
              f.seen.end());
    EXPECT_EQ(f.outcome.valuesSeenAtReturn, f.seen.size());
    EXPECT_EQ(f.outcome.summary->indexedImageCount, kValues / 2);
    EXPECT_FALSE(f.store->library().indexingProgress().has_value());
    // Lets any refresh the scan started end before the fixture is destroyed.
    f.harness.drainEvents();
  }
}

// First row: 120 then 260, both indexing, so 260 is recorded. Second row: indexing 150 and then
// discovering 150, so the refresh still starts and records 150, although the value shown is the
// discovering one.
TEST(ImageLibraryStoreIndexing, ABatchIsShownByItsLastValueAndWeighedByItsLastIndexingOne) {
  // The values of a batch, and the count of the one refresh it starts.
  const std::vector<std::pair<std::vector<Progress>, int>> rows{
      {{progress(kIndexing, 120, 1), progress(kIndexing, 260, 2)}, 260},
      {{progress(kIndexing, 150, 1), progress(kDiscovering, 150, 2)}, 150}};
  for (const auto& [batch, recordedCount] : rows) {
    Fixture f;
    // Held before the scan starts, so the call made after the batch blocks and keeps the operation
    // running while the store is checked.
    f.harness.service->hold("scanLibrary");
    std::promise<void> allSent;
    auto scan = [&batch, &allSent, service = f.harness.service](
                    const ImageLibraryServicing::ProgressHandler& report, std::stop_token stop) {
      for (const auto& value : batch) report(value);
      allSent.set_value();
      service->scanLibrary({}, report, stop);
      return std::optional(summary(0));
    };
    auto run = runScan(*f.store, Priority::userInitiated, scan, f.seen, f.outcome);
    allSent.get_future().wait();  // the store reads nothing until the whole batch was sent
    // Once the call is held, the whole batch has been reported.
    ASSERT_TRUE(f.harness.service->waitForHeld("scanLibrary"));
    ASSERT_TRUE(f.harness.drainEvents());
    EXPECT_EQ(f.seen, std::vector<Progress>{batch.back()});
    EXPECT_EQ(f.refreshCount(), 1u);
    EXPECT_EQ(f.store->library().lastIndexingResultRefreshIndexedCount(), recordedCount);
    // Lets the held call return, so the scan finishes and the outcome arrives.
    f.harness.service->releaseAll();
    ASSERT_TRUE(runEventsUntil([&] { return f.outcome.done; }));
  }
}

TEST(ImageLibraryStoreIndexing, ResultsRefreshEveryHundredImagesOrTwoSecondsWhileIndexing) {
  // One scripted value: when it is reported, whether it must start exactly one refresh, and any
  // wall clock change made just before it.
  struct Step {
    double atSeconds;  // monotonic, since the scan started
    Progress value;
    bool refreshes;
    double wallShiftSeconds = 0;  // the system clock set by this much before the value
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  // Read as: a refresh needs more images indexed than at the last refresh, plus either 100 more or
  // 2 s since it. In "a few images after 2 s", 10 at 1.9 s does not refresh; 11 at 2.0 s does; 20
  // at 3.9 s is only 1.9 s later and does not; 21 at 4.0 s does.
  const Row rows[] = {
      {"discovery never refreshes",
       {{0.1, progress(kDiscovering, 500), false}, {5.0, progress(kDiscovering, 900), false}}},
      {"50, 120, 150 within a second: one refresh, at 120",
       {{0.2, progress(kIndexing, 50), false},
        {0.5, progress(kIndexing, 120), true},
        {0.9, progress(kIndexing, 150), false}}},
      {"a few images after 2 s",
       {{1.9, progress(kIndexing, 10), false},
        {2.0, progress(kIndexing, 11), true},
        {3.9, progress(kIndexing, 20), false},
        {4.0, progress(kIndexing, 21), true}}},
      {"no more indexed than at the last refresh",
       {{0.1, progress(kIndexing, 100), true},
        {9.0, progress(kIndexing, 100), false},
        {9.1, progress(kIndexing, 101), true}}},
      {"a wall clock set back an hour does not hold refreshes back",
       {{1.0, progress(kIndexing, 5), false, -3600},
        {2.5, progress(kIndexing, 6), true},
        {4.5, progress(kIndexing, 7), true}}},
      {"a wall clock set forward does not hurry them",
       {{1.0, progress(kIndexing, 5), false, 3600}, {1.5, progress(kIndexing, 6), false}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // Left over from an earlier scan: the runner starts the count and the time afresh.
    LibraryModelTestAccess::setLastIndexingResultRefreshIndexedCount(f.store->library(), 1000);
    // A start 5 s from zero means a last-refresh time left at zero would already look 5 s old, and
    // 50 at 0.2 s would refresh wrongly.
    f.harness.clock.advance(5'000'000'000);
    const std::int64_t start = f.harness.clock.monotonicNanoseconds();
    f.harness.service->hold("scanLibrary");
    std::vector<Progress> values;
    for (const auto& step : row.steps) values.push_back(step.value);
    auto run =
        runScan(*f.store, Priority::userInitiated, pacedScan(f.harness.service, values), f.seen, f.outcome);
    // The expected record starts from 0 and from the scan's start in seconds: 5e9 ns gives 5.0.
    int lastRefreshedCount = 0;
    double lastRefreshedAt = static_cast<double>(start) / 1e9;
    for (const auto& step : row.steps) {
      ASSERT_TRUE(f.harness.service->waitForHeld("scanLibrary"));
      // Only the wall clock moves here. The refresh timing must follow the monotonic time set
      // next.
      f.harness.clock.setWallTime(f.harness.clock.now() + step.wallShiftSeconds);
      // Advances monotonic time just far enough to reach start plus the step's offset. Starting at
      // 5e9, the step at 2.0 s follows one at 1.9 s (6.9e9 ns), so the clock moves 0.1e9 ns.
      f.harness.clock.advance(start + static_cast<std::int64_t>(step.atSeconds * 1e9) -
                              f.harness.clock.monotonicNanoseconds());
      const std::size_t refreshesBefore = f.refreshCount();
      ASSERT_TRUE(f.letScanReport(step.value));
      EXPECT_EQ(f.refreshCount() - refreshesBefore, step.refreshes ? 1u : 0u)
          << "at " << step.atSeconds << " s";
      if (step.refreshes) {
        // With no full-window refresh requested, an indexing refresh runs in leading-page mode.
        EXPECT_EQ(f.store->results().activeBackgroundResultRefreshMode(), Mode::leadingPage);
        lastRefreshedCount = static_cast<int>(step.value.indexedCount);
        lastRefreshedAt = static_cast<double>(f.harness.clock.monotonicNanoseconds()) / 1e9;
      }
      EXPECT_EQ(f.store->library().lastIndexingResultRefreshIndexedCount(), lastRefreshedCount);
      EXPECT_DOUBLE_EQ(f.store->library().lastIndexingResultRefreshAt(), lastRefreshedAt);
    }
    ASSERT_TRUE(runEventsUntil([&] { return f.outcome.done; }));
    EXPECT_FALSE(f.store->library().indexingProgress().has_value());
  }
}

TEST(ImageLibraryStoreIndexing, OnlyARefreshThatStartedIsRecorded) {
  Fixture f;
  // Requests a full-window refresh before the scan, so the first indexing refresh takes that mode
  // and uses up the request.
  f.store->results().setNeedsFullWindowResultRefresh(true);
  f.harness.service->hold("scanLibrary");
  // Held so that the first refresh stays in flight while the next values arrive.
  f.harness.service->hold("searchImages");
  const std::vector<Progress> values{progress(kIndexing, 120), progress(kIndexing, 300),
                                     progress(kIndexing, 310)};
  auto run = runScan(*f.store, Priority::utility, pacedScan(f.harness.service, values), f.seen, f.outcome);
  // 120 is at least 100 past the starting count of 0, so a refresh starts.
  ASSERT_TRUE(f.letScanReport(values[0]));
  EXPECT_EQ(f.harness.service->heldCalls("searchImages").size(), 1u);
  EXPECT_EQ(f.store->results().activeBackgroundResultRefreshMode(), Mode::fullWindow);
  EXPECT_FALSE(f.store->results().needsFullWindowResultRefresh());
  EXPECT_EQ(f.store->library().lastIndexingResultRefreshIndexedCount(), 120);
  // The refresh at 120 still runs: 300 is refused and changes nothing, so 310 (only 10 past what
  // was recorded) starts the next one once the first has ended.
  f.store->results().setNeedsFullWindowResultRefresh(true);
  ASSERT_TRUE(f.letScanReport(values[1]));
  EXPECT_EQ(f.refreshCount(), 1u);
  EXPECT_EQ(f.store->library().lastIndexingResultRefreshIndexedCount(), 120);
  EXPECT_TRUE(f.store->results().needsFullWindowResultRefresh());
  // Ends the refresh at 120, so that only after this can 310 start the next one.
  f.harness.service->release(f.harness.service->heldCalls("searchImages").front().id);
  ASSERT_TRUE(f.harness.drainEvents());
  ASSERT_TRUE(f.letScanReport(values[2]));
  EXPECT_EQ(f.refreshCount(), 2u);
  EXPECT_EQ(f.store->results().activeBackgroundResultRefreshMode(), Mode::fullWindow);
  EXPECT_EQ(f.store->library().lastIndexingResultRefreshIndexedCount(), 310);
  EXPECT_FALSE(f.store->results().needsFullWindowResultRefresh());
  f.harness.service->releaseAll();
  ASSERT_TRUE(runEventsUntil([&] { return f.outcome.done; }));
}

TEST(ImageLibraryStoreIndexing, TheCallerGetsTheOutcomeAfterTheProgressIsCleared) {
  struct Row {
    const char* name;
    Priority priority;
    std::optional<ImageLibraryScanSummary> summary;
    std::exception_ptr error;
    std::string expectedError;
  };
  // The rows alternate priorities, so each pool is checked both as the one used and as the one
  // left idle.
  const Row rows[] = {
      {"a summary", Priority::userInitiated, summary(7), nullptr, ""},
      {"nothing to record", Priority::utility, std::nullopt, nullptr, ""},
      {"a library error", Priority::userInitiated, std::nullopt,
       std::make_exception_ptr(LibraryError(LibraryError::Kind::database, "disk full")), "disk full"},
      {"any other error", Priority::utility, std::nullopt, std::make_exception_ptr(std::runtime_error("odd")),
       "odd"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.harness.service->hold("scanLibrary");
    // Reports 3, waits behind the held call, then either rethrows the row's error or returns its
    // summary.
    auto scan = [&row, service = f.harness.service](const ImageLibraryServicing::ProgressHandler& report,
                                                    std::stop_token stop) {
      report(progress(kIndexing, 3));
      service->scanLibrary({}, report, stop);
      if (row.error) std::rethrow_exception(row.error);
      return row.summary;
    };
    bool clearedBeforeReturn = false;
    // Each emission overwrites the flag, so it ends true only if the last change left no progress
    // while runScan had not yet set done.
    QObject::connect(&f.store->library(), &LibraryModel::indexingProgressChanged, [&] {
      clearedBeforeReturn = !f.store->library().indexingProgress() && !f.outcome.done;
    });
    auto run = runScan(*f.store, row.priority, scan, f.seen, f.outcome);
    ASSERT_TRUE(f.harness.service->waitForHeld("scanLibrary"));
    ASSERT_TRUE(f.harness.drainEvents());
    EXPECT_EQ(f.store->library().indexingProgress(), progress(kIndexing, 3));
    // Exactly one active thread in the pool matching the priority, and none in the other, shows
    // where the scan runs.
    const auto onPool = [](QThreadPool& pool) { return pool.activeThreadCount() == 1; };
    EXPECT_TRUE(onPool(row.priority == Priority::userInitiated ? f.harness.userInitiatedPool
                                                               : f.harness.utilityPool));
    EXPECT_FALSE(onPool(row.priority == Priority::userInitiated ? f.harness.utilityPool
                                                                : f.harness.userInitiatedPool));
    EXPECT_FALSE(f.harness.service->heldCalls("scanLibrary").front().stop.stop_requested())
        << "the store stops no scan";
    f.harness.service->releaseAll();
    ASSERT_TRUE(runEventsUntil([&] { return f.outcome.done; }));
    EXPECT_TRUE(clearedBeforeReturn);
    EXPECT_FALSE(f.store->library().indexingProgress().has_value());
    EXPECT_EQ(f.outcome.summary, row.summary);
    EXPECT_EQ(f.outcome.error, row.expectedError);
  }
}

TEST(ImageLibraryStoreIndexing, AScanOutlivingItsStoreIsStoppedAndTouchesNothing) {
  // The harness belongs to the test body, so the store can be destroyed while the harness and its
  // held call remain.
  StoreHarness harness;
  auto store = harness.makeStore();
  harness.service->hold("scanLibrary");
  // Shared, so the promise stays alive for whichever copy of the scan runs.
  auto reportedAfter = std::make_shared<std::promise<void>>();
  auto scan = [service = harness.service, reportedAfter](const ImageLibraryServicing::ProgressHandler& report,
                                                         std::stop_token stop) {
    // One value is sent before the hold. After release, 498 more follow (2 to 499), all reported
    // once the store is gone.
    report(progress(kIndexing, 1));
    service->scanLibrary({}, report, stop);
    for (int i = 2; i < 500; ++i) report(progress(kIndexing, i));
    reportedAfter->set_value();
    return std::optional(ImageLibraryScanSummary{});
  };
  // The task is kept but never awaited. It can only be checked for readiness.
  auto run = store->library().runIndexingOperation(Priority::userInitiated, scan);
  ASSERT_TRUE(harness.service->waitForHeld("scanLibrary"));
  // The stop token is taken from the held call, so it can be checked after the store is gone.
  const std::stop_token scanStop = harness.service->heldCalls("scanLibrary").front().stop;
  EXPECT_FALSE(scanStop.stop_requested());
  // Destroying the store requests the scan's stop.
  store.reset();
  EXPECT_TRUE(scanStop.stop_requested());
  harness.service->releaseAll();
  // Waits until every late value has been reported, so the drain below sees whatever they queued.
  reportedAfter->get_future().wait();
  EXPECT_TRUE(harness.drainEvents());
  // The task never completes, so nothing resumes into the destroyed store.
  EXPECT_FALSE(run.isReady());
}

}  // namespace
}  // namespace lorvex::testing
