/*
 * Tests the image library scanner's full scans, changed-path scans and resumptions over a photo
 * folder that ScannerTestLibrary builds anew for each test, checking the returned summaries, the
 * progress reports, the metrics snapshots its sink collects and the stored rows.
 * FailingIndexingStore wraps the library's store so that a chosen call throws, which leaves a job
 * running for a later resumption to finish. phaseRuns and sample read a progress log and a metrics
 * snapshot, and unplug takes a root away in the two ways a disk can go. No state passes between
 * tests: each one builds its own library.
 */
#include "services/indexing/image_library_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "database/support/repository_connection.h"
#include "platform/regular_file.h"
#include "services/indexing/failing_indexing_store.h"
#include "services/indexing/png_file_discovery.h"
#include "services/indexing/scanner_test_library.h"

namespace lorvex {
namespace {

using Phase = ImageLibraryIndexingPhase;
using testing::FailingIndexingStore;
using testing::ProgressLog;
using testing::ScannerTestLibrary;

// The lengths of the runs of equal phases in a progress log: {discovering 3, indexing 2, ...}.
std::vector<std::pair<Phase, std::size_t>> phaseRuns(const ProgressLog& log) {
  // A new run starts whenever a report's phase differs from the last run's, so discovering,
  // discovering, indexing gives {discovering 2, indexing 1}; an empty log gives no runs.
  std::vector<std::pair<Phase, std::size_t>> runs;
  for (const auto& report : log.reports) {
    if (runs.empty() || runs.back().first != report.phase) runs.emplace_back(report.phase, 0);
    ++runs.back().second;
  }
  return runs;
}

// Returns the first sample of the operation, or nullptr when the snapshot holds none, which tests
// assert for an operation that never ran; the pointer lives only as long as the snapshot.
const ImageLibraryIndexingMetricSample* sample(const ImageLibraryIndexingMetricsSnapshot& snapshot,
                                               ImageLibraryIndexingMetricOperation operation) {
  for (const auto& entry : snapshot.samples) {
    if (entry.operation == operation) return &entry;
  }
  return nullptr;
}

TEST(ImageLibraryScannerTest, ProcessingBurstsFollowThe1000thAnd2000thFileOfEachWalk) {
  ScannerTestLibrary library;
  for (int i = 0; i < 2500; ++i) {
    char name[32];
    // "%04d" pads the index to four digits, batch/0000.png through batch/2499.png, which fits the
    // 32-byte buffer with room to spare.
    std::snprintf(name, sizeof name, "batch/%04d.png", i);
    library.photos.writeFile(name, testing::pngWithPrompt("cat"));
  }
  ProgressLog log;
  const auto summary = library.scanner().scan({library.root()}, log.handler(), {});

  EXPECT_EQ(summary.scannedFileCount, 2500);
  EXPECT_EQ(summary.indexedImageCount, 2500);
  EXPECT_EQ(summary.failedFileCount, 0);
  // First walk: its start report and 1000 files, a burst of 100, 1000 more, a burst, the last
  // 500, then the drain of the 2300 left. The second walk finds every file unchanged: its bursts
  // find nothing pending.
  const std::vector<std::pair<Phase, std::size_t>> expected{
      {Phase::discovering, 1001}, {Phase::indexing, 100},  {Phase::discovering, 1000}, {Phase::indexing, 100},
      {Phase::discovering, 500},  {Phase::indexing, 2300}, {Phase::discovering, 2501}};
  // Worked through: the first walk's discovering runs total 1001 + 1000 + 500 = 2501, one start
  // report and one per file, the same as the second walk's single run; its indexing runs total 100
  // + 100 + 2300 = 2500, one per file.
  EXPECT_EQ(phaseRuns(log), expected);
  ASSERT_EQ(library.sink.snapshots.size(), 1u);
  const auto& snapshot = library.sink.snapshots[0];
  EXPECT_EQ(snapshot.outcome, ImageLibraryIndexingMetricsOutcome::completed());
  EXPECT_EQ(snapshot.discoveryPassCount, 2);
  // Each of the two walks observes all 2500 files, 5000 in all, yet only the first walk's 2500 are
  // queued and processed.
  EXPECT_EQ(snapshot.discoveredFileObservationCount, 5000);
  EXPECT_EQ(snapshot.processedQueueItemCount, 2500);
  EXPECT_EQ(library.runningJobCount(), 0);
}

TEST(ImageLibraryScannerTest, FirstReportIsTheNewJobAndEachFileAndItemReports) {
  ScannerTestLibrary library;
  library.writePNG("a.png");
  library.writePNG("b.png");
  ProgressLog log;
  library.scanner().scan({library.root()}, log.handler(), {});
  ASSERT_FALSE(log.reports.empty());
  // The very first report equals a default-constructed progress value, before any file is counted.
  EXPECT_EQ(log.reports[0], ImageLibraryIndexingProgress{});
  // Each of the two walks reports once at its start and once per file found: 1 + 2 for the first
  // walk, 1 + 2 for the second.
  EXPECT_EQ(log.count(Phase::discovering), 1u + 2u + 1u + 2u);
  EXPECT_EQ(log.count(Phase::indexing), 2u);
  EXPECT_EQ(log.reports.back().totalCount, 2);
}

TEST(ImageLibraryScannerTest, SecondWalkIndexesFilesChangedOrAddedWhileTheFirstDrained) {
  ScannerTestLibrary library;
  // c.png has the latest time (3000), so it is the first indexed, and the handler's change lands
  // right after it is done.
  const std::string newest = library.writePNG("c.png", "first prompt", 3000);
  library.writePNG("a.png", "a", 1000);
  library.writePNG("b.png", "b", 2000);
  ProgressLog log;
  bool changed = false;
  const auto summary = library.scanner().scan({library.root()},
                                              [&](const ImageLibraryIndexingProgress& progress) {
                                                log.reports.push_back(progress);
                                                // The newest file is indexed first; change it and add a file
                                                // once it is done.
                                                if (!changed && progress.phase == Phase::indexing) {
                                                  changed = true;
                                                  // The longer prompt gives c.png a new size and time,
                                                  // so the second walk sees it as changed; d.png is
                                                  // found there for the first time.
                                                  library.writePNG("c.png", "second prompt, longer", 4000);
                                                  library.writePNG("d.png", "d", 500);
                                                }
                                              },
                                              {});
  EXPECT_EQ(summary.scannedFileCount, 4);
  EXPECT_EQ(summary.indexedImageCount, 4);
  EXPECT_EQ(library.storedContentHash(newest), library.hasher.sha256Hex(newest));
  // Five items: a, b and c from the first walk, then the rewritten c and the new d from the
  // second.
  EXPECT_EQ(library.sink.snapshots.at(0).processedQueueItemCount, 5);
}

TEST(ImageLibraryScannerTest, RescanSkipsUnchangedFilesWithoutOpeningThem) {
  ScannerTestLibrary library;
  for (const char* name : {"a.png", "b.png", "sub/c.png"}) library.writePNG(name);
  library.scanner().scan({library.root()}, {}, {});
  const auto summary = library.scanner().scan({library.root()}, {}, {});
  EXPECT_EQ(summary.indexedImageCount, 3);
  const auto& snapshot = library.sink.snapshots.at(1);
  // All three files match their stored size and time, so none is parsed or upserted again; each
  // one is only marked observed, which is why markObserved counts 3.
  EXPECT_EQ(snapshot.unchangedSkipCount, 3);
  EXPECT_EQ(snapshot.processedQueueItemCount, 3);
  EXPECT_EQ(sample(snapshot, ImageLibraryIndexingMetricOperation::parseMetadata), nullptr);
  EXPECT_EQ(sample(snapshot, ImageLibraryIndexingMetricOperation::upsertRecord), nullptr);
  ASSERT_NE(sample(snapshot, ImageLibraryIndexingMetricOperation::markObserved), nullptr);
  EXPECT_EQ(sample(snapshot, ImageLibraryIndexingMetricOperation::markObserved)->count, 3);
}

TEST(ImageLibraryScannerTest, EveryIndexedFileCarriesTheHashOfItsContent) {
  ScannerTestLibrary library;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(
        library.writePNG("f" + std::to_string(i) + ".png", "prompt " + std::to_string(i), 1000 + i));
  }
  // f5 is rewritten after its hash was started ahead (while f6 was written): it is stored with
  // the hash of what it holds when it is indexed.
  bool written = false;
  library.scanner().scan(
      {library.root()},
      [&](const ImageLibraryIndexingProgress& progress) {
        // processedCount 6 during indexing is the trigger; f5 is rewritten with an earlier time
        // (900) and different content.
        if (!written && progress.phase == Phase::indexing && progress.processedCount == 6) {
          written = true;
          library.writePNG("f5.png", "prompt five, rewritten", 900);
        }
      },
      {});
  // Without this the test would pass even if the trigger never fired and no file was rewritten
  // mid-scan.
  ASSERT_TRUE(written);
  for (const auto& path : paths)
    EXPECT_EQ(library.storedContentHash(path), library.hasher.sha256Hex(path)) << path;
}

TEST(ImageLibraryScannerTest, UnchangedMeansSameSizeTimeWithinAMillisecondAndCurrentRevision) {
  struct Case {
    const char* name;
    const char* storedChange;  // applied to the stored row before the rescan
    bool unchanged;
  };
  // Worked through: 0.0009 s is 0.9 ms, inside the one-millisecond tolerance in either direction,
  // while 0.0011 s falls outside it; a projection_revision of 0 counts as older than the current
  // one.
  const Case cases[] = {
      {"identical", "", true},
      {"time 0.9 ms later", "modification_time = modification_time + 0.0009", true},
      {"time 0.9 ms earlier", "modification_time = modification_time - 0.0009", true},
      {"time 1.1 ms later", "modification_time = modification_time + 0.0011", false},
      {"size differs", "file_size = file_size + 1", false},
      {"older projection", "projection_revision = 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerTestLibrary library;
    library.writePNG("a.png", "cat", 1'700'000'000.25);
    library.scanner().scan({library.root()}, {}, {});
    // An empty storedChange means the stored row is left as the first scan wrote it.
    if (*c.storedChange != '\0') {
      // The UPDATE has no WHERE clause, so it changes every row, which here is only a.png's; it
      // runs while the connection's lock is held.
      lorvex::testing::connectionOf(*library.repository).withLock([&] {
        lorvex::testing::connectionOf(*library.repository)
            .execute(std::string("UPDATE media_files SET ") + c.storedChange);
      });
    }
    library.scanner().scan({library.root()}, {}, {});
    // Snapshot 1 belongs to the second scan: it skips its one file only when the stored row still
    // counts as unchanged.
    EXPECT_EQ(library.sink.snapshots.at(1).unchangedSkipCount, c.unchanged ? 1 : 0);
  }
}

TEST(ImageLibraryScannerTest, FilesGoneFromTheRootsAreMarkedMissingAndComeBack) {
  ScannerTestLibrary library;
  const std::string kept = library.writePNG("a.png");
  const std::string removed = library.writePNG("sub/b.png");
  const std::string onDisk = library.writePNG("disk/c.png", "on the disk");
  library.scanner().scan({library.root()}, {}, {});
  std::filesystem::remove(removed);
  // A registered folder below the root is away: its disk is not mounted, its empty mount point
  // stays. Its images are not gone.
  std::filesystem::remove(onDisk);
  ImageLibraryScannerOptions diskAway;
  // The disk folder is reported away, so its deleted file is not marked missing, while sub/b.png,
  // removed from a folder that is present, is.
  diskAway.awayFolders = [&] { return std::vector<std::string>{library.photo("disk")}; };
  library.scanner(diskAway).scan({library.root()}, {}, {});
  EXPECT_EQ(library.storedMissing(kept), false);
  EXPECT_EQ(library.storedMissing(removed), true);
  EXPECT_EQ(library.storedMissing(onDisk), false);

  // Writing the file again at the same path makes the next scan mark its record present again.
  library.writePNG("sub/b.png");
  library.scanner().scan({library.root()}, {}, {});
  EXPECT_EQ(library.storedMissing(removed), false);
}

TEST(ImageLibraryScannerTest, SelectsPNGNamesOutsideHiddenFoldersOnly) {
  ScannerTestLibrary library;
  const std::string upper = library.writePNG("photo.PNG");
  const std::string mixed = library.writePNG("a.Png");
  // A dot-named file, a file in a dot-named folder, a name that ends in another suffix, one
  // without an extension and a text file are all skipped, although each holds PNG bytes.
  for (const char* name : {".cover.png", ".hidden/x.png", "a.png.bak", "noextension", "notes.txt"}) {
    library.photos.writeFile(name, testing::pngWithPrompt("x"));
  }
  const auto summary = library.scanner().scan({library.root()}, {}, {});
  // Only photo.PNG and a.Png count: the extension is matched without regard to case.
  EXPECT_EQ(summary.scannedFileCount, 2);
  // has_value means a record exists at all, whether present or missing.
  EXPECT_TRUE(library.storedMissing(upper).has_value());
  EXPECT_TRUE(library.storedMissing(mixed).has_value());
}

TEST(ImageLibraryScannerTest, ARootThatIsAPNGFileStandsForItself) {
  ScannerTestLibrary library;
  const std::string file = library.writePNG("one.png");
  library.photos.writeFile("other.txt", "x");
  // Given as a root, a PNG file is scanned as itself; a non-PNG file given as a root yields no
  // file at all.
  EXPECT_EQ(library.scanner().scan({file}, {}, {}).indexedImageCount, 1);
  EXPECT_EQ(library.scanner().scan({library.photo("other.txt")}, {}, {}).scannedFileCount, 0);
}

TEST(ImageLibraryScannerTest, EmptyRootListCompletesAnEmptyJob) {
  ScannerTestLibrary library;
  // An empty root list gives a default summary and leaves no running job, yet both discovery
  // passes still run.
  EXPECT_EQ(library.scanner().scan({}, {}, {}), ImageLibraryScanSummary{});
  EXPECT_EQ(library.runningJobCount(), 0);
  EXPECT_EQ(library.sink.snapshots.at(0).discoveryPassCount, 2);
}

TEST(ImageLibraryScannerTest, FilesThatCannotBeIndexedAreFailuresAndTheScanGoesOn) {
  ScannerTestLibrary library;
  const std::string good = library.writePNG("good.png");
  const std::string notPNG = library.photos.writeFile("fake.png", "GIF89a not a png at all");
  const std::string empty = library.photos.writeFile("empty.png", "");
  const std::string fifo = library.photo("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The byte 0xff cannot stand in a UTF-8 name; the expected failure reports it with EF BF BD, the
  // UTF-8 encoding of U+FFFD, in its place.
  library.photos.writeFile("bad\xff name.png", testing::pngWithPrompt("x"));

  const auto summary = library.scanner().scan({library.root()}, {}, {});
  EXPECT_EQ(summary.indexedImageCount, 1);
  EXPECT_EQ(library.storedMissing(good), false);
  // The list is compared in order: the bad name, empty.png, fake.png, then pipe.png.
  std::vector<ImageLibraryScanFailure> expected{
      ImageLibraryScanFailure::classified(library.photo("bad\xEF\xBF\xBD name.png"),
                                          std::string(kInvalidFileNameMessage)),
      ImageLibraryScanFailure::classified(empty, "invalidSignature"),
      ImageLibraryScanFailure::classified(notPNG, "invalidSignature"),
      ImageLibraryScanFailure::classified(fifo, std::string(platform::kNotARegularFileMessage)),
  };
  // On a mismatch the lambda prints each actual failure as "path | message", one per line.
  EXPECT_EQ(summary.failures, expected) << [&] {
    std::string text;
    for (const auto& failure : summary.failures) text += failure.path + " | " + failure.message + "\n";
    return text;
  }();
  EXPECT_EQ(summary.failedFileCount, 4);
  // failures[1] is the empty file: a bad signature is classified as a metadata failure.
  EXPECT_EQ(summary.failures[1].kind, ImageLibraryScanFailure::Kind::metadata);
}

// An image whose path now names a FIFO is gone, as a deleted one is.
TEST(ImageLibraryScannerTest, AnImageReplacedByAFIFOIsMissingAndKeepsItsMarks) {
  ScannerTestLibrary library;
  const std::string pipe = library.writePNG("pipe.png");
  library.scanner().scan({library.root()}, {}, {});
  const ReviewState marks{true, true, std::nullopt};
  library.repository->updateReviewState(pipe, marks);
  // The PNG is unlinked and a FIFO made at the same path, so the path stays but names no regular
  // file.
  ASSERT_EQ(::unlink(pipe.c_str()), 0);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  library.scanner().scan({library.root()}, {}, {});
  EXPECT_EQ(library.storedMissing(pipe), true);
  // The record goes missing, yet the favourite and delete-candidate marks set before remain on it.
  EXPECT_EQ(library.repository->imageRecord(pipe)->reviewState, marks);
}

TEST(ImageLibraryScannerTest, AFileThatVanishesAfterBeingListedIsSkippedUntilItIsQueued) {
  // A file gone between the listing of its folder and the reading of its attributes was never
  // found (generators write a temporary file and rename it); once queued, it is an item that
  // fails. The walk reads each file's attributes as it lists them, ahead of the queueing.
  struct Case {
    const char* name;
    bool beforeReading;
    std::int64_t scanned;
    std::int64_t failed;
    std::int64_t observations;  // of both walks
  };
  const Case cases[] = {
      {"gone before its attributes are read", true, 2, 0, 4},
      {"gone after being queued", false, 3, 1, 5},
  };
  for (const Case& c : cases) {
    for (const bool batched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (batched ? ", queued in batches of two" : ", queued one by one"));
      ScannerTestLibrary library;
      library.writePNG("a.png");
      library.writePNG("b.png");
      const std::string doomed = library.writePNG("c.png");
      // The store wraps the library's own store; forwardsBatches chooses whether queued items
      // reach it in batches of two or one at a time.
      testing::FailingIndexingStore store(library.store, library.store);
      store.forwardsBatches = batched;
      ImageLibraryScannerOptions options;
      options.enqueueBatchSize = 2;
      bool removed = false;
      if (c.beforeReading) {
        // The hook deletes c.png just before its attributes are read, so the walk never finds it:
        // 2 files in each walk, 4 observations, no failure.
        options.discoveredFileInfo = [&](const std::string& path) {
          if (path == doomed && !removed) removed = std::filesystem::remove(doomed);
          return ImageLibraryScanner::fileInfo(path);
        };
      }
      const auto summary = library.scannerOver(store, store, options)
                               .scan({library.root()},
                                     [&](const ImageLibraryIndexingProgress& progress) {
                                       // In the other case the file goes at the first report with
                                       // totalCount 1, once queueing has begun: the first walk
                                       // observed 3, it becomes a failed item, and the second walk
                                       // sees 2, making 5. The removed flag keeps this from firing
                                       // after the hook already did.
                                       if (!removed && progress.totalCount == 1)
                                         removed = std::filesystem::remove(doomed);
                                     },
                                     {});
      ASSERT_TRUE(removed);
      EXPECT_EQ(summary.scannedFileCount, c.scanned);
      EXPECT_EQ(summary.failedFileCount, c.failed);
      EXPECT_EQ(library.sink.snapshots.back().discoveredFileObservationCount, c.observations);
      // Either way no record, not even a missing one, is stored for c.png.
      EXPECT_FALSE(library.storedMissing(doomed).has_value());
    }
  }
}

TEST(ImageLibraryScannerTest, AFileThatBecomesUnreadableStaysVisibleAsAFailure) {
  ScannerTestLibrary library;
  const std::string path = library.writePNG("a.png");
  library.scanner().scan({library.root()}, {}, {});
  // The same name now holds bytes that are not a PNG.
  library.photos.writeFile("a.png", "now garbage");
  const auto summary = library.scanner().scan({library.root()}, {}, {});
  ASSERT_EQ(summary.failedFileCount, 1);
  EXPECT_EQ(summary.failures[0].path, path);
  // The unreadable file is reported as failed, but its record stays present rather than going
  // missing.
  EXPECT_EQ(library.storedMissing(path), false);
  EXPECT_EQ(library.sink.snapshots.at(1).failedQueueItemCount, 1);
}

TEST(ImageLibraryScannerTest, AnUnreadableFolderIsAFailureAndKeepsItsImages) {
  // Permission bits do not stop root from reading the folder, so the test cannot fail the walk
  // that way.
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not apply to root";
  ScannerTestLibrary library;
  const std::string inside = library.writePNG("locked/a.png");
  const std::string outside = library.writePNG("open/b.png");
  library.scanner().scan({library.root()}, {}, {});
  ASSERT_EQ(::chmod(library.photo("locked").c_str(), 0), 0);
  const auto summary = library.scanner().scan({library.root()}, {}, {});
  ::chmod(library.photo("locked").c_str(), 0700);
  ASSERT_EQ(summary.failedFileCount, 1);
  // The failure names the locked folder itself, not the image inside it, and is classified as a
  // permission failure.
  EXPECT_EQ(summary.failures[0].path, library.photo("locked"));
  EXPECT_EQ(summary.failures[0].kind, ImageLibraryScanFailure::Kind::permission);
  EXPECT_EQ(library.storedMissing(inside), false);
  EXPECT_EQ(library.storedMissing(outside), false);
}

// Folders nested deeper than a path can name: the walk cannot open them by path, as it could not
// open a folder it lacks permission for (which root cannot be denied).
TEST(ImageLibraryScannerTest, AFolderTheWalkCannotOpenIsAFailureAndKeepsItsImages) {
  ScannerTestLibrary library;
  const std::string readable = library.writePNG("ok.png");
  const std::string deep = library.writeFolderTooDeepToName("deep");
  const std::string stored = deep + "/kept.png";
  // A record is stored directly under the deep folder, with size 10 and time 1000, so the test can
  // show it survives the failed walk.
  ImageRecord record;
  record.file = {stored, 10, 1000};
  library.repository->upsertRecord(record, std::nullopt);

  const auto summary = library.scanner().scan({library.root()}, {}, {});
  // The shell's rm -rf removes the deep tree, and it runs before the asserts, so a failed assert
  // leaves none of it behind.
  ASSERT_EQ(std::system(("rm -rf '" + library.photo("deep") + "'").c_str()), 0);
  EXPECT_EQ(summary.indexedImageCount, 1);
  ASSERT_EQ(summary.failedFileCount, 1);
  // The failure's path is a folder that holds the stored record somewhere beneath it.
  EXPECT_TRUE(stored.starts_with(summary.failures[0].path + "/"));
  EXPECT_EQ(summary.failures[0].message, "Unable to read folder: File name too long (ENAMETOOLONG)");
  EXPECT_EQ(library.storedMissing(stored), false);
  EXPECT_EQ(library.storedMissing(readable), false);
}

class FailingThumbnails final : public ImageThumbnailGenerating {
 public:
  std::optional<std::string> generateThumbnail(const std::string& source, const ImageFileInfo&,
                                               const std::optional<std::string>&) const override {
    // Every call throws with a message that names the source path, so the test can match it
    // exactly.
    throw std::runtime_error("Unable to write thumbnail: " + source + ".jpg");
  }
};

TEST(ImageLibraryScannerTest, AThumbnailFailureLeavesTheImageIndexedWithItsMessage) {
  ScannerTestLibrary library;
  const std::string path = library.writePNG("a.png");
  FailingThumbnails thumbnails;
  ImageLibraryScannerOptions options;
  options.thumbnailGenerator = &thumbnails;
  const auto summary = library.scanner(options).scan({library.root()}, {}, {});
  // The image is still indexed and present; only the thumbnail is counted as a failure.
  EXPECT_EQ(summary.indexedImageCount, 1);
  ASSERT_EQ(summary.failedFileCount, 1);
  EXPECT_EQ(summary.failures[0].message, "Unable to write thumbnail: " + path + ".jpg");
  EXPECT_EQ(library.storedMissing(path), false);
}

TEST(ImageLibraryScannerTest, AFailedScanLeavesItsJobForTheResumption) {
  ScannerTestLibrary library;
  // The files get times 1000 through 1004.
  for (int i = 0; i < 5; ++i) library.writePNG("f" + std::to_string(i) + ".png", "cat", 1000 + i);
  FailingIndexingStore failing(library.store, library.store);
  // The third item is projected, then neither its completion nor its failure can be written.
  failing.complete.failOnCall = 3;
  failing.fail.failOnCall = 1;
  EXPECT_THROW(library.scannerOver(failing, failing).scan({library.root()}, {}, {}), std::runtime_error);
  ASSERT_EQ(library.sink.snapshots.size(), 1u);
  // The failure is recorded as the metrics outcome, with the store's error message.
  EXPECT_EQ(library.sink.snapshots[0].outcome, ImageLibraryIndexingMetricsOutcome::failed("disk I/O error"));
  EXPECT_EQ(library.runningJobCount(), 1);
  // The third item stays claimed as 'processing', since neither its completion nor its failure
  // could be written.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM indexing_queue_items WHERE status = 'processing'"), 1);

  ProgressLog log;
  // The resumption runs over the library's store directly, with no faults.
  const auto resumed = library.scanner().resumeInterruptedJob(log.handler(), {});
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->scannedFileCount, 5);
  EXPECT_EQ(resumed->indexedImageCount, 5);
  EXPECT_EQ(resumed->failedFileCount, 0);
  EXPECT_EQ(library.runningJobCount(), 0);
  const auto& snapshot = library.sink.snapshots.at(1);
  EXPECT_EQ(snapshot.mode, ImageLibraryIndexingMetricsMode::resume);
  // The interrupted item and the two never claimed; the interrupted one was projected already.
  EXPECT_EQ(snapshot.processedQueueItemCount, 3);
  // The interrupted item had been projected already, so it counts as unchanged on resumption.
  EXPECT_EQ(snapshot.unchangedSkipCount, 1);
  // Once the job is finished there is nothing left to resume: no summary, and no third snapshot is
  // recorded.
  EXPECT_FALSE(library.scanner().resumeInterruptedJob({}, {}).has_value());
  EXPECT_EQ(library.sink.snapshots.size(), 2u);
}

// A root that is gone, or away (a registered folder whose disk is not mounted now: its empty mount
// point stays), as the two ways a disk is unplugged.
void unplug(ScannerTestLibrary& library, const std::string& folder, bool leavesItsMountPoint) {
  // The folder is moved to "unplugged" under the photo folder; when leavesItsMountPoint is set, an
  // empty folder is made again at its old path.
  std::filesystem::rename(folder, library.photo("unplugged"));
  if (leavesItsMountPoint) std::filesystem::create_directory(folder);
}

TEST(ImageLibraryScannerTest, AResumedJobSkipsARootThatIsGoneAndKeepsItsImages) {
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "away: its empty mount point stays" : "gone");
    ScannerTestLibrary library;
    const std::string kept = library.writePNG("a/one.png");
    const std::string deleted = library.writePNG("a/two.png");
    const std::string unplugged = library.writePNG("b/three.png");
    const std::vector<std::string> roots{library.photo("a"), library.photo("b")};
    library.scanner().scan(roots, {}, {});

    std::filesystem::remove(deleted);
    FailingIndexingStore failing(library.store, library.store);
    // The first beginNext call throws, so the second scan stops and leaves its job running, with
    // a.png's deleted file still to be noticed.
    failing.beginNext.failOnCall = 1;
    EXPECT_THROW(library.scannerOver(failing, failing).scan(roots, {}, {}), std::runtime_error);
    unplug(library, library.photo("b"), away);

    ImageLibraryScannerOptions options;
    if (away) options.awayFolders = [&] { return std::vector<std::string>{library.photo("b")}; };
    const auto resumed = library.scanner(options).resumeInterruptedJob({}, {});
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(library.storedMissing(kept), false);
    // On resumption, the file deleted from the root that is present goes missing, while the
    // unplugged root's image stays present.
    EXPECT_EQ(library.storedMissing(deleted), true);
    EXPECT_EQ(library.storedMissing(unplugged), false);
    EXPECT_EQ(library.runningJobCount(), 0);
  }
}

