// Background library sync on the fake clock and the scripted service: what a new sync holds, change
// batches debounced into one pass, batches held back while other library work runs, the program's
// own trash moves, the event position stored only after a clean pass, the recovery loop for missing
// folders, missing positions and a monitor that ended on its own, and the interval floors.
#include <gtest/gtest.h>

#include <QThread>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/library_error.h"
#include "services/folders/folder_change_monitoring.h"
#include "store/library/background_library_sync_test_access.h"
#include "store/library/library_model_test_access.h"
#include "store/store_idle.h"
#include "store/support/store_harness.h"
#include "store/trash/trash_model_test_access.h"

namespace lorvex::testing {
namespace {

// One second in nanoseconds, the unit of the fake clock; advance() multiplies fractional seconds
// by it, so 1.5 becomes 1'500'000'000.
constexpr std::int64_t kSecond = 1'000'000'000;
// Thirty seconds in nanoseconds. This is the same default interval the first test reads back from
// a new sync, so a Fixture built with defaults runs its recovery looks every 30 s of fake time.
constexpr std::uint64_t kRecoveryInterval = 30 * kSecond;
// Two folder roots used only as path strings given to the scripted service; no real folder is
// touched.
const std::string kA = "/lorvex-background-sync/a";
const std::string kB = "/lorvex-background-sync/b";

// The library as the scripted service reports it; the test changes it while the store runs.
struct Folders {
  // Guards every field below, because the service answers read them from whichever thread makes
  // the call (the restart test shows those calls run off the main thread) while the test body
  // writes them.
  std::mutex mutex;
  // A root listed in registered but not in available is away: with {kA, kB} registered and only
  // {kA} available, only kA is monitored and the recovery loop starts.
  std::vector<std::string> registered{kA};
  std::vector<std::string> available{kA};
  // The stored event position that folderEventCheckpoint reports and startMonitoring resumes from
  // (100 by default). Resetting it makes that answer an empty optional, which forces a full pass
  // at start.
  std::optional<std::uint64_t> checkpoint = 100;
  // When false, storeFolderEventID leaves checkpoint empty, so even after a full pass no usable
  // position exists and the recovery loop keeps running full passes.
  bool storingMakesACheckpoint = true;
  // Copied into every scan summary; a nonzero count is what keeps a pass from storing its event
  // position.
  std::int64_t failedFileCount = 0;
};

// Members are built in declaration order, so harness exists before store is made from it. The
// constructor body runs after both, so the answers apply to calls from start() onward.
struct Fixture {
  // The defaults, 2 s and 30 s, equal a new sync's initial values. The floor test passes
  // out-of-range values here to see them clamped.
  explicit Fixture(double debounceSeconds = 2.0, std::uint64_t recoveryInterval = kRecoveryInterval)
      : debounceSeconds(debounceSeconds), recoveryInterval(recoveryInterval) {
    auto& service = *harness.service;
    // Answers with both lists, copied under the lock, so a test may change them between calls.
    service.setAnswer("registeredFolderRoots", [this](const ServiceCall&) {
      std::lock_guard lock(folders.mutex);
      return std::any(RegisteredFolderRoots{folders.registered, folders.available});
    });
    // Returns the available roots. The tests use the count of these calls to tell whether a pass
    // has begun, since each pass that runs makes one.
    service.setAnswer("restoreFolderAccess", [this](const ServiceCall&) {
      std::lock_guard lock(folders.mutex);
      return std::any(folders.available);
    });
    // Echoes the asked paths together with the stored position, or an empty optional when there is
    // none.
    service.setAnswer("folderEventCheckpoint", [this](const ServiceCall& call) {
      std::lock_guard lock(folders.mutex);
      if (!folders.checkpoint) return std::any(std::optional<RegisteredFolderEventCheckpoint>());
      return std::any(std::optional(RegisteredFolderEventCheckpoint{call.paths, *folders.checkpoint}));
    });
    // A fixed current event id. A full pass taken with no checkpoint stores exactly this value
    // (500).
    service.setAnswer("currentFolderEventID",
                      [](const ServiceCall&) { return std::any(std::uint64_t{500}); });
    // call.number carries the event id being stored. It becomes the new checkpoint only while
    // storingMakesACheckpoint is set.
    service.setAnswer("storeFolderEventID", [this](const ServiceCall& call) {
      std::lock_guard lock(folders.mutex);
      if (folders.storingMakesACheckpoint) folders.checkpoint = static_cast<std::uint64_t>(call.number);
      return std::any();
    });
    // One answer shared by the full and the changed-path scans. Each reports 4 files scanned and
    // indexed, plus the configured failure count.
    const auto scan = [this](const ServiceCall&) {
      std::lock_guard lock(folders.mutex);
      return std::any(ImageLibraryScanSummary{.scannedFileCount = 4,
                                              .indexedImageCount = 4,
                                              .failedFileCount = folders.failedFileCount,
                                              .failures = {}});
    };
    service.setAnswer("scanLibrary", scan);
    service.setAnswer("scanChangedPaths", scan);
  }

