/*
 * Exercises ImageLibraryService end to end through LibraryServiceTestLibrary, which writes images
 * under a temporary photos folder, starts the service and gives tests its database, manual clock
 * and a search helper. Most tests follow one order: write images, start the service, register
 * folders, restore access to get the roots, scan, then check counts, search results, thumbnail
 * jobs or the error raised. Cancellation tests pass a std::stop_token that is stopped before or
 * during a scan, then check that the indexing job stays open for a later resumption. Later tests
 * cover folder-event checkpoints, inotify monitoring on the manual clock, review states, tag
 * concepts and two free helper functions.
 */
#include "services/image_library_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "services/folders/inotify_folder_change_monitor.h"
#include "services/image_library_service_error.h"
#include "services/library_error_translation.h"
#include "services/library_service_test_library.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;

// Sorts the record paths so a search result can be compared with an expected list whatever order
// the service returned it in.
std::vector<std::string> paths(const std::vector<ImageRecord>& records) {
  std::vector<std::string> result;
  for (const ImageRecord& record : records) result.push_back(record.file.path);
  std::sort(result.begin(), result.end());
  return result;
}

// Runs the operation and returns the what() text of any std::exception it throws, or "(no
// failure)" when it returns normally, so one EXPECT_EQ can check an expected error message; other
// exception types propagate.
template <typename Operation>
std::string failureOf(Operation&& operation) {
  try {
    operation();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no failure)";
}

TEST(ImageLibraryService, RegisteredFolderIsScannedSearchedSummarisedAndGetsThumbnails) {
  LibraryServiceTestLibrary library;
  // The third argument is a modification time in seconds since the epoch, and the text "a cat,
  // blue sky" is what the tag check below expects to yield the suggestion "a cat".
  const std::string a = library.writeImage("a.png", "a cat, blue sky", 1'600'000'000.0);
  const std::string b = library.writeImage("nested/b.png", "a dog", 1'600'000'100.0);
  // A non-image file in the folder: the summary below counts only the two images as scanned.
  library.folder.writeFile("photos/notes.txt", "not an image");
  ImageLibraryService& service = library.start();

  service.registerFolders({library.photos});
  // restoreFolderAccess returns the registered roots that can be reached, and those roots are what
  // the scans are given.
  const std::vector<std::string> roots = service.restoreFolderAccess();
  ASSERT_EQ(roots, std::vector<std::string>{library.photos});
  // An empty progress handler and a default stop token: no reports are made and the scan is never
  // cancelled.
  const ImageLibraryScanSummary summary = service.scanLibrary(roots, {}, {});
  EXPECT_EQ(summary.scannedFileCount, 2);
  EXPECT_EQ(summary.indexedImageCount, 2);
  EXPECT_EQ(summary.failedFileCount, 0);

  EXPECT_EQ(paths(library.search(roots)), (std::vector<std::string>{a, b}));
  const auto tags = service.tagSuggestions(std::nullopt, 500);
  EXPECT_TRUE(
      std::any_of(tags.begin(), tags.end(), [](const TagSuggestion& tag) { return tag.value == "a cat"; }));

  const std::vector<RegisteredFolderSummary> summaries = service.registeredFolderSummaries();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].path, library.photos);
  EXPECT_EQ(summaries[0].displayName, "photos");
  EXPECT_EQ(summaries[0].state, RegisteredFolderAccessState::available);
  EXPECT_EQ(summaries[0].indexedImageCount, 2);
  EXPECT_EQ(summaries[0].missingImageCount, 0);
  // Both the registered paths and the available roots hold only photos, because that folder
  // exists.
  EXPECT_EQ(service.registeredFolderRoots(), (RegisteredFolderRoots{{library.photos}, {library.photos}}));
  // A completed scan leaves no interrupted indexing job, so nothing is reported and resumption
  // returns nothing.
  EXPECT_EQ(service.interruptedIndexingRootURLs(), std::nullopt);
  EXPECT_EQ(service.resumeInterruptedIndexing({}, {}), std::nullopt);

  // The scan queued a thumbnail job per image; a run renders them all.
  const ThumbnailJobRunSummary run = service.generatePendingThumbnails(100, {});
  EXPECT_EQ(run.attemptedCount, 2);
  EXPECT_EQ(run.succeededCount, 2);
  ASSERT_EQ(run.succeededThumbnails.size(), 2u);
  for (const ThumbnailPathUpdate& update : run.succeededThumbnails) {
    EXPECT_TRUE(std::filesystem::is_regular_file(update.thumbnailPath)) << update.thumbnailPath;
    EXPECT_EQ(library.record(update.path)->thumbnailPath, update.thumbnailPath);
  }
  // The previous run consumed both jobs, so a second run attempts none.
  EXPECT_EQ(service.generatePendingThumbnails(100, {}).attemptedCount, 0);
}