TEST(ImageLibraryScannerTest, AFullScanOfARootThatIsGoneFailsAndKeepsItsJob) {
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "away: its empty mount point stays" : "gone");
    ScannerTestLibrary library;
    const std::string disk = library.photo("disk");
    const std::string image = library.writePNG("disk/a.png");
    library.scanner().scan({disk}, {}, {});
    unplug(library, disk, away);

    ImageLibraryScannerOptions options;
    if (away) options.awayFolders = [&] { return std::vector<std::string>{disk}; };
    // A full scan of a root that is gone or away throws FileError instead of marking its images
    // missing, and its job stays running.
    EXPECT_THROW(library.scanner(options).scan({disk}, {}, {}), platform::FileError);
    EXPECT_EQ(library.runningJobCount(), 1);
    EXPECT_EQ(library.storedMissing(image), false);
    ASSERT_EQ(library.sink.snapshots.size(), 2u);
    EXPECT_EQ(library.sink.snapshots[1].outcome.kind, ImageLibraryIndexingMetricsOutcome::Kind::failed);
    const auto* enumeration =
        sample(library.sink.snapshots[1], ImageLibraryIndexingMetricOperation::discoverEnumeration);
    ASSERT_NE(enumeration, nullptr);
    // The enumeration sample exists but counts 0: the scan never listed any entry of the root.
    EXPECT_EQ(enumeration->count, 0);
  }
}