  // Draining lets the start's pool work and its posted results finish, so monitoring or a first
  // full pass is done before the test asserts.
  void start() {
    store->library().backgroundSync().startBackgroundLibrarySync(debounceSeconds, recoveryInterval);
    harness.drainEvents();
  }
  // Draining after delivery lets the posted batch reach the planner. A failed ASSERT here ends
  // only this helper, not the calling test.
  void deliver(std::vector<std::string> paths, std::optional<std::uint64_t> eventID,
               bool fullRescan = false) {
    ASSERT_TRUE(harness.service->deliverFolderChanges({std::move(paths), eventID, fullRescan}));
    harness.drainEvents();
  }
  // Rounds to whole nanoseconds (1.999 s becomes 1'999'000'000), then drains so any timer that
  // just came due, and the work it posts, runs before the caller checks.
  void advance(double seconds) {
    harness.clock.advance(static_cast<std::int64_t>(std::llround(seconds * kSecond)));
    harness.drainEvents();
  }
  // kA and kB both available from now: the recovery loop's next look monitors both, and it ends.
  void bothBackAtTheNextLook() {
    {
      std::lock_guard lock(folders.mutex);
      folders.available = {kA, kB};
    }
    // Exactly one default recovery interval, so exactly one more look happens.
    advance(30.0);
    EXPECT_EQ(pathsOf("startMonitoring"), (std::vector<std::string>{kA, kB}));
    EXPECT_FALSE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
        store->library().backgroundSync()));
  }
  std::size_t count(const std::string& name) const { return harness.service->calls(name).size(); }
  // Gives the paths of the latest call of that name, or an empty list when it was never called.
  std::vector<std::string> pathsOf(const std::string& name) const {
    const auto calls = harness.service->calls(name);
    return calls.empty() ? std::vector<std::string>{} : calls.back().paths;
  }
  // The monitoring and scanning calls, in order, without the reloads a pass ends with.
  std::vector<std::string> syncCalls() const {
    // Only these names count; any other service call a pass makes, such as its closing reloads, is
    // left out, so the order compared stays stable.
    const std::set<std::string> sync = {
        "registeredFolderRoots", "folderEventCheckpoint", "restoreFolderAccess",
        "currentFolderEventID",  "scanLibrary",           "scanChangedPaths",
        "storeFolderEventID",    "startMonitoring",       "stopMonitoring"};
    std::vector<std::string> names;
    for (const auto& call : harness.service->calls()) {
      if (sync.contains(call.name)) names.push_back(call.name);
    }
    return names;
  }

  double debounceSeconds;
  std::uint64_t recoveryInterval;
  Folders folders;
  StoreHarness harness;
  // Declared after harness so that harness is already constructed when makeStore runs.
  std::unique_ptr<ImageLibraryStore> store = harness.makeStore();
};