TEST(ImageLibraryService, ChangedPathAndResumedScansAlsoQueueThumbnails) {
  LibraryServiceTestLibrary library;
  library.writeImage("a.png");
  ImageLibraryService& service = library.start();
  // registerAndScan registers the photos folder, scans it and returns the roots.
  const std::vector<std::string> roots = library.registerAndScan();
  EXPECT_EQ(service.generatePendingThumbnails(10, {}).succeededCount, 1);

  const std::string added = library.writeImage("added.png", "a bird");
  // Only the listed path is scanned; the one new image is indexed and gets its own thumbnail job.
  const ImageLibraryScanSummary changed = service.scanChangedPaths({added}, roots, {}, {});
  EXPECT_EQ(changed.indexedImageCount, 1);
  const ThumbnailJobRunSummary run = service.generatePendingThumbnails(10, {});
  ASSERT_EQ(run.succeededThumbnails.size(), 1u);
  EXPECT_EQ(run.succeededThumbnails[0].path, added);
  EXPECT_EQ(library.record(added)->thumbnailPath, run.succeededThumbnails[0].thumbnailPath);

  // A job left running by an earlier launch is reported and finished.
  const std::string late = library.writeImage("late.png", "a fish");
  // An indexing job started directly on the database and never finished stands for a launch that
  // ended mid-scan.
  library.graph.database->startIndexingJob(roots);
  EXPECT_EQ(service.interruptedIndexingRootURLs(), roots);
  // Resuming rescans the job's roots, which picks up late.png written after the last scan, and
  // closes the job.
  const std::optional<ImageLibraryScanSummary> resumed = service.resumeInterruptedIndexing({}, {});
  ASSERT_TRUE(resumed);
  EXPECT_EQ(service.interruptedIndexingRootURLs(), std::nullopt);
  // Exactly one job is pending after the resumption: the one for late.png.
  EXPECT_EQ(service.generatePendingThumbnails(10, {}).succeededThumbnails.size(), 1u);
  EXPECT_NE(library.record(late)->thumbnailPath, std::nullopt);
}