TEST(ImageLibraryScannerTest, AFailedMissingMarkKeepsTheJobRunning) {
  ScannerTestLibrary library;
  library.writePNG("a.png");
  FailingIndexingStore failing(library.store, library.store);
  // Marking unseen files missing throws, so the job cannot complete; the resumption that follows
  // still indexes the file.
  failing.markMissingIfNotSeenFault.failOnCall = 1;
  EXPECT_THROW(library.scannerOver(failing, failing).scan({library.root()}, {}, {}), std::runtime_error);
  EXPECT_EQ(library.runningJobCount(), 1);
  const auto resumed = library.scanner().resumeInterruptedJob({}, {});
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(resumed->indexedImageCount, 1);
}

TEST(ImageLibraryScannerTest, WalkingAllOfAnAbandonedJobsRootsClosesItAndItsQueueGoes) {
  struct Case {
    std::string name;
    // Runs the scan that follows two killed runs: a full scan of "a", then a changed-path scan
    // under the photo folder (which closes nothing, as it walks only what changed).
    std::function<void(ScannerTestLibrary&)> scan;
    bool closesTheOlderJob;
  };
  const Case cases[] = {
      {"full scan", [](ScannerTestLibrary& library) { library.scanner().scan({library.root()}, {}, {}); },
       true},
      {"resumption",
       [](ScannerTestLibrary& library) { ASSERT_TRUE(library.scanner().resumeInterruptedJob({}, {})); },
       true},
      {"changed paths",
       [](ScannerTestLibrary& library) {
         library.scanner().scanChangedPaths({library.photo("b/two.png")}, {library.root()}, {}, {});
       },
       false},
  };
  for (const auto& c : cases) {
    ScannerTestLibrary library;
    library.writePNG("a/one.png");
    library.writePNG("b/two.png");
    FailingIndexingStore killed(library.store, library.store);
    // With keepFailing, every beginNext throws, so both scans abort and two jobs are left running.
    killed.beginNext.failOnCall = 1;
    killed.beginNext.keepFailing = true;
    EXPECT_THROW(library.scannerOver(killed, killed).scan({library.photo("a")}, {}, {}), std::runtime_error);
    EXPECT_THROW(library.scannerOver(killed, killed)
                     .scanChangedPaths({library.photo("b/two.png")}, {library.root()}, {}, {}),
                 std::runtime_error);
    // Counts the queue items of the job with the lowest id, which is the full scan of "a".
    const std::string olderQueue =
        "SELECT COUNT(*) FROM indexing_queue_items WHERE job_id = (SELECT MIN(id) FROM indexing_jobs)";
    // Both killed runs left a job, and the older job still holds one queued item.
    ASSERT_EQ(library.runningJobCount(), 2) << c.name;
    ASSERT_EQ(library.count(olderQueue), 1) << c.name;

    c.scan(library);
    // The resumption finishes the changed-path job; a full scan closes it as it covers its roots.
    EXPECT_EQ(library.runningJobCount(), c.closesTheOlderJob ? 0 : 2) << c.name;
    EXPECT_EQ(library.count(olderQueue), c.closesTheOlderJob ? 0 : 1) << c.name;
  }
}