TEST(BackgroundLibrarySync, ANewSyncHoldsTheInitialValues) {
  StoreHarness h;
  auto store = h.makeStore();
  const BackgroundLibrarySync& sync = store->library().backgroundSync();
  EXPECT_EQ(sync.backgroundLibrarySyncDebounceSeconds(), 2.0);
  // 30 s expressed in nanoseconds.
  EXPECT_EQ(sync.monitorRecoveryIntervalNanos(), 30'000'000'000u);
  EXPECT_FALSE(sync.backgroundSyncPlanner().isMonitoring);
  EXPECT_FALSE(sync.backgroundSyncPlanner().hasPendingBatch);
  EXPECT_TRUE(sync.backgroundSyncPlanner().pendingChangedPaths.empty());
  EXPECT_TRUE(sync.backgroundSyncPlanner().locallyHandledTrashPaths.empty());
}

// Batches arrive at t=0 (id 11), t=1.5 (id 12) and t=3.0 (id 10). Each one restarts the 2 s
// debounce, so the single pass runs at t=5.0: no scan at 4.999, one scan at 5.0.
TEST(ImageLibraryStoreBackgroundSync, BatchesCloserThanTheDebounceMakeOnePassWithTheirMergedChanges) {
  Fixture f;
  f.start();
  ASSERT_EQ(f.pathsOf("startMonitoring"), std::vector<std::string>{kA});
  // Monitoring resumes from the stored position of 100.
  EXPECT_EQ(f.harness.service->calls("startMonitoring")[0].number, 100);
  // Posted without draining, so the next check sees the planner still untouched.
  ASSERT_TRUE(f.harness.service->deliverFolderChanges({{kA + "/2.png", kA + "/1.png"}, 11, false}));
  // The monitor's thread only posts: the planner changes on the main thread's next turn.
  EXPECT_FALSE(f.store->library().backgroundSync().backgroundSyncPlanner().hasPendingBatch);
  f.harness.drainEvents();
  EXPECT_TRUE(f.store->library().backgroundSync().backgroundSyncPlanner().hasPendingBatch);
  f.advance(1.5);
  f.deliver({kA + "/3.png", kA + "/1.png"}, 12);
  f.advance(1.5);
  f.deliver({kA + "/4.png"}, 10);
  f.advance(1.999);
  EXPECT_EQ(f.count("scanChangedPaths"), 0u);
  f.advance(0.001);
  ASSERT_EQ(f.count("scanChangedPaths"), 1u);
  // The three batches are merged, deduplicated (1.png came twice) and sorted, with the root kA
  // appended after the files.
  EXPECT_EQ(f.pathsOf("scanChangedPaths"),
            (std::vector<std::string>{kA + "/1.png", kA + "/2.png", kA + "/3.png", kA + "/4.png", kA}));
  // The highest id, 12, is stored rather than the last delivered one, 10.
  EXPECT_EQ(f.harness.service->calls("storeFolderEventID").back().number, 12);
  // The source, the roots, four distinct changed paths, and the time the pass ran.
  EXPECT_EQ(f.store->library().lastScanDiagnosticContext(),
            (ImageLibraryScanDiagnosticContext{
                ImageLibraryScanDiagnosticSource::backgroundChangedPaths, {kA}, 4, f.harness.clock.now()}));
  EXPECT_EQ(f.store->library().lastScanSummary()->indexedImageCount, 4);
  EXPECT_FALSE(f.store->library().backgroundSync().isBackgroundSyncing() ||
               f.store->library().isLibrarySyncInProgress());
  // Once the pass is over, the debounce task handle is cleared as well as the busy flags.
  EXPECT_FALSE(
      BackgroundLibrarySyncTestAccess::backgroundLibrarySyncTask(f.store->library().backgroundSync()));
}

TEST(ImageLibraryStoreBackgroundSync, ABatchArrivingDuringOtherLibraryWorkIsPassedAfterIt) {
  // Registration restarts background sync as it ends: the restart keeps the pending batch and
  // schedules it.
  const struct {
    const char* work;
    std::function<void(ImageLibraryStore&, bool)> setBusy;
    bool restartsAfter;
  } cases[] = {{"registration",
                [](ImageLibraryStore& s, bool busy) {
                  // Marks a registration as running through the test access; the flag alone is
                  // what holds the batch back.
                  LibraryModelTestAccess::setIsLibrarySyncInProgress(s.library(), busy);
                },
                true},
               {"trash",
                [](ImageLibraryStore& s, bool busy) {
                  TrashModelTestAccess::setIsTrashingDeleteCandidates(s.trash(), busy);
                },
                false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.work);
    Fixture f;
    f.start();
    c.setBusy(*f.store, true);
    f.deliver({kA + "/new.png"}, 7);
    // Twice the debounce passes while the work runs, yet no pass begins (no restoreFolderAccess)
    // and the batch stays pending.
    f.advance(4.0);
    EXPECT_EQ(f.count("restoreFolderAccess"), 0u);
    EXPECT_TRUE(f.store->library().backgroundSync().backgroundSyncPlanner().hasPendingBatch);
    c.setBusy(*f.store, false);
    if (c.restartsAfter) {
      // In the registration case, clearing the flag alone starts no pass; the restart that
      // registration ends with schedules the held batch.
      f.advance(1.0);
      auto restart = f.store->library().backgroundSync().restartBackgroundLibrarySync();
      f.harness.drainEvents();
      ASSERT_TRUE(restart.isReady());
      // The restart stops the running monitor once before starting the new one.
      EXPECT_EQ(f.count("stopMonitoring"), 1u);
      // The batch waits a full debounce counted from the restart: nothing at 1.999 s, the pass at
      // 2.0 s.
      f.advance(1.999);
      EXPECT_EQ(f.count("scanChangedPaths"), 0u);
      f.advance(0.001);
    } else {
      // Trash work ending schedules the held batch itself, and one debounce later the pass has
      // run.
      f.advance(2.0);
    }
    EXPECT_EQ(f.pathsOf("scanChangedPaths"), (std::vector<std::string>{kA + "/new.png", kA}));
    // The id from the held batch (7) is stored once its pass completes.
    EXPECT_EQ(f.harness.service->calls("storeFolderEventID").back().number, 7);
  }
}

TEST(ImageLibraryStoreBackgroundSync, AFolderTheMonitorLostShowsAsItIsNowBeforeAnyPass) {
  // Builds two summaries that differ only in kB's access state.
  const auto folders = [](RegisteredFolderAccessState stateOfB) {
    return std::vector<RegisteredFolderSummary>{
        {kA, "a", RegisteredFolderAccessState::available, 1000, 0, std::nullopt, std::nullopt},
        {kB, "b", stateOfB, 1000, 0, std::nullopt, std::nullopt}};
  };
  Fixture f;
  f.folders.registered = f.folders.available = {kA, kB};
  f.harness.service->setRegisteredFolderSummaries(folders(RegisteredFolderAccessState::available));
  f.start();
  // b's disk unplugged: the monitor asks for a full rescan.
  f.harness.service->setRegisteredFolderSummaries(folders(RegisteredFolderAccessState::missing));
  // An empty path list with the full-rescan flag set.
  f.deliver({}, 9, true);
  EXPECT_EQ(f.count("restoreFolderAccess"), 0u) << "the debounce has not ended";
  // The summaries are refreshed as soon as the full-rescan request arrives, before the debounced
  // pass, so b shows as missing at once.
  EXPECT_EQ(f.store->library().registeredFolderSummaries(), folders(RegisteredFolderAccessState::missing));
}

TEST(ImageLibraryStoreBackgroundSync, RestartsWorkOnThePoolAndTheNewestOfThemDecides) {
  Fixture f;
  f.start();
  const QThread* mainThread = QThread::currentThread();
  std::mutex mutex;
  std::vector<std::string> onMainThread;
  // Records a call only when it runs on the main thread; an empty record at the end means every
  // recorded call ran elsewhere.
  const auto recordThread = [&](const std::string& name) {
    const std::lock_guard lock(mutex);
    if (QThread::currentThread() == mainThread) onMainThread.push_back(name);
  };
  for (const char* name : {"stopMonitoring", "startMonitoring"}) {
    f.harness.service->setAnswer(name, [&, name](const ServiceCall&) {
      recordThread(name);
      return std::any();
    });
  }
  f.harness.service->setAnswer("registeredFolderRoots", [&](const ServiceCall&) {
    recordThread("registeredFolderRoots");
    const std::lock_guard lock(f.folders.mutex);
    return std::any(RegisteredFolderRoots{f.folders.registered, f.folders.available});
  });
  // Makes the next registeredFolderRoots call wait inside the service until released, which
  // freezes the first restart's job part way.
  f.harness.service->hold("registeredFolderRoots");

  // The first restart's job waits in the service; a second one, for another folder set, comes
  // meanwhile.
  auto first = f.store->library().backgroundSync().restartBackgroundLibrarySync();
  ASSERT_TRUE(f.harness.service->waitForHeld("registeredFolderRoots"));
  EXPECT_FALSE(first.isReady()) << "the main thread does not wait for the job";
  // Monitoring already counts as stopped while the restart's job is still pending.
  EXPECT_FALSE(f.store->library().backgroundSync().backgroundSyncPlanner().isMonitoring);
  {
    const std::lock_guard lock(f.folders.mutex);
    f.folders.registered = {kA, kB};
    f.folders.available = {kA, kB};
  }
  // Only the first restart's call remains held; the second restart's read is answered without
  // waiting.
  f.harness.service->answerImmediately("registeredFolderRoots");
  auto second = f.store->library().backgroundSync().restartBackgroundLibrarySync();
  f.store->library().backgroundSync().startBackgroundLibrarySync(
      f.debounceSeconds,
      f.recoveryInterval);  // nothing while restarting
  f.harness.service->releaseAll();
  f.harness.drainEvents();

  ASSERT_TRUE(first.isReady() && second.isReady());
  // The stop, the start and the roots read all ran on pool threads.
  EXPECT_EQ(onMainThread, std::vector<std::string>{});
  // The newest restart's folder set {kA, kB} wins, even though the first restart's job finished
  // later.
  EXPECT_EQ(f.pathsOf("startMonitoring"), (std::vector<std::string>{kA, kB}));
  EXPECT_EQ(f.store->library().backgroundSync().backgroundSyncPlanner().monitoredRootURLs,
            (std::vector<std::string>{kA, kB}));
  EXPECT_TRUE(f.store->library().backgroundSync().backgroundSyncPlanner().isMonitoring);
  const auto calls = f.syncCalls();
  EXPECT_EQ(calls.back(), "startMonitoring") << "no monitor is stopped or started after the newest restart's";
  // Both folders are available, so no recovery loop is left running.
  EXPECT_FALSE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
      f.store->library().backgroundSync()));

  // A store destroyed while its restart's job runs applies nothing and leaves nothing running.
  f.harness.service->hold("registeredFolderRoots");
  auto last = f.store->library().backgroundSync().restartBackgroundLibrarySync();
  ASSERT_TRUE(f.harness.service->waitForHeld("registeredFolderRoots"));
  const std::size_t startsBefore = f.count("startMonitoring");
  // The store is destroyed while its restart's job is still held in the service.
  f.store.reset();
  f.harness.service->releaseAll();
  f.harness.drainEvents();
  // Dropping the last task handle, then draining, lets anything still pending from it run out
  // before the count is checked.
  last = QCoro::Task<void>();
  f.harness.drainEvents();
  // No monitor was started for the destroyed store.
  EXPECT_EQ(f.count("startMonitoring"), startsBefore);
}

