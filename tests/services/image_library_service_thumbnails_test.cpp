/*
 * Tests how ImageLibraryService renders thumbnails: how many renders run at once, the run limit,
 * retries after growing delays, failures of the job store, stopped runs, pictures that follow
 * renamed files, and the cache sweep. ThumbnailRunLibrary installs a HookedRepository and an
 * ObservedGenerator before the service starts. The repository forwards to the real database, but
 * it counts claims and clears and can run a hook before a claim or before a failure is recorded.
 * The generator wraps the real one, records the peak number of renders running at once, can hold
 * renders until a chosen number run together, and can fail chosen paths. centreColorOfJPEG decodes
 * a thumbnail with libjpeg-turbo so a test can check which picture it holds.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "services/forwarding_image_library_repository.h"
#include "services/image_library_service_error.h"
#include "services/library_service_test_library.h"
#include "support/png_image.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;
using testing::setModificationTime;

// The real repository with hooks before chosen operations (a hook may throw).
class HookedRepository final : public testing::ForwardingImageLibraryRepository {
 public:
  using ForwardingImageLibraryRepository::ForwardingImageLibraryRepository;

  // The claim is counted before the hook runs, so the hook sees the 1-based number of the claim in
  // progress and can throw or request a stop at exactly that claim.
  std::optional<ThumbnailJobRecord> claimNextThumbnailJob(double now) override {
    ++claims;
    if (beforeClaim) beforeClaim(claims);
    return ForwardingImageLibraryRepository::claimNextThumbnailJob(now);
  }
  void failThumbnailJob(const ThumbnailJobRecord& job, std::string_view message,
                        double nextRetryAt) override {
    // A hook that throws here stops the failure from being stored.
    if (beforeFail) beforeFail();
    ForwardingImageLibraryRepository::failThumbnailJob(job, message, nextRetryAt);
  }
  void clearThumbnailKeys(const std::set<std::string>& names) override {
    // Counted so a test can tell whether a sweep wrote to the database.
    ++clears;
    ForwardingImageLibraryRepository::clearThumbnailKeys(names);
  }

  std::function<void(int)> beforeClaim;
  std::function<void()> beforeFail;
  // Atomic so the counts stay exact if claims or clears come from several threads.
  std::atomic<int> claims = 0;
  std::atomic<int> clears = 0;
};

// The real generator, except for chosen images (no file), counting renders running at once.
class ObservedGenerator final : public ImageThumbnailGenerating {
 public:
  explicit ObservedGenerator(std::shared_ptr<ImageThumbnailGenerating> real) : real_(std::move(real)) {}

  std::optional<std::string> generateThumbnail(const std::string& path, const ImageFileInfo& info,
                                               const std::optional<std::string>& content) const override {
    {
      std::unique_lock lock(mutex_);
      // Records the highest number of renders that were inside this block at the same time.
      maximum = std::max(maximum, ++running_);
      // Holds the first renders until `awaitedConcurrency` run at once, so the run's width is
      // reached however slowly a loaded machine starts them (bounded only so that a narrower run
      // still finishes, and fails, rather than hanging).
      if (running_ >= awaitedConcurrency) released_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::minutes(2), [&] { return released_; });
    }
    // The real render runs outside the lock so renders proceed in parallel; a path in failing
    // returns no result, which the service records as a failed job.
    std::optional<std::string> result;
    if (!failing.contains(path)) result = real_->generateThumbnail(path, info, content);
    std::lock_guard lock(mutex_);
    // Waiters are woken on the way out as well, so a count that drops is also seen.
    --running_;
    changed_.notify_all();
    return result;
  }

  // Paths whose render returns no result without calling the real generator.
  std::set<std::string> failing;
  // The number of renders that must run at once before any proceeds; with 1, the first render is
  // released at once, and released_ stays set afterwards.
  int awaitedConcurrency = 1;
  // Mutable because generateThumbnail is const; it is only written while mutex_ is held.
  mutable int maximum = 0;

 private:
  std::shared_ptr<ImageThumbnailGenerating> real_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int running_ = 0;
  mutable bool released_ = false;
};

// A library whose repository and generator are observed.
struct ThumbnailRunLibrary {
  ThumbnailRunLibrary() {
    // Both replacements must be installed before start() builds the service, so they are set in
    // the constructor.
    repository = std::make_shared<HookedRepository>(*library.graph.database);
    generator = std::make_shared<ObservedGenerator>(library.graph.dependencies.thumbnailGenerator);
    library.graph.dependencies.repository = repository;
    library.graph.dependencies.thumbnailGenerator = generator;
  }

  // Writes `count` images (older ones later in name order), indexes them and queues their jobs.
  ImageLibraryService& indexImages(int count, std::size_t processors = 8) {
    for (int i = 0; i < count; ++i) {
      // For example, image-100.png gets 1,600,000,000 s and image-101.png one second earlier.
      images.push_back(
          library.writeImage("image-" + std::to_string(100 + i) + ".png", "a cat", 1'600'000'000.0 - i));
    }
    // The processor count decides the run width and must be set before start().
    library.graph.dependencies.activeProcessorCount = processors;
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    return service;
  }

  LibraryServiceTestLibrary library;
  std::shared_ptr<HookedRepository> repository;
  std::shared_ptr<ObservedGenerator> generator;
  std::vector<std::string> images;
};

// Gives TEST_F bodies direct access to library, repository, generator and images.
class ThumbnailRunTest : public ::testing::Test, protected ThumbnailRunLibrary {};

TEST(ThumbnailRun, RendersAtMostItsWidthAtOnceAndStopsAtTheLimit) {
  struct Case {
    std::size_t processors;
    int width;
  };
  // With 8 processors the width is 4 and with 3 it is 2, matching thumbnailRunWidth.
  for (const Case c : {Case{8, 4}, Case{3, 2}}) {
    SCOPED_TRACE(c.processors);
    ThumbnailRunLibrary fixture;
    ImageLibraryService& service = fixture.indexImages(12, c.processors);
    // Holding renders until the width is reached makes the peak check exact rather than dependent
    // on timing.
    fixture.generator->awaitedConcurrency = c.width;

    // A limit of 10 with 12 queued jobs: ten are attempted and two stay pending.
    const ThumbnailJobRunSummary summary = service.generatePendingThumbnails(10, {});

    EXPECT_EQ(summary.attemptedCount, 10);
    EXPECT_EQ(summary.succeededCount, 10);
    EXPECT_EQ(summary.failedCount, 0);
    EXPECT_EQ(summary.succeededThumbnails.size(), 10u);
    EXPECT_EQ(fixture.generator->maximum, c.width);
    EXPECT_EQ(fixture.library.count("SELECT COUNT(*) FROM thumbnail_jobs"), 2);
    EXPECT_EQ(fixture.library.count("SELECT COUNT(*) FROM thumbnail_jobs WHERE status = 'pending'"), 2);
  }
}

TEST_F(ThumbnailRunTest, NoLimitMeansNoDatabaseWork) {
  ImageLibraryService& service = indexImages(1);
  // A zero or negative limit returns the empty summary without claiming any job.
  EXPECT_EQ(service.generatePendingThumbnails(0, {}), ThumbnailJobRunSummary::empty());
  EXPECT_EQ(service.generatePendingThumbnails(-3, {}), ThumbnailJobRunSummary::empty());
  EXPECT_EQ(repository->claims, 0);
}

TEST_F(ThumbnailRunTest, AFailedRenderIsRetriedAfterGrowingDelays) {
  ImageLibraryService& service = indexImages(1);
  generator->failing = {images[0]};
  // Each round sets the clock to the moment the retry is due, starting at the library's start
  // time.
  double due = LibraryServiceTestLibrary::kStart;
  // The delay doubles from 60 seconds after each failure and stays at 1920 once reached, so the
  // sixth and seventh delays are equal.
  for (const double delay : {60.0, 120.0, 240.0, 480.0, 960.0, 1920.0, 1920.0}) {
    SCOPED_TRACE(delay);
    library.clock.setNow(due);
    const ThumbnailJobRunSummary run = service.generatePendingThumbnails(10, {});
    EXPECT_EQ(run.attemptedCount, 1);
    EXPECT_EQ(run.failedCount, 1);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM thumbnail_jobs WHERE status = 'pending' AND last_error = "
                            "'サムネイル生成結果が空でした: " +
                            images[0] + "'"),
              1);
    due += delay;
    // One second before the retry is due, nothing is claimed.
    library.clock.setNow(due - 1);
    EXPECT_EQ(service.generatePendingThumbnails(10, {}).attemptedCount, 0);
  }
  // Seven failed attempts leave retry_count at 7.
  EXPECT_EQ(library.count("SELECT retry_count FROM thumbnail_jobs"), 7);
}

// A failed job of a file that no longer exists would be tried and listed with its error on every
// later run; it ends instead, whether the run finds the file gone or a scan marked it missing.
TEST(ThumbnailRun, FailedJobsOfFilesThatAreGoneAreNotReportedAgain) {
  const struct {
    const char* name;
    bool removed;             // the file is deleted after its first failed render
    bool rescanned;           // and a scan has seen it gone since
    bool listedAfterRetries;  // its failure is still listed after the later runs
  } cases[] = {
      {"still there, still failing", false, false, true},
      {"gone before the retry", true, false, false},
      {"gone and marked missing by a scan", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbnailRunLibrary fixture;
    // Two images, so one can fail while the other renders.
    ImageLibraryService& service = fixture.indexImages(2);
    const std::string& image = fixture.images[0];
    fixture.generator->failing = {image};
    EXPECT_EQ(service.generatePendingThumbnails(10, {}).failedCount, 1);
    ASSERT_EQ(fixture.library.graph.database->failedThumbnailJobs().size(), 1u);

    if (c.removed) std::filesystem::remove(image);
    if (c.rescanned) fixture.library.registerAndScan();
    for (int run = 1; run <= 3; ++run) {
      // The runs come 4000, 8000 and 12000 seconds after the start, each past the largest retry
      // delay of 1920 seconds, so the failed job is due on every run.
      fixture.library.clock.setNow(LibraryServiceTestLibrary::kStart + 4000.0 * run);
      service.generatePendingThumbnails(10, {});
    }
    const auto failed = fixture.library.graph.database->failedThumbnailJobs();
    // A file that is still there keeps its failed job listed; a file that is gone ends its job,
    // whether the run found it gone or a scan marked it missing.
    EXPECT_EQ(failed.size(), c.listedAfterRetries ? 1u : 0u);
    if (c.listedAfterRetries) {
      EXPECT_EQ(failed[0].path, image);
    }
    // Nothing is left to try for a file that is gone.
    EXPECT_EQ(fixture.library.count("SELECT COUNT(*) FROM thumbnail_jobs"), c.listedAfterRetries ? 1 : 0);
    // The other image's thumbnail was made all the same.
    EXPECT_NE(fixture.library.record(fixture.images[1])->thumbnailPath, std::nullopt);
  }
}

TEST_F(ThumbnailRunTest, OneFailedRenderDoesNotStopTheOthers) {
  ImageLibraryService& service = indexImages(5);
  // The second and fourth images fail to render.
  generator->failing = {images[1], images[3]};
  const ThumbnailJobRunSummary run = service.generatePendingThumbnails(10, {});
  EXPECT_EQ(run.attemptedCount, 5);
  EXPECT_EQ(run.succeededCount, 3);
  EXPECT_EQ(run.failedCount, 2);
  for (const ThumbnailPathUpdate& update : run.succeededThumbnails) {
    // Every success that is reported is also stored in its record.
    EXPECT_EQ(library.record(update.path)->thumbnailPath, update.thumbnailPath);
  }
}

TEST_F(ThumbnailRunTest, AJobStoreFailureEndsTheRunAfterTheJobsInFlightFinish) {
  ImageLibraryService& service = indexImages(2);
  generator->failing = {images[1]};
  generator->awaitedConcurrency = 2;  // both jobs are in flight when the failure is recorded
  // Every attempt to record a failure throws a database error, as a locked database would.
  repository->beforeFail = [] { throw SQLiteImageRepositoryV3Error::stepFailed("database is locked"); };

  // The error reaches the caller unchanged, still carrying its own text.
  EXPECT_THROW(
      {
        try {
          service.generatePendingThumbnails(10, {});
        } catch (const SQLiteImageRepositoryV3Error& error) {
          EXPECT_EQ(error.localizedDescription(), "database is locked");
          throw;
        }
      },
      SQLiteImageRepositoryV3Error);
  // The successful render reached its record before the run ended; the failed one has no
  // thumbnail.
  EXPECT_NE(library.record(images[0])->thumbnailPath, std::nullopt);
  EXPECT_EQ(library.record(images[1])->thumbnailPath, std::nullopt);
}

TEST_F(ThumbnailRunTest, AFailedClaimEndsTheRunAfterTheJobsInFlightFinish) {
  ImageLibraryService& service = indexImages(3);
  // The second claim throws, after the first job has already been claimed.
  repository->beforeClaim = [](int claim) {
    if (claim == 2) throw SQLiteImageRepositoryV3Error::stepFailed("disk I/O error");
  };
  EXPECT_THROW(service.generatePendingThumbnails(10, {}), SQLiteImageRepositoryV3Error);
  // The first job still finishes and stores its thumbnail although the run throws.
  EXPECT_NE(library.record(images[0])->thumbnailPath, std::nullopt);
  // The other two jobs stay queued.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM thumbnail_jobs"), 2);
}

TEST(ThumbnailRun, AStoppedRunClaimsNothingMoreAndReturnsWhatItRendered) {
  // With 8 processors a run renders 4 at once: claims 1 to 4 start it, each finished job claims
  // the next.
  for (const int stopAtClaim : {0, 1, 3, 6}) {
    SCOPED_TRACE(stopAtClaim);
    ThumbnailRunLibrary fixture;
    ImageLibraryService& service = fixture.indexImages(12);
    std::stop_source stop;
    // A stop requested before the call means no claim is made at all.
    if (stopAtClaim == 0) stop.request_stop();
    fixture.repository->beforeClaim = [&](int claim) {
      if (claim == stopAtClaim) stop.request_stop();
    };

    const ThumbnailJobRunSummary run = service.generatePendingThumbnails(10, stop.get_token());
    // The claim that saw the stop still hands out its job; no claim follows it.
    EXPECT_EQ(fixture.repository->claims, stopAtClaim);
    // Each claimed job is rendered to the end, so attempts and successes both equal the number of
    // claims.
    EXPECT_EQ(run.attemptedCount, stopAtClaim);
    EXPECT_EQ(run.succeededCount, stopAtClaim);
    EXPECT_EQ(run.succeededThumbnails.size(), static_cast<std::size_t>(stopAtClaim));
    // No job is left marked as processing once the run returns.
    EXPECT_EQ(fixture.library.count("SELECT COUNT(*) FROM thumbnail_jobs WHERE status = 'processing'"), 0);

    // The jobs not claimed wait for the next run.
    fixture.repository->beforeClaim = nullptr;
    // For example, stopping at claim 3 leaves 9 jobs for the next run.
    EXPECT_EQ(service.generatePendingThumbnails(100, {}).succeededCount, 12 - stopAtClaim);
  }
}

using Color = std::array<std::uint8_t, 3>;

// The colour at the centre of a JPEG file; black when it cannot be read.
Color centreColorOfJPEG(const std::string& path) {
  // Reads the whole file; a missing file gives no bytes, the header read fails and black is
  // returned.
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string jpeg = bytes.str();
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  std::vector<unsigned char> pixels;
  if (tjDecompressHeader3(handle, data, jpeg.size(), &width, &height, &subsampling, &colorspace) == 0) {
    // Three bytes per pixel for TJPF_RGB.
    pixels.resize(static_cast<std::size_t>(width * height * 3));
    // A pitch of 0 means the rows are packed at width times three bytes.
    if (tjDecompress2(handle, data, jpeg.size(), pixels.data(), width, 0, height, TJPF_RGB, 0) != 0)
      pixels.clear();
  }
  // The handle is destroyed on every path before the function returns.
  tjDestroy(handle);
  if (pixels.empty()) return {0, 0, 0};
  // The byte offset of the middle pixel: for a 32 by 32 image it is (16 * 32 + 16) * 3 = 1584.
  const std::size_t at = static_cast<std::size_t>(((height / 2) * width + width / 2) * 3);
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// Each channel may differ by at most 24, which tolerates the small colour shifts of JPEG
// compression.
bool isNear(const Color& a, const Color& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::abs(int(a[i]) - int(b[i])) > 24) return false;
  }
  return true;
}

// Files alike in size and time that change places while the library is closed (a full scan finds
// them) or open (the changed paths are scanned): every image's thumbnail is the picture of its own
// file, and no two images name one thumbnail (the Trash would take both pictures).
TEST(ThumbnailRun, PicturesFollowFilesAlikeInSizeAndTimeThatChangePlaces) {
  using Renames = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    std::vector<std::string> files;
    Renames renames;  // in order; "t" is a name no scan reads, "" deletes
  } cases[] = {
      {"two swapped", {"a.png", "b.png"}, {{"a.png", "t"}, {"b.png", "a.png"}, {"t", "b.png"}}},
      {"three rotated",
       {"a.png", "b.png", "c.png"},
       {{"a.png", "t"}, {"c.png", "a.png"}, {"b.png", "c.png"}, {"t", "b.png"}}},
      {"renumbered after the first was deleted",
       {"1.png", "2.png", "3.png"},
       {{"1.png", ""}, {"2.png", "1.png"}, {"3.png", "2.png"}}},
  };
  // Red, blue and green, far enough apart that isNear cannot mistake one for another.
  const std::vector<Color> colors{{220, 30, 30}, {30, 30, 220}, {30, 200, 30}};
  for (const auto& c : cases) {
    for (const bool whileOpen : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (whileOpen ? ", while open" : ", while closed"));
      LibraryServiceTestLibrary library;
      std::map<std::string, Color> colorAt;
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        const std::string path = library.photos + "/" + c.files[i];
        library.folder.writeFile("photos/" + c.files[i], testing::solidColorPNG(32, colors[i], 400));
        // Every file gets the same modification time, so no file can be told from another by its
        // time.
        setModificationTime(path, 1'600'000'000.0);
        colorAt[path] = colors[i];
      }
      ImageLibraryService& service = library.start();
      const std::vector<std::string> roots = library.registerAndScan();
      ASSERT_EQ(service.generatePendingThumbnails(100, {}).succeededCount,
                static_cast<std::int64_t>(c.files.size()));

      std::vector<std::string> changed;
      for (const auto& [from, to] : c.renames) {
        const std::string fromPath = library.photos + "/" + from;
        // An empty target means the file is deleted, and its path is left empty.
        const std::string toPath = to.empty() ? std::string() : library.photos + "/" + to;
        if (to.empty()) {
          std::filesystem::remove(fromPath);
        } else {
          std::filesystem::rename(fromPath, toPath);
          // The colour moves with the file to its new name.
          colorAt[toPath] = colorAt[fromPath];
        }
        colorAt.erase(fromPath);
        for (const std::string& path : {fromPath, toPath}) {
          // Only .png paths go into the changed list, so "t" and the empty path are skipped; the
          // scan sees the old and the new name of each move.
          if (path.ends_with(".png")) changed.push_back(path);
        }
      }
      if (whileOpen) {
        service.scanChangedPaths(changed, roots, {}, {});
      } else {
        // Closed case: reopen the database, start a new service and run a full scan.
        library.reopen();
        library.start();
        library.registerAndScan();
      }
      // library.service is the service currently running, in either case.
      library.service->generatePendingThumbnails(100, {});

      std::set<std::string> keys;
      const std::vector<ImageRecord> records = library.search(roots);
      // The deleted file has no record, so the count matches the files that remain.
      ASSERT_EQ(records.size(), colorAt.size());
      for (const ImageRecord& record : records) {
        SCOPED_TRACE(record.file.path);
        ASSERT_TRUE(record.thumbnailPath.has_value());
        // The centre of the thumbnail must match the colour now at the record's path.
        EXPECT_TRUE(isNear(centreColorOfJPEG(*record.thumbnailPath), colorAt[record.file.path]));
        keys.insert(*record.thumbnailPath);
      }
      // Distinct records must name distinct thumbnail files.
      EXPECT_EQ(keys.size(), records.size());
    }
  }
}

TEST_F(ThumbnailRunTest, TheSweepRemovesOnlyUnreferencedOldFilesAndForgetsTheirKeys) {
  ImageLibraryService& service = indexImages(2);
  service.generatePendingThumbnails(10, {});
  const std::string live = *library.record(images[0])->thumbnailPath;
  const std::string ofMissing = *library.record(images[1])->thumbnailPath;
  // Removing the second image and rescanning marks it missing, while its record keeps its
  // thumbnail path.
  std::filesystem::remove(images[1]);
  library.registerAndScan();
  ASSERT_TRUE(library.record(images[1])->isMissing);
  ASSERT_EQ(library.record(images[1])->thumbnailPath, ofMissing);

  const std::string cache = library.graph.thumbnailDirectory;
  // Two stray files named like thumbnails but referenced by no record, each inside the subfolder
  // that matches its first two characters.
  const std::string strayOld = cache + "/ab/ab" + std::string(62, '0') + ".jpg";
  const std::string strayRecent = cache + "/cd/cd" + std::string(62, '1') + ".jpg";
  library.folder.writeFile(std::filesystem::relative(strayOld, library.folder.path()).string(), "x");
  library.folder.writeFile(std::filesystem::relative(strayRecent, library.folder.path()).string(), "x");
  // Real time is used because the sweep compares against modification times on disk.
  const double now = static_cast<double>(std::time(nullptr));
  // The live thumbnail, the missing image's thumbnail and one stray are aged by an hour; the other
  // stray keeps its fresh time.
  for (const std::string& old : {live, ofMissing, strayOld}) setModificationTime(old, now - 3600);

  const int clearsBefore = repository->clears;
  // Files older than ten minutes before now may be removed, unless they are referenced by an image
  // that is present.
  const ThumbnailCacheSweepSummary summary = service.sweepThumbnailCache(now - 600);

  // Four files are in the cache: two thumbnails and two strays.
  EXPECT_EQ(summary.scannedFileCount, 4);
  std::vector<std::string> removed = summary.removedThumbnailPaths;
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected{ofMissing, strayOld};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  // The recent stray is kept because of its age alone.
  EXPECT_EQ(summary.keptRecentFileCount, 1);
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(strayRecent));
  EXPECT_EQ(library.record(images[0])->thumbnailPath, live);
  // The missing image's record loses its thumbnail path.
  EXPECT_EQ(library.record(images[1])->thumbnailPath, std::nullopt);
  // The removed keys are cleared in a single write.
  EXPECT_EQ(repository->clears, clearsBefore + 1);

  // Nothing left to remove: no database write.
  EXPECT_TRUE(service.sweepThumbnailCache(now - 600).removedThumbnailPaths.empty());
  // The second sweep leaves the clear count unchanged.
  EXPECT_EQ(repository->clears, clearsBefore + 1);
}

}  // namespace
}  // namespace lorvex