TEST(ImageLibraryScannerTest, ASymbolicLinkIsQueuedUnderItsTarget) {
  ScannerTestLibrary library;
  const std::string target = library.writePNG("store/real.png");
  std::filesystem::create_directories(library.photo("view"));
  // The .png and .jpg links both point at one target.
  std::filesystem::create_symlink(target, library.photo("view/alias.png"));
  std::filesystem::create_symlink(target, library.photo("view/alias.jpg"));
  // Its target lies in the folders scanned (another root of the same scan).
  const auto summary = library.scanner().scan({library.photo("view"), library.photo("store")}, {}, {});
  // The target and its two links are queued as one file, under the target's path.
  EXPECT_EQ(summary.scannedFileCount, 1);
  EXPECT_EQ(library.storedMissing(target), false);
  // No record is stored at the link's own path.
  EXPECT_EQ(library.storedMissing(library.photo("view/alias.png")), std::nullopt);

  // Scanned alone, the folder of the link does not hold its target: nothing is queued.
  ScannerTestLibrary alone;
  const std::string elsewhere = alone.writePNG("store/real.png");
  std::filesystem::create_directories(alone.photo("view"));
  std::filesystem::create_symlink(elsewhere, alone.photo("view/alias.png"));
  // With the target outside the scanned folder, the link leads to nothing that is queued and no
  // record is made.
  EXPECT_EQ(alone.scanner().scan({alone.photo("view")}, {}, {}).scannedFileCount, 0);
  EXPECT_EQ(alone.storedMissing(elsewhere), std::nullopt);
}

}  // namespace
}  // namespace lorvex