TEST(ImageLibraryStoreBackgroundSync, ChangesOnlyToFilesTheProgramTrashedScanNothing) {
  for (const std::optional<std::uint64_t> eventID :
       {std::optional<std::uint64_t>(9), std::optional<std::uint64_t>()}) {
    SCOPED_TRACE(eventID ? "with an event id: the position is stored" : "without one: nothing at all");
    Fixture f;
    f.start();
    // auto copies the planner. The copy is edited and written back through the test access,
    // marking the path as one the program trashed itself.
    auto planner = f.store->library().backgroundSync().backgroundSyncPlanner();
    planner.locallyHandledTrashPaths.insert(kA + "/trashed.png");
    BackgroundLibrarySyncTestAccess::setBackgroundSyncPlanner(f.store->library().backgroundSync(), planner);
    // The only change is that trashed file.
    f.deliver({kA + "/trashed.png"}, eventID);
    f.advance(2.0);
    EXPECT_EQ(f.count("scanChangedPaths") + f.count("scanLibrary"), 0u);
    // With an id, a pass still runs (one restoreFolderAccess) and stores the position, but scans
    // nothing; without an id, no pass runs at all.
    EXPECT_EQ(f.count("storeFolderEventID"), eventID ? 1u : 0u);
    EXPECT_EQ(f.count("restoreFolderAccess"), eventID ? 1u : 0u);
    // The trash path is used up whichever way the batch went.
    EXPECT_TRUE(f.store->library().backgroundSync().backgroundSyncPlanner().locallyHandledTrashPaths.empty());
    EXPECT_FALSE(f.store->library().lastScanSummary());
  }
}