TEST(ImageLibraryService, AnEmptyRegisteredFolderHasZeroCountsAndAMissingOneItsState) {
  LibraryServiceTestLibrary library;
  ImageLibraryService& service = library.start();
  const std::string empty = library.folder.makeFolder("empty");
  const std::string gone = library.folder.makeFolder("gone");
  service.registerFolders({empty, gone});
  // The folder is removed after registration, so its summary reports it as missing.
  std::filesystem::remove(gone);

  std::vector<RegisteredFolderSummary> summaries = service.registeredFolderSummaries();
  ASSERT_EQ(summaries.size(), 2u);
  // The summaries are sorted by display name so the checks below do not depend on the order the
  // service returns.
  std::sort(summaries.begin(), summaries.end(),
            [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
  EXPECT_EQ(summaries[0].displayName, "empty");
  EXPECT_EQ(summaries[0].indexedImageCount, 0);
  EXPECT_EQ(summaries[0].missingImageCount, 0);
  EXPECT_EQ(summaries[1].displayName, "gone");
  EXPECT_EQ(summaries[1].state, RegisteredFolderAccessState::missing);
  const RegisteredFolderRoots roots = service.registeredFolderRoots();
  EXPECT_EQ(roots.registeredPaths.size(), 2u);
  // The registered paths keep the missing folder, while the available roots list only the folder
  // that still exists.
  EXPECT_EQ(roots.availableRootURLs, std::vector<std::string>{empty});
}

TEST(ImageLibraryService, ASearchWhoseCallerStoppedEndsWithoutAPage) {
  LibraryServiceTestLibrary library;
  library.writeImage("a.png");
  ImageLibraryService& service = library.start();
  const std::vector<std::string> roots = library.registerAndScan();
  ImageSearchQuery query;
  query.rootPaths = roots;
  query.limit = 10;
  std::stop_source stop;
  // Stopped before the call: the search throws SearchCancelledError instead of returning a page.
  stop.request_stop();
  EXPECT_THROW(service.searchImages(query, stop.get_token()), SearchCancelledError);
  // The same query without a stop token returns the one indexed image, so the earlier throw came
  // from the stop alone.
  EXPECT_EQ(service.searchImages(query, {}).size(), 1u);
}

TEST(ImageLibraryService, AStoppedScanThrowsCancelledQueuesNoThumbnailsAndIsFinishedByTheNextResume) {
  // Each case pairs a scan entry point with the moment its stop is requested, so every entry point
  // is held to the same outcome.
  struct Case {
    std::string name;
    // 0: the stop is requested before the call; n: by the scan's n-th progress report.
    int stopAtReport;
    std::function<void(ImageLibraryService&, const std::vector<std::string>& roots,
                       const ImageLibraryServicing::ProgressHandler&, std::stop_token)>
        scan;
  };
  // The cases with zero stop before any work is done; the others stop partway, at the given count
  // of progress reports.
  const std::vector<Case> cases{
      {"full scan, before it starts", 0,
       [](auto& service, const auto& roots, const auto& progress, std::stop_token stop) {
         service.scanLibrary(roots, progress, stop);
       }},
      {"full scan, while it indexes", 3,
       [](auto& service, const auto& roots, const auto& progress, std::stop_token stop) {
         service.scanLibrary(roots, progress, stop);
       }},
      {"changed paths", 0,
       [](auto& service, const auto& roots, const auto& progress, std::stop_token stop) {
         service.scanChangedPaths(roots, roots, progress, stop);
       }},
      {"registered folder", 2,
       [](auto& service, const auto& roots, const auto& progress, std::stop_token stop) {
         service.syncRegisteredFolder(roots.front(), progress, stop);
       }},
      {"resumption", 0,
       [](auto& service, const auto&, const auto& progress, std::stop_token stop) {
         // The job started below for this case must be visible before resumption is tried.
         ASSERT_TRUE(service.interruptedIndexingRootURLs());
         service.resumeInterruptedIndexing(progress, stop);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryServiceTestLibrary library;
    // Four images give every case work to interrupt and give the final search a count to check.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) library.writeImage(name);
    ImageLibraryService& service = library.start();
    service.registerFolders({library.photos});
    const std::vector<std::string> roots = service.restoreFolderAccess();
    // The resumption case stops a job an earlier launch left running.
    if (c.name == "resumption") library.graph.database->startIndexingJob(roots);

    std::stop_source stop;
    // A zero means the stop is already requested when the scan begins.
    if (c.stopAtReport == 0) stop.request_stop();
    int reports = 0;
    // Counts the reports and requests the stop when the count reaches stopAtReport; since the
    // pre-increment starts at 1, a zero case never requests it again here.
    const auto progress = [&](const ImageLibraryIndexingProgress&) {
      if (++reports == c.stopAtReport) stop.request_stop();
    };
    try {
      // Reaching the next line means the scan returned normally, which every case counts as a
      // failure.
      c.scan(service, roots, progress, stop.get_token());
      ADD_FAILURE() << "the scan did not stop";
    } catch (const LibraryError& error) {
      // Whatever the entry point, cancellation reaches the caller as a LibraryError of kind
      // cancelled.
      EXPECT_EQ(error.errorKind(), LibraryError::Kind::cancelled);
    }
    // The cancelled scan leaves its indexing job open under the same roots, ready to be resumed.
    EXPECT_EQ(service.interruptedIndexingRootURLs(), roots);
    // A scan that was stopped queues no thumbnail jobs.
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM thumbnail_jobs"), 0);

    // A resumption without a stop finishes the job: all four images become searchable and each one
    // gets a rendered thumbnail.
    ASSERT_TRUE(service.resumeInterruptedIndexing({}, {}));
    EXPECT_EQ(service.interruptedIndexingRootURLs(), std::nullopt);
    EXPECT_EQ(library.search(roots).size(), 4u);
    EXPECT_EQ(service.generatePendingThumbnails(10, {}).succeededCount, 4);
  }
}

TEST(ImageLibraryService, AFullScanTellsEachProgressValueTheImagesItsFoldersHeld) {
  using Scan = std::function<void(ImageLibraryService&, const std::vector<std::string>& roots,
                                  const ImageLibraryServicing::ProgressHandler&)>;
  // Three images under the photo folder, one of them in a folder registered inside it too.
  const std::vector<std::tuple<std::string, Scan, std::int64_t>> cases{
      {"every folder", [](auto& s, const auto& roots, const auto& p) { s.scanLibrary(roots, p, {}); }, 3},
      {"the inner folder",
       [](auto& s, const auto& roots, const auto& p) { s.syncRegisteredFolder(roots[1], p, {}); }, 1},
      {"a resumption", [](auto& s, const auto&, const auto& p) { s.resumeInterruptedIndexing(p, {}); }, 3},
  };
  for (const auto& [name, scan, expected] : cases) {
    SCOPED_TRACE(name);
    LibraryServiceTestLibrary library;
    for (const char* image : {"a.png", "b.png", "inner/c.png"}) library.writeImage(image);
    ImageLibraryService& service = library.start();
    // The inner folder lies inside photos, so c.png is under both roots yet the full-scan total is
    // 3, not 4.
    service.registerFolders({library.photos, library.photos + "/inner"});
    const std::vector<std::string> roots = service.restoreFolderAccess();
    ASSERT_EQ(roots, (std::vector<std::string>{library.photos, library.photos + "/inner"}));
    // An initial scan indexes everything, so each case measures a rescan.
    service.scanLibrary(roots, {}, {});
    // The resumption case needs an open job, and it is started only after the initial scan has
    // finished.
    if (name == "a resumption") library.graph.database->startIndexingJob(roots);
    // A set keeps the distinct expectedCount values, so the check below requires all reports to
    // agree on one value.
    std::set<std::int64_t> told;
    scan(service, roots,
         [&](const ImageLibraryIndexingProgress& value) { told.insert(value.expectedCount); });
    EXPECT_EQ(told, std::set<std::int64_t>{expected});
  }
}

TEST(ImageLibraryService, FailuresOfThePlatformReachTheCallerAsLibraryErrorsWithTheirText) {
  LibraryServiceTestLibrary library;
  ImageLibraryService& service = library.start();

  // A folder that is gone cannot be bookmarked.
  const std::string gone = library.folder / "gone";
  try {
    service.registerFolders({gone});
    ADD_FAILURE() << "a missing folder was registered";
  } catch (const LibraryError& error) {
    EXPECT_EQ(error.errorKind(), LibraryError::Kind::folderAccess);
    // The message must contain the path of the folder that failed.
    EXPECT_NE(error.localizedDescription().find(gone), std::string::npos) << error.localizedDescription();
  }

  // A thumbnail cache that is not a folder cannot be swept.
  std::filesystem::remove_all(library.graph.thumbnailDirectory);
  library.folder.writeFile("library/Thumbnails", "not a folder");
  try {
    service.sweepThumbnailCache(library.clock.now());
    ADD_FAILURE() << "a cache that is a file was swept";
  } catch (const LibraryError& error) {
    EXPECT_EQ(error.errorKind(), LibraryError::Kind::fileSystem);
    // The message joins the service's description with the platform's error text.
    EXPECT_EQ(error.localizedDescription(), "Unable to list the thumbnail cache: Not a directory");
    // The platform's FileError is kept as the nested exception, so the original cause can be
    // reached.
    EXPECT_THROW(std::rethrow_if_nested(error), platform::FileError);
  }
}

TEST(ImageLibraryService, SyncFindsTheRegisteredFolderThroughALinkOrADotAndRefusesOthers) {
  LibraryServiceTestLibrary library;
  library.writeImage("a.png");
  ImageLibraryService& service = library.start();
  service.registerFolders({library.photos});
  const std::string link = library.folder / "link";
  // A symbolic link next to photos that points at it.
  ASSERT_EQ(::symlink(library.photos.c_str(), link.c_str()), 0);

  // Sync resolves the link to the registered folder and indexes its one image.
  EXPECT_EQ(service.syncRegisteredFolder(link, {}, {}).indexedImageCount, 1);
  // A trailing "/." also resolves to the registered folder.
  EXPECT_EQ(service.syncRegisteredFolder(library.photos + "/.", {}, {}).scannedFileCount, 1);

  const std::string other = library.folder.makeFolder("other");
  // A folder that is not registered is refused with the folder-access message, which names the
  // path without the trailing slash it was given.
  EXPECT_EQ(failureOf([&] { service.syncRegisteredFolder(other + "/", {}, {}); }),
            "登録フォルダにアクセスできません: " + other);

  // A registered folder that is gone cannot be synced, and nothing is scanned.
  const auto jobs = library.count("SELECT COUNT(*) FROM indexing_jobs");
  std::filesystem::remove_all(library.photos);
  EXPECT_EQ(failureOf([&] { service.syncRegisteredFolder(library.photos, {}, {}); }),
            "登録フォルダにアクセスできません: " + library.photos);
  // The count is unchanged, so the refusal happens before any indexing job is recorded.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM indexing_jobs"), jobs);
}

// A full scan that finds a registered folder gone, or another folder in its place, says which
// folder went rather than that some file was not found.
TEST(ImageLibraryService, AScanOfAFolderThatWentNamesTheFolder) {
  // Two ways for the folder to go: deleted outright, or moved aside with a new empty folder made
  // at the same path.
  for (const char* leave : {"rm -r photos", "mkdir away && mv photos away && mkdir photos"}) {
    SCOPED_TRACE(leave);
    LibraryServiceTestLibrary library;
    library.writeImage("a.png");
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    // The shell command runs inside the test folder, so the relative names in it refer to the
    // photos folder there.
    ASSERT_EQ(std::system(("cd '" + library.folder.path().string() + "' && " + leave).c_str()), 0);
    try {
      service.scanLibrary({library.photos}, {}, {});
      ADD_FAILURE() << "the scan did not fail";
    } catch (const LibraryError& error) {
      // In both cases the message names the registered folder.
      EXPECT_EQ(error.localizedDescription(), "登録フォルダが見つからなくなりました: " + library.photos);
      // errorNotice maps the exception being handled to a folderNowMissing notice that carries the
      // folder path.
      EXPECT_EQ(errorNotice(std::current_exception()),
                (ErrorNotice{ErrorNoticeKind::folderNowMissing, {library.photos}}));
    }
  }
}

TEST(ImageLibraryService, EventCheckpointIsWithheldWhileImagesNeedIndexingAgain) {
  LibraryServiceTestLibrary library;
  library.writeImage("a.png");
  ImageLibraryService& service = library.start();
  const std::vector<std::string> roots = library.registerAndScan();
  const std::string link = library.folder / "link";
  ASSERT_EQ(::symlink(library.photos.c_str(), link.c_str()), 0);

  EXPECT_EQ(service.folderEventCheckpoint(roots), std::nullopt);  // nothing stored yet
  service.storeFolderEventID({link}, 42);                         // stored under the canonical path
  // Querying with the canonical roots returns the stored ID together with the canonical path.
  EXPECT_EQ(service.folderEventCheckpoint(roots), (RegisteredFolderEventCheckpoint{{library.photos}, 42}));
  // Querying through the link resolves to the same stored checkpoint.
  EXPECT_EQ(service.folderEventCheckpoint({link}), (RegisteredFolderEventCheckpoint{{library.photos}, 42}));

  // With projection_revision set to zero on every media file, the images need indexing again, and
  // no checkpoint is handed out while that is so.
  library.execute("UPDATE media_files SET projection_revision = 0");
  EXPECT_EQ(service.folderEventCheckpoint(roots), std::nullopt);
}

TEST(ImageLibraryService, MonitoringFromAStoredPositionReportsOneFullRescanAndNoMore) {
  LibraryServiceTestLibrary library;
  ImageLibraryService& service = library.start();
  const std::vector<std::string> roots = library.registerAndScan();
  // The position is read before monitoring starts.
  const std::uint64_t position = service.currentFolderEventID();
  // The next call returns a larger ID than the one just read.
  EXPECT_GT(service.currentFolderEventID(), position);

  // The monitor measures its delays on the library's manual clock: moving the clock and catching
  // up stands for waiting.
  const auto monitor =
      std::dynamic_pointer_cast<InotifyFolderChangeMonitor>(library.graph.dependencies.folderChangeMonitor);
  ASSERT_NE(monitor, nullptr);
  // Calling catchUp before and after moving the clock lets the monitor handle every event due up
  // to the new time.
  const auto wait = [&](double seconds) {
    ASSERT_TRUE(monitor->catchUp());
    library.clock.advance(seconds);
    ASSERT_TRUE(monitor->catchUp());
  };
  std::vector<RegisteredFolderChangeBatch> batches;  // written by the handler only during catchUp
  service.startMonitoring(roots, position,
                          [&](const RegisteredFolderChangeBatch& batch) { batches.push_back(batch); }, {});
  // Waits up to ten seconds of real time for the watches to be in place.
  ASSERT_TRUE(monitor->waitUntilWatching(std::chrono::seconds(10)));
  wait(1.0);
  // Starting from a stored position yields one batch that asks for a full rescan and lists no
  // paths.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].requiresFullRescan);
  EXPECT_TRUE(batches[0].changedURLs.empty());
  // Handling that batch (a scan, storing the position) starts nothing new: no second batch.
  wait(2.5);
  EXPECT_EQ(batches.size(), 1u);
  // Handles the batch as a caller would: a full scan, then storing the current event ID.
  service.scanLibrary(roots, {}, {});
  service.storeFolderEventID(roots, service.currentFolderEventID());
  wait(1.5);
  service.stopMonitoring();
  // A second stopMonitoring after the first returns without error.
  service.stopMonitoring();
  EXPECT_EQ(batches.size(), 1u);
}

// A tag-concept store that records what it is asked.
class RecordingTagConceptStore final : public TagConceptStore {
 public:
  // Searches and alias lookups return nothing; only the assignment calls are recorded.
  std::vector<TagConcept> searchTagConcepts(const std::optional<std::string>&, std::int64_t) override {
    return {};
  }
  std::vector<TagConceptAlias> tagConceptAliases(std::int64_t) override { return {}; }
  std::vector<TagConceptManualAssignment> tagConceptImageAssignments(
      const std::vector<std::string>&) override {
    return {};
  }
  // Creation echoes the given name with id 1.
  TagConcept createTagConcept(std::string_view name) override { return {1, std::string(name), 0}; }
  TagConcept renameTagConcept(std::int64_t id, std::string_view name) override {
    return {id, std::string(name), 0};
  }
  void addTagConceptAlias(std::int64_t, std::string_view) override {}
  void removeTagConceptAlias(std::int64_t, std::string_view) override {}
  // Keeps only the paths of the latest call, replacing any earlier ones.
  void assignImagesToTagConcept(std::int64_t, const std::vector<std::string>& paths) override {
    assigned = paths;
  }
  void unassignImagesFromTagConcept(std::int64_t, const std::vector<std::string>& paths) override {
    unassigned = paths;
  }
  std::vector<std::string> assigned;
  std::vector<std::string> unassigned;
};

TEST(ImageLibraryService, ReviewStatesOfSeveralImagesAreWrittenTogetherOrNotAtAll) {
  LibraryServiceTestLibrary library;
  const std::string a = library.writeImage("a.png", "a cat", 1'600'000'000.0);
  const std::string b = library.writeImage("b.png", "a dog", 1'600'000'100.0);
  ImageLibraryService& service = library.start();
  library.registerAndScan();

  // Two images are given different review states in one call.
  service.updateReviewStates({{a, {true, false, "a"}}, {b, {false, true, std::nullopt}}});
  EXPECT_EQ(library.record(a)->reviewState, (ReviewState{true, false, "a"}));
  EXPECT_EQ(library.record(b)->reviewState, (ReviewState{false, true, std::nullopt}));

  const std::string unknown = library.photos + "/unknown.png";
  // One known path and one unknown path: the call fails and the message names the unknown path.
  EXPECT_EQ(failureOf([&] {
              service.updateReviewStates({{a, ReviewState{}}, {unknown, ReviewState{}}});
            }),
            "No indexed record exists for: " + unknown);
  // The known image keeps its earlier state, so the failed call wrote nothing for either path.
  EXPECT_EQ(library.record(a)->reviewState, (ReviewState{true, false, "a"}));
}

TEST(ImageLibraryService, TagConceptsNeedAStoreAndGetEachPathOnce) {
  LibraryServiceTestLibrary library;
  // With a null store, every tag-concept operation must fail.
  library.graph.dependencies.tagConceptStore = nullptr;
  ImageLibraryService& without = library.start();
  const std::vector<std::function<void()>> operations{
      [&] { without.searchTagConcepts(std::nullopt, 500); },
      [&] { without.tagConceptAliases(1); },
      [&] { without.tagConceptImageAssignments({"/a.png"}); },
      [&] { without.createTagConcept("cat"); },
      [&] { without.renameTagConcept(1, "dog"); },
      [&] { without.addTagConceptAlias(1, "cat"); },
      [&] { without.removeTagConceptAlias(1, "cat"); },
      [&] { without.assignImagesToTagConcept(1, {"/a.png"}); },
      [&] { without.unassignImagesFromTagConcept(1, {"/a.png"}); },
  };
  // Each operation fails with the same store-unavailable message.
  for (const auto& operation : operations) EXPECT_EQ(failureOf(operation), "タグ概念ストアを利用できません");

  auto store = std::make_shared<RecordingTagConceptStore>();
  library.graph.dependencies.tagConceptStore = store;
  // start() is called again after the store is set, and the service it returns uses the recording
  // store.
  ImageLibraryService& with = library.start();
  // Empty paths and repeated paths are dropped before the store sees the list, and first-seen
  // order is kept.
  with.assignImagesToTagConcept(1, {"/b.png", "", "/a.png", "/b.png"});
  with.unassignImagesFromTagConcept(1, {"", "/c.png", "/c.png"});
  EXPECT_EQ(store->assigned, (std::vector<std::string>{"/b.png", "/a.png"}));
  EXPECT_EQ(store->unassigned, (std::vector<std::string>{"/c.png"}));
}

TEST(ImageLibraryService, LiveTagConceptsIncludeNewEmptyConcepts) {
  LibraryServiceTestLibrary library;
  ImageLibraryService& service = library.start();
  // Leading and trailing spaces are trimmed and the inner run of spaces collapses to one.
  const TagConcept created = service.createTagConcept("  Blue   Sky ");
  EXPECT_EQ(created.displayName, "Blue Sky");
  // A concept with no images is still returned by a search.
  EXPECT_EQ(service.searchTagConcepts(std::nullopt, 500), std::vector<TagConcept>{created});
}

TEST(ThumbnailRunWidth, HalfTheProcessorsAboveThreeElseTwo) {
  // The width is the processor count halved and rounded down, with a floor of 2: for example, 3
  // gives 2, 5 gives 2 and 10 gives 5.
  const std::vector<std::pair<std::size_t, std::size_t>> cases{{1, 2}, {2, 2}, {3, 2},  {4, 2},
                                                               {5, 2}, {8, 4}, {10, 5}, {64, 32}};
  for (const auto& [processors, width] : cases) EXPECT_EQ(thumbnailRunWidth(processors), width) << processors;
  // The machine reports at least one processor.
  EXPECT_GE(activeProcessorCount(), 1u);
}

TEST(UniqueNonEmptyPaths, DropsEmptyAndRepeatedPathsKeepingFirstSeenOrder) {
  // Empty strings and repeats are dropped; "/a/" stays because it differs from "/a" as text.
  EXPECT_EQ(uniqueNonEmptyPaths({"", "/b", "/a", "/b", "", "/a/"}),
            (std::vector<std::string>{"/b", "/a", "/a/"}));
  // Input made only of empty strings gives an empty result.
  EXPECT_TRUE(uniqueNonEmptyPaths({"", ""}).empty());
  // Paths are compared exactly: letter case counts and a path of spaces is a path.
  EXPECT_EQ(uniqueNonEmptyPaths({"/a", "/b", "/a", "/A"}), (std::vector<std::string>{"/a", "/b", "/A"}));
  EXPECT_EQ(uniqueNonEmptyPaths({"", "/a", " ", "/a"}), (std::vector<std::string>{"/a", " "}));
}

}  // namespace
}  // namespace lorvex
