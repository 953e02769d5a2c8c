// Claim latency of the thumbnail job queue with a large backlog: 300,000 pending jobs, as after
// registering a big folder. Each claim picks the next job in claim order and marks it processing.
//
// Floors on the same data: the cheapest possible statement (one primary-key lookup) and the
// claim's own SELECT served by the readiness index that does not match the claim order, which has
// to sort the whole backlog.
// --smoke: a backlog of 300 jobs, 30 claims and lookups, one sorting SELECT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../benchmark_main.h"
#include "database/internal/row_mappers.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/repository_connection.h"

namespace {

using lorvex::SQLiteImageRepositoryV3;
using lorvex::ThumbnailJobPriority;

// The "now" passed to every claim and bound to next_retry_at in the sorting SELECT. It lies after
// every generated modification time (1.6e9 to 1.7e9).
constexpr double kNow = 1'800'000'000.0;

// The destructor resets the repository before removing the folder, so the database is closed
// before its files are deleted.
struct Library {
  std::filesystem::path folder;
  std::unique_ptr<SQLiteImageRepositoryV3> repository;

  Library() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-claim-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so the string's own buffer is passed. If the folder
    // cannot be made, the program aborts.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    repository = std::make_unique<SQLiteImageRepositoryV3>(folder / lorvex::kLibraryDatabaseFileName);
    auto& db = lorvex::testing::connectionOf(*repository);
    // The fixed seed gives the same modification times, and so the same claim order, on every run.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> times(1'600'000'000.0, 1'700'000'000.0);
    // All inserts run inside one transaction; committing each one separately would make filling
    // 300,000 rows far slower.
    db.performLockedTransaction([&] {
      const int pendingJobs = lorvex::bench::smokeRun() ? 300 : 300'000;
      for (int i = 0; i < pendingJobs; ++i) {
        const std::string path =
            "/library/folder-" + std::to_string(i % 300) + "/image-" + std::to_string(i) + ".png";
        db.execute(
            "INSERT INTO media_files (absolute_path, file_size, modification_time, basename_normalized, "
            "first_seen_at, last_seen_at, indexed_at) VALUES (?, ?, ?, ?, 0, 0, 0)",
            {path, 1'000'000 + i, times(random), path});
        // Each file gets an image_properties row with thumbnail_key left NULL, which the claim's
        // join requires.
        db.execute("INSERT INTO image_properties (media_file_id, aspect_class) VALUES (?, 1)",
                   {db.lastInsertRowID()});
      }
    });
    // Builds the job backlog from the rows above, so the jobs match the files' sizes and times.
    repository->enqueueMissingThumbnailJobs(ThumbnailJobPriority::background);
    // Lets SQLite refresh its planner statistics on the filled tables before anything is measured.
    db.executeScript("PRAGMA optimize;");
  }
  ~Library() {
    repository.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

Library& library() {
  // Built on first use and shared by all three benchmarks. Claims made by the first benchmark stay
  // done for the ones after it.
  static Library instance;
  return instance;
}

// Each iteration consumes one pending job, so the iteration count must stay within the backlog. If
// it runs out, the benchmark reports an error instead of timing empty claims.
void BM_ClaimNextThumbnailJob(benchmark::State& state) {
  auto& repository = *library().repository;
  for (auto _ : state) {
    auto job = repository.claimNextThumbnailJob(kNow);
    if (!job) state.SkipWithError("the backlog ran out");
    benchmark::DoNotOptimize(job);
  }
}

void BM_FloorPrimaryKeyLookup(benchmark::State& state) {
  auto& db = lorvex::testing::connectionOf(*library().repository);
  // The id advances every iteration, so each lookup reads a different row, starting at 1.
  std::int64_t id = 1;
  for (auto _ : state) {
    auto guard = db.lock();
    auto status = db.query("SELECT status FROM thumbnail_jobs WHERE id = ?", {id++}, lorvex::rows::firstText);
    benchmark::DoNotOptimize(status);
  }
}

void BM_ClaimSelectSortingTheBacklog(benchmark::State& state) {
  auto& db = lorvex::testing::connectionOf(*library().repository);
  for (auto _ : state) {
    auto guard = db.lock();
    // INDEXED BY forces idx_thumbnail_jobs_ready. Its order differs from the ORDER BY, so every
    // matching row is sorted before LIMIT 1 applies.
    auto id = db.query(
        "SELECT thumbnail_jobs.id FROM thumbnail_jobs INDEXED BY idx_thumbnail_jobs_ready "
        "JOIN media_files ON media_files.id = thumbnail_jobs.media_file_id "
        "JOIN image_properties ON image_properties.media_file_id = media_files.id "
        "WHERE thumbnail_jobs.status = ? AND media_files.missing = 0 AND image_properties.thumbnail_key IS "
        "NULL "
        "AND thumbnail_jobs.source_file_size = media_files.file_size "
        "AND thumbnail_jobs.source_modification_time = media_files.modification_time "
        "AND (thumbnail_jobs.next_retry_at IS NULL OR thumbnail_jobs.next_retry_at <= ?) "
        "ORDER BY thumbnail_jobs.priority DESC, media_files.modification_time DESC, "
        "media_files.absolute_path ASC "
        "LIMIT 1",
        {"pending", kNow}, lorvex::rows::firstInt64);
    benchmark::DoNotOptimize(id);
  }
}
// Iteration counts are fixed rather than timed automatically, because claims change the data. The
// sorting SELECT takes milliseconds, so it runs only 5 times (1 in smoke mode).
void registerBenchmarks() {
  const bool smoke = lorvex::bench::smokeRun();
  benchmark::RegisterBenchmark("BM_ClaimNextThumbnailJob", BM_ClaimNextThumbnailJob)
      ->Iterations(smoke ? 30 : 3000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_FloorPrimaryKeyLookup", BM_FloorPrimaryKeyLookup)
      ->Iterations(smoke ? 30 : 3000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ClaimSelectSortingTheBacklog", BM_ClaimSelectSortingTheBacklog)
      ->Iterations(smoke ? 1 : 5)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

LORVEX_BENCHMARK_MAIN(registerBenchmarks)