TEST(ImageLibraryStoreBackgroundSync, WithOneOfTwoFoldersMissingRecoveryLooksEveryIntervalUntilItIsBack) {
  Fixture f;
  f.folders.registered = {kA, kB};
  f.start();
  // Only the available kA is monitored, and the missing kB starts the recovery loop.
  EXPECT_EQ(f.pathsOf("startMonitoring"), std::vector<std::string>{kA});
  ASSERT_TRUE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
      f.store->library().backgroundSync()));
  // Waiting for a folder that is away owes nothing: the store has settled meanwhile.
  EXPECT_TRUE(isStoreSettled(*f.store));
  // Each look reads the roots once. After start the count is 1, and it rises by one at each 30 s
  // mark: 2, 3, 4, never before the mark (29.999 s).
  for (std::size_t tick = 2; tick <= 4; ++tick) {
    f.advance(29.999);
    EXPECT_EQ(f.count("registeredFolderRoots"), tick - 1);
    f.advance(0.001);
    EXPECT_EQ(f.count("registeredFolderRoots"), tick);
    EXPECT_EQ(f.count("startMonitoring"), 1u) << "the available folder stays monitored as it was";
    EXPECT_TRUE(isStoreSettled(*f.store));
  }
  // The available folder's monitor ends on its own: starting it again is owed until the next look.
  ASSERT_TRUE(f.harness.service->endMonitoring(
      FolderChangeMonitorError(FolderChangeMonitorError::Code::watchLimitReached)));
  f.harness.drainEvents();
  // A monitor to restart is owed work, so the store is no longer settled.
  EXPECT_FALSE(isStoreSettled(*f.store));
  f.advance(30.0);
  // The next look starts kA's monitor again, a second startMonitoring.
  EXPECT_EQ(f.count("startMonitoring"), 2u);
  EXPECT_TRUE(isStoreSettled(*f.store));
  f.bothBackAtTheNextLook();
  // With both folders monitored, the recovery loop has ended and nothing waits on the fake clock.
  EXPECT_EQ(f.harness.clock.pendingSleeperCount(), 0u);
}

// The folders' reads only read: a folder back at its place with no mount changed (its folder
// moved back, say) is seen by the service's follow, which the recovery loop's look runs first.
TEST(ImageLibraryStoreBackgroundSync, TheRecoveryLoopFollowsTheFoldersBeforeItLooks) {
  Fixture f;
  // The roots read reports this list, which changes only when restoreFolderAccess runs.
  std::vector<std::string> followed = {kA};  // what the reads show: the folders as last followed
  f.harness.service->setAnswer("registeredFolderRoots", [&f, &followed](const ServiceCall&) {
    std::lock_guard lock(f.folders.mutex);
    return std::any(RegisteredFolderRoots{f.folders.registered, followed});
  });
  f.harness.service->setAnswer("restoreFolderAccess", [&f, &followed](const ServiceCall&) {
    std::lock_guard lock(f.folders.mutex);
    followed = f.folders.available;
    return std::any(followed);
  });
  f.folders.registered = {kA, kB};
  f.start();
  ASSERT_EQ(f.pathsOf("startMonitoring"), std::vector<std::string>{kA});
  // Passes only if the look calls restoreFolderAccess before it reads the roots; otherwise the
  // read would still show just kA.
  f.bothBackAtTheNextLook();
}

// A folder that is away (its disk unplugged) is looked for again at once when a disk is mounted
// anywhere or the person syncs the folders, not only once the interval has passed. Each row makes
// kA away (from the start, or by its monitor's full rescan finding it gone), brings it back at kB
// (its disk mounted there: the service follows it) and does what the row says: monitoring moves to
// it with no time passing, and the mounts are no longer watched.
TEST(ImageLibraryStoreBackgroundSync, AFolderAwayIsLookedForAgainWhenTheMountsChangeOrOnSync) {
  // Reports a mount change to the sync and drains so the look it triggers runs.
  const auto mountADisk = [](Fixture& f) {
    EXPECT_TRUE(f.harness.service->changeMounts());
    f.harness.drainEvents();
  };
  const auto syncAll = [](Fixture& f) {
    // Syncs every registered folder and drains; the returned task must then be finished.
    auto sync = f.store->library().syncRegisteredFolders();
    f.harness.drainEvents();
    EXPECT_TRUE(sync.isReady());
  };
  const struct Row {
    const char* name;
    bool monitoredFirst;
    std::function<void(Fixture&)> bringBack;
  } rows[] = {
      {"away from the start, a disk mounted", false, mountADisk},
      {"away from the start, Sync All", false, syncAll},
      {"unplugged while monitored, a disk mounted", true, mountADisk},
      {"unplugged while monitored, Sync All", true, syncAll},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // Nothing is available, so kA is away from the start and nothing is monitored.
    if (!row.monitoredFirst) f.folders.available = {};
    f.start();
    if (row.monitoredFirst) {
      ASSERT_EQ(f.pathsOf("startMonitoring"), std::vector<std::string>{kA});
      {
        std::lock_guard lock(f.folders.mutex);
        f.folders.available = {};
      }
      f.deliver({}, 200, true);  // its root is gone: the monitor asks for a full rescan
      // The debounced full pass finds kA gone and hands it over to the recovery loop.
      f.advance(2.0);
    }
    // Mounts are watched only while some folder is away.
    EXPECT_TRUE(f.harness.service->isWatchingMounts());
    const std::size_t starts = f.count("startMonitoring");
    {
      std::lock_guard lock(f.folders.mutex);
      // kA is gone from both lists and kB takes its place, as if its disk were mounted at kB.
      f.folders.registered = {kB};
      f.folders.available = {kB};
    }
    // Without any clock advance, the mount change or the sync alone must trigger the look.
    row.bringBack(f);
    // Exactly one new monitor start, on kB.
    EXPECT_EQ(f.count("startMonitoring"), starts + 1);
    EXPECT_EQ(f.pathsOf("startMonitoring"), std::vector<std::string>{kB});
    EXPECT_FALSE(f.harness.service->isWatchingMounts());
  }
}

TEST(ImageLibraryStoreBackgroundSync, WithoutACheckpointAFullPassRunsAtOnceAndMonitoringIsTriedRightAfter) {
  for (const bool passMakesACheckpoint : {true, false}) {
    SCOPED_TRACE(passMakesACheckpoint ? "the pass stores a usable position" : "the position stays unusable");
    Fixture f;
    f.folders.checkpoint.reset();
    f.folders.storingMakesACheckpoint = passMakesACheckpoint;
    f.start();
    // Start reads the roots, finds no position, takes the current id, runs a full scan, stores
    // that id, then reads the roots and the position again; startMonitoring follows only once a
    // position exists.
    const std::vector<std::string> firstPass = {
        "registeredFolderRoots", "folderEventCheckpoint", "restoreFolderAccess",   "currentFolderEventID",
        "scanLibrary",           "storeFolderEventID",    "registeredFolderRoots", "folderEventCheckpoint"};
    auto expected = firstPass;
    if (passMakesACheckpoint) expected.push_back("startMonitoring");
    EXPECT_EQ(f.syncCalls(), expected);
    // The id taken before the scan, 500, is the one stored.
    EXPECT_EQ(f.harness.service->calls("storeFolderEventID")[0].number, 500);
    EXPECT_EQ(f.store->library().lastScanDiagnosticContext()->source,
              ImageLibraryScanDiagnosticSource::backgroundFullScan);
    // A full pass carries no changed-path count.
    EXPECT_FALSE(f.store->library().lastScanDiagnosticContext()->changedPathCount);
    // The recovery loop runs only when the position stayed unusable.
    EXPECT_EQ(static_cast<bool>(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
                  f.store->library().backgroundSync())),
              !passMakesACheckpoint);
    // A full pass still due is work owed: the store has not settled.
    EXPECT_EQ(isStoreSettled(*f.store), passMakesACheckpoint);
    // Still no position: at most one more full pass per interval.
    f.advance(29.999);
    EXPECT_EQ(f.count("scanLibrary"), 1u);
    f.advance(0.001);
    // At the 30 s mark the loop's look runs a second full pass, but only while there is still no
    // position.
    EXPECT_EQ(f.count("scanLibrary"), passMakesACheckpoint ? 1u : 2u);
  }
}

TEST(ImageLibraryStoreBackgroundSync, OnlyAPassWithoutFailedFilesStoresThePosition) {
  for (const bool fullRescan : {false, true}) {
    for (const std::int64_t failed : {0, 2}) {
      SCOPED_TRACE(std::string(fullRescan ? "full rescan" : "changed paths") +
                   ", failed files: " + std::to_string(failed));
      Fixture f;
      f.folders.failedFileCount = failed;
      f.start();
      // A full rescan arrives with no paths, and a changed-path batch with one file; both carry
      // event id 42.
      f.deliver(fullRescan ? std::vector<std::string>{} : std::vector<std::string>{kA + "/x.png"}, 42,
                fullRescan);
      f.advance(2.0);
      EXPECT_EQ(f.count(fullRescan ? "scanLibrary" : "scanChangedPaths"), 1u);
      // Two failed files keep the position from being stored, while the summary is still recorded.
      EXPECT_EQ(f.count("storeFolderEventID"), failed == 0 ? 1u : 0u);
      EXPECT_EQ(f.store->library().lastScanSummary()->failedFileCount, failed);
    }
  }
}

TEST(ImageLibraryStoreBackgroundSync, StartingAgainWithoutAStopChangesNothing) {
  for (const bool folderMissing : {false, true}) {
    SCOPED_TRACE(folderMissing ? "the recovery loop runs" : "monitoring runs");
    Fixture f;
    if (folderMissing) f.folders.registered = {kA, kB};
    f.start();
    const auto calls = f.harness.service->calls().size();
    const auto recovery = BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
        f.store->library().backgroundSync());
    // Different values (5 s, 1 s) are passed on purpose, to show they are ignored while a sync is
    // already running.
    f.store->library().backgroundSync().startBackgroundLibrarySync(5.0, kSecond);
    EXPECT_EQ(f.harness.service->calls().size(), calls);
    EXPECT_EQ(f.store->library().backgroundSync().backgroundLibrarySyncDebounceSeconds(), 2.0);
    EXPECT_EQ(f.store->library().backgroundSync().monitorRecoveryIntervalNanos(), kRecoveryInterval);
    // Compares task handles, so the recovery loop is the very same task, not a restarted one.
    EXPECT_TRUE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
                    f.store->library().backgroundSync()) == recovery);
  }
}

TEST(ImageLibraryStoreBackgroundSync, IntervalsAreRaisedToTheirFloorsAndAnyDebounceSchedulesSafely) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    std::uint64_t interval;
    double storedSeconds;
    std::uint64_t storedInterval;
  } cases[] = {{0.0, 0, 0.1, 1'000'000},
               {std::nan(""), 999'999, 0.1, 1'000'000},
               {-3.0, 5'000'000, 0.1, 5'000'000},
               {kInfinity, 0, kInfinity, 1'000'000},
               {1e300, 0, 1e300, 1'000'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Fixture f(c.seconds, c.interval);
    // A clock that has run a while, so that a deadline past its largest reading would overflow.
    f.harness.clock.advance(kSecond);
    f.start();
    EXPECT_EQ(f.store->library().backgroundSync().backgroundLibrarySyncDebounceSeconds(), c.storedSeconds);
    EXPECT_EQ(f.store->library().backgroundSync().monitorRecoveryIntervalNanos(), c.storedInterval);
    f.deliver({kA + "/x.png"}, 1);
    ASSERT_TRUE(
        BackgroundLibrarySyncTestAccess::backgroundLibrarySyncTask(f.store->library().backgroundSync()));
    // 100 years is about 3.15e18 ns, under the int64 limit of about 9.22e18; even so, the huge
    // debounce's deadline never comes and its sleeper stays pending.
    if (std::isinf(c.storedSeconds) || c.storedSeconds > 1e9) {
      f.advance(100.0 * 365 * 24 * 3600);
      EXPECT_EQ(f.count("scanChangedPaths"), 0u);
      EXPECT_EQ(f.harness.clock.pendingSleeperCount(), 1u);
    } else {
      // For 0.1 this is 0.099 s with no scan, then 0.001 s more and the scan runs.
      f.advance(c.storedSeconds - 0.001);
      EXPECT_EQ(f.count("scanChangedPaths"), 0u);
      f.advance(0.001);
      EXPECT_EQ(f.count("scanChangedPaths"), 1u);
    }
  }
}

TEST(ImageLibraryStoreBackgroundSync, AMonitorThatEndsOnItsOwnHandsOverToTheRecoveryLoop) {
  Fixture f;
  f.start();
  const FolderChangeMonitorError error(FolderChangeMonitorError::Code::watchLimitReached);
  ASSERT_TRUE(f.harness.service->endMonitoring(error));
  f.harness.drainEvents();
  // The ended monitor is cleared from the planner along with its roots.
  EXPECT_FALSE(f.store->library().backgroundSync().backgroundSyncPlanner().isMonitoring);
  EXPECT_TRUE(f.store->library().backgroundSync().backgroundSyncPlanner().monitoredRootURLs.empty());
  EXPECT_EQ(f.store->context().errorMessage(), error.localizedDescription());
  // A watch-limit error is shown with its own notice kind.
  EXPECT_EQ(f.store->context().errorNotice()->kind, ErrorNoticeKind::monitoringWatchLimit);
  ASSERT_TRUE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
      f.store->library().backgroundSync()));
  // The stored position is still good, so no full pass is run.
  EXPECT_EQ(f.count("scanLibrary"), 0u) << "the position is still good: no full pass";
  f.advance(30.0);
  EXPECT_EQ(f.count("startMonitoring"), 2u);
  EXPECT_TRUE(f.harness.service->isMonitoring());
  // A successful restart clears the error it showed.
  EXPECT_FALSE(f.store->context().errorMessage());
  EXPECT_FALSE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
      f.store->library().backgroundSync()));
}

TEST(ImageLibraryStoreBackgroundSync, AFailingCallShowsItsTextAndLowersTheBusyFlags) {
  const struct {
    const char* call;
    bool duringStart;  // else during a pass over one changed file
  } cases[] = {{"registeredFolderRoots", true}, {"folderEventCheckpoint", true},
               {"startMonitoring", true},       {"restoreFolderAccess", false},
               {"scanChangedPaths", false},     {"storeFolderEventID", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Fixture f;
    std::vector<bool> busy;
    // Records the busy flag on each change, so the test sees the order of rises and falls.
    QObject::connect(&f.store->library().backgroundSync(), &BackgroundLibrarySync::isBackgroundSyncingChanged,
                     [&] { busy.push_back(f.store->library().backgroundSync().isBackgroundSyncing()); });
    // For pass-time failures the start must succeed first, so the failing answer is set after it.
    if (!c.duringStart) f.start();
    // Every call of that name now throws, with the call's name in its text.
    f.harness.service->setAnswer(c.call, [](const ServiceCall& call) -> std::any {
      throw LibraryError(LibraryError::Kind::database, call.name + " failed");
    });
    if (c.duringStart) {
      f.start();
      EXPECT_FALSE(f.store->library().backgroundSync().backgroundSyncPlanner().isMonitoring);
      // Any failure during start leaves nothing monitored and hands over to the recovery loop.
      EXPECT_TRUE(BackgroundLibrarySyncTestAccess::backgroundLibrarySyncMonitorRecoveryTask(
          f.store->library().backgroundSync()));
    } else {
      f.deliver({kA + "/x.png"}, 3);
      f.advance(2.0);
      // The flag rises once and falls once, even though the pass failed.
      EXPECT_EQ(busy, (std::vector<bool>{true, false}));
      EXPECT_FALSE(f.store->library().isLibrarySyncInProgress());
      // A failed pass records no summary.
      EXPECT_FALSE(f.store->library().lastScanSummary());
    }
    EXPECT_EQ(f.store->context().errorMessage(), std::string(c.call) + " failed");
  }
}

TEST(ImageLibraryStoreBackgroundSync, AStoreDestroyedDuringAPassAsksItsScanToStop) {
  Fixture f;
  f.start();
  f.harness.service->hold("scanChangedPaths");
  f.deliver({kA + "/x.png"}, 3);
  // The clock is moved without draining; the pass's scan then waits in the service.
  f.harness.clock.advance(2 * kSecond);
  ASSERT_TRUE(f.harness.service->waitForHeld("scanChangedPaths"));
  // The held call carries the stop token the scan was given.
  const auto scan = f.harness.service->heldCalls("scanChangedPaths").front();
  f.store.reset();
  // Destroying the store requests that stop.
  EXPECT_TRUE(scan.stop.stop_requested());
  // The scan's late answer finds no store to report to.
  f.harness.service->release(scan.id);
  EXPECT_TRUE(f.harness.drainEvents());
}

}  // namespace
}  // namespace lorvex::testing
