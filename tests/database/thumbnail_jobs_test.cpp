/*
 * Tests the repository's thumbnail job queue: rows go in directly, jobs are queued with
 * enqueueMissingThumbnailJobs or enqueueThumbnailJobs, taken with claimNextThumbnailJob and ended
 * with completeThumbnailJob or failThumbnailJob. Results are read back as text from media_files
 * and thumbnail_jobs. Cases cover who gets a job, claim order, retry timing, version checks on
 * completion, recovery on reopen, and clearing or sharing of thumbnail keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "database/internal/row_mappers.h"
#include "database/sqlite_image_repository.h"
#include "database/support/library_rows.h"
#include "database/support/repository_connection.h"
#include "database/support/repository_fixture.h"

namespace lorvex {
namespace {

using testing::insertMediaFile;
using testing::MediaFileRow;
using Priority = ThumbnailJobPriority;

// A fixed clock in seconds, handed to the fixture and to claims, so retry times are exact; kNow +
// 5000 reads back as "1800005000.0".
constexpr double kNow = 1'800'000'000.0;

class ThumbnailJobsTest : public testing::RepositoryFixture {
 protected:
  ThumbnailJobsTest() : RepositoryFixture(kNow) {}

  std::string column(const std::string& path, const std::string& name) {
    return testing::mediaFileColumn(repo(), path, name);
  }
  // Returns the job column as text, "no job" when the file has no job row and "NULL" for a null
  // value.
  std::string job(const std::string& path, const std::string& name) {
    auto& db = lorvex::testing::connectionOf(repo());
    auto guard = db.lock();
    return db.query("SELECT CAST(thumbnail_jobs." + name +
                        " AS TEXT) FROM thumbnail_jobs JOIN media_files ON media_files.id = media_file_id "
                        "WHERE absolute_path = ?",
                    {path}, [](SQLiteRows& rows) {
                      if (!rows.next()) return std::string("no job");
                      return rows.isNull(0) ? std::string("NULL") : rows.text(0);
                    });
  }
  // Claims until the queue yields nothing, leaving every claimed job in processing, and returns
  // the paths in claim order.
  std::vector<std::string> claimAll(double now) {
    std::vector<std::string> paths;
    while (const auto claimed = repo().claimNextThumbnailJob(now)) paths.push_back(claimed->path);
    return paths;
  }
};

// Of the four files only the live one with a properties row and no key qualifies; its job starts
// pending with retry count 0.
TEST_F(ThumbnailJobsTest, OnlyLiveImagesWithoutAThumbnailGetJobs) {
  insertMediaFile(repo(), {.path = "/p/plain.png"});
  insertMediaFile(repo(), {.path = "/p/missing.png", .missing = true});
  insertMediaFile(repo(), {.path = "/p/has-key.png", .thumbnailKey = "/t/k.jpg"});
  insertMediaFile(repo(), {.path = "/p/no-properties.png", .withImageProperties = false});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  EXPECT_EQ(job("/p/plain.png", "status"), "pending");
  EXPECT_EQ(job("/p/plain.png", "retry_count"), "0");
  for (const char* path : {"/p/missing.png", "/p/has-key.png", "/p/no-properties.png"}) {
    EXPECT_EQ(job(path, "status"), "no job") << path;
  }
}

// Visible outranks background even for the oldest file; among background jobs the newer
// modification time (200 over 100) goes first and the tie between new-a and new-b breaks by path.
TEST_F(ThumbnailJobsTest, ClaimsGoByPriorityThenNewestFileThenPath) {
  insertMediaFile(repo(), {.path = "/p/old.png", .modificationTime = 100});
  insertMediaFile(repo(), {.path = "/p/new-b.png", .modificationTime = 200});
  insertMediaFile(repo(), {.path = "/p/new-a.png", .modificationTime = 200});
  insertMediaFile(repo(), {.path = "/p/visible.png", .modificationTime = 50});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  // "/p/./visible.png" must match the stored "/p/visible.png", and the unknown path adds no job.
  repo().enqueueThumbnailJobs({"/p/./visible.png", "/p/unknown.png"}, Priority::visible);

  const auto first = repo().claimNextThumbnailJob(kNow);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, "/p/visible.png");
  EXPECT_EQ(first->priority, Priority::visible);
  EXPECT_EQ(first->fileInfo, (ImageFileInfo{"/p/visible.png", 100, 50}));
  EXPECT_EQ(job("/p/visible.png", "status"), "processing");
  EXPECT_EQ(claimAll(kNow), (std::vector<std::string>{"/p/new-a.png", "/p/new-b.png", "/p/old.png"}));
}

TEST_F(ThumbnailJobsTest, JobsWaitForTheirRetryTimeAndOnlyForTheirFilesVersion) {
  insertMediaFile(repo(), {.path = "/p/a.png"});
  insertMediaFile(repo(), {.path = "/p/changed.png"});
  insertMediaFile(repo(), {.path = "/p/gone.png"});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  // Both jobs were queued before these changes, so a claim must check the job against the file's
  // current size and life; neither is claimed.
  exec(
      "UPDATE media_files SET file_size = 5 WHERE absolute_path = '/p/changed.png';"
      "UPDATE media_files SET life = 'missing' WHERE absolute_path = '/p/gone.png';");

  const auto claimed = repo().claimNextThumbnailJob(kNow);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->path, "/p/a.png");
  EXPECT_FALSE(repo().claimNextThumbnailJob(kNow));

  // The delay comes from the first claim's retry count of 0; a claim one second early finds
  // nothing, a claim at exactly retryAt succeeds.
  const double retryAt = kNow + thumbnailRetryDelay(claimed->retryCount);
  repo().failThumbnailJob(*claimed, "decode failed", retryAt);
  EXPECT_EQ(job("/p/a.png", "retry_count"), "1");
  EXPECT_EQ(job("/p/a.png", "last_error"), "decode failed");
  EXPECT_FALSE(repo().claimNextThumbnailJob(retryAt - 1));
  const auto retried = repo().claimNextThumbnailJob(retryAt);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->retryCount, 1);
  EXPECT_EQ(retried->lastError, "decode failed");
  EXPECT_EQ(retried->nextRetryAt, retryAt);
}

TEST_F(ThumbnailJobsTest, FailedJobsAreListedWithTheirLastErrorInPathOrder) {
  for (const char* path : {"/p/c.png", "/p/a.png", "/p/b.png", "/p/ok.png"})
    insertMediaFile(repo(), {.path = path});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  // Pending jobs that never failed are not listed as failed.
  EXPECT_TRUE(repo().failedThumbnailJobs().empty());
  std::vector<ThumbnailJobRecord> claimed;
  while (const auto job = repo().claimNextThumbnailJob(kNow)) claimed.push_back(*job);
  ASSERT_EQ(claimed.size(), 4u);
  for (const auto& job : claimed) {
    if (job.path == "/p/ok.png") {
      repo().completeThumbnailJob(job, "/t/ok.jpg");
    } else {
      repo().failThumbnailJob(job, "cannot decode " + job.path, kNow + 60);
    }
  }
  // A failed job claimed again still carries its last error until it is completed.
  const auto retried = repo().claimNextThumbnailJob(kNow + 60);
  ASSERT_TRUE(retried);
  repo().completeThumbnailJob(*retried, "/t/k.jpg");

  std::vector<std::pair<std::string, std::optional<std::string>>> listed;
  for (const auto& job : repo().failedThumbnailJobs()) listed.emplace_back(job.path, job.lastError);
  std::vector<std::pair<std::string, std::optional<std::string>>> expected;
  for (const char* path : {"/p/a.png", "/p/b.png", "/p/c.png"}) {
    // The retried path is left out because completion removes a job from the failed list.
    if (path != retried->path) expected.emplace_back(path, "cannot decode " + std::string(path));
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(ThumbnailJobsTest, EnqueueingKeepsAFailedJobsStateUnlessTheFileChanged) {
  insertMediaFile(repo(), {.path = "/p/a.png"});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second claim at kNow + 10000 is past the first failure's retry time of kNow + 5000, so
    // both attempts succeed and retry_count ends at 2.
    const auto claimed = repo().claimNextThumbnailJob(kNow + 10'000.0 * attempt);
    ASSERT_TRUE(claimed);
    repo().failThumbnailJob(*claimed, "error " + std::to_string(attempt), kNow + 5000);
  }
  // Requeueing keeps the count, error and retry time but raises priority to visible, stored as
  // 100; a later background enqueue leaves 100 in place.
  repo().enqueueThumbnailJobs({"/p/a.png"}, Priority::visible);
  EXPECT_EQ(job("/p/a.png", "retry_count"), "2");
  EXPECT_EQ(job("/p/a.png", "last_error"), "error 1");
  EXPECT_EQ(job("/p/a.png", "next_retry_at"), "1800005000.0");
  EXPECT_EQ(job("/p/a.png", "priority"), "100");
  repo().enqueueMissingThumbnailJobs(Priority::background);
  EXPECT_EQ(job("/p/a.png", "priority"), "100");  // never lowered

  // A new modification time makes the job refer to another file version, so the next enqueue
  // resets it to a fresh pending job.
  exec("UPDATE media_files SET modification_time = modification_time + 0.5;");
  repo().enqueueMissingThumbnailJobs(Priority::background);
  EXPECT_EQ(job("/p/a.png", "retry_count"), "0");
  EXPECT_EQ(job("/p/a.png", "last_error"), "NULL");
  EXPECT_EQ(job("/p/a.png", "next_retry_at"), "NULL");
  EXPECT_EQ(job("/p/a.png", "status"), "pending");
}

TEST_F(ThumbnailJobsTest, CompletionStoresTheKeyOnlyForTheClaimedVersion) {
  insertMediaFile(repo(), {.path = "/p/a.png", .contentSHA256 = "aa"});
  insertMediaFile(repo(), {.path = "/p/b.png", .contentSHA256 = "bb"});
  // Renamed while its picture was made (a swap of two files alike in size and time moves the
  // records and keeps both): the picture is of the file at its old path.
  insertMediaFile(repo(), {.path = "/p/c.png", .contentSHA256 = "cc"});
  // Found to hold other bytes under the same size and time while its picture was made.
  insertMediaFile(repo(), {.path = "/p/d.png", .contentSHA256 = "dd"});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  std::map<std::string, ThumbnailJobRecord> claimed;
  while (const auto job = repo().claimNextThumbnailJob(kNow)) claimed.emplace(job->path, *job);
  ASSERT_EQ(claimed.size(), 4u);
  EXPECT_EQ(claimed["/p/a.png"].contentSHA256, "aa");
  // After the claims b gets a new time, c a new path and d new content; only a still matches its
  // claim, so only a receives the key.
  exec(
      "UPDATE media_files SET modification_time = modification_time + 0.001 WHERE absolute_path = '/p/b.png';"
      "UPDATE media_files SET absolute_path = '/p/e.png' WHERE absolute_path = '/p/c.png';"
      "UPDATE media_files SET content_sha256 = 'd2' WHERE absolute_path = '/p/d.png';");
  for (const auto& [path, job] : claimed) repo().completeThumbnailJob(job, "/cache" + path + ".jpg");
  EXPECT_EQ(column("/p/a.png", "thumbnail_key"), "/cache/p/a.png.jpg");
  for (const char* path : {"/p/b.png", "/p/e.png", "/p/d.png"}) {
    EXPECT_EQ(column(path, "thumbnail_key"), "NULL") << path;
  }
  // Completion deletes all four jobs, whether or not the key was stored.
  for (const char* path : {"/p/a.png", "/p/b.png", "/p/e.png", "/p/d.png"})
    EXPECT_EQ(job(path, "id"), "no job");
  // The changed files get new jobs from the next enqueue, because they still have no key.
  repo().enqueueMissingThumbnailJobs(Priority::background);
  for (const char* path : {"/p/b.png", "/p/e.png", "/p/d.png"})
    EXPECT_EQ(job(path, "status"), "pending") << path;
  EXPECT_EQ(job("/p/a.png", "status"), "no job");
}

TEST_F(ThumbnailJobsTest, JobsLeftProcessingReturnToPendingWhenTheLibraryOpens) {
  insertMediaFile(repo(), {.path = "/p/a.png"});
  repo().enqueueMissingThumbnailJobs(Priority::background);
  ASSERT_TRUE(repo().claimNextThumbnailJob(kNow));
  EXPECT_FALSE(repo().claimNextThumbnailJob(kNow));
  // Reopening the library turns the job left in processing back into pending, so it can be claimed
  // again.
  open();
  const auto claimed = repo().claimNextThumbnailJob(kNow);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->path, "/p/a.png");
}

TEST_F(ThumbnailJobsTest, KeysAreListedForLiveImagesAndClearedByCacheFileName) {
  insertMediaFile(repo(), {.path = "/p/a.png", .thumbnailKey = "/cache/Thumbnails/abc.jpg"});
  insertMediaFile(repo(), {.path = "/p/b.png", .thumbnailKey = "/cache/Thumbnails/abcd.jpg"});
  insertMediaFile(repo(), {.path = "/p/c.png", .missing = true, .thumbnailKey = "/cache/Thumbnails/c.jpg"});
  insertMediaFile(repo(), {.path = "/p/d.png", .thumbnailKey = "/cache/Thumbnails/abc.jpg"});
  // Only live images count, and the set merges the key shared by a and d.
  EXPECT_EQ(repo().liveThumbnailKeys(),
            (std::set<std::string>{"/cache/Thumbnails/abc.jpg", "/cache/Thumbnails/abcd.jpg"}));

  // The recorded statements are cleared so the next check sees only what clearThumbnailKeys ran:
  // nothing for an empty list.
  statements.clear();
  repo().clearThumbnailKeys({});
  EXPECT_TRUE(statements.empty());

  // Names match whole cache file names: "abc.jpg" clears a and d but not "abcd.jpg", and the
  // missing c is cleared as well.
  repo().clearThumbnailKeys({"abc.jpg", "c.jpg"});
  EXPECT_EQ(column("/p/a.png", "thumbnail_key"), "NULL");
  EXPECT_EQ(column("/p/d.png", "thumbnail_key"), "NULL");
  EXPECT_EQ(column("/p/c.png", "thumbnail_key"), "NULL");
  EXPECT_EQ(column("/p/b.png", "thumbnail_key"), "/cache/Thumbnails/abcd.jpg");
}

// Whether removing a thumbnail file would take a picture from another image: any image other than
// the owner names it, missing or not.
TEST_F(ThumbnailJobsTest, AThumbnailIsNamedByAnotherImageWhenAnyOtherRecordNamesIt) {
  insertMediaFile(repo(), {.path = "/p/a.png", .thumbnailKey = "/t/one.jpg"});
  insertMediaFile(repo(), {.path = "/p/b.png", .missing = true, .thumbnailKey = "/t/two.jpg"});
  insertMediaFile(repo(), {.path = "/p/c.png", .thumbnailKey = "/t/two.jpg"});
  const struct {
    const char* key;
    const char* owner;
    bool named;
  } cases[] = {
      {"/t/one.jpg", "/p/a.png", false}, {"/t/one.jpg", "/p/./a.png", false},
      {"/t/one.jpg", "", true},          {"/t/one.jpg", "/p/c.png", true},
      {"/t/two.jpg", "/p/c.png", true},  {"/t/two.jpg", "/p/b.png", true},
      {"/t/none.jpg", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repo().isThumbnailNamedByAnother(c.key, c.owner), c.named) << c.key << " " << c.owner;
  }
}

// A library written when thumbnails were named by path, size and time alone can hold images that
// name one file (two files alike in size and time that swapped names): when it opens, those images
// lose the key and are queued to render their own; every other thumbnail stays. Once done, opening
// reads no keys.
TEST_F(ThumbnailJobsTest, KeysSharedInAnOlderLibraryAreDroppedWhenItOpens) {
  insertMediaFile(repo(), {.path = "/p/a.png", .thumbnailKey = "/t/shared.jpg"});
  insertMediaFile(repo(), {.path = "/p/b.png", .missing = true, .thumbnailKey = "/t/shared.jpg"});
  insertMediaFile(repo(), {.path = "/p/c.png", .thumbnailKey = "/t/shared.jpg"});
  insertMediaFile(repo(), {.path = "/p/own.png", .thumbnailKey = "/t/own.jpg"});
  // Dropping the key index and setting user_version to 4 makes the library look older, so the next
  // open runs the shared-key step.
  exec("DROP INDEX idx_image_properties_thumbnail_key; PRAGMA user_version = 4;");
  open();
  for (const char* path : {"/p/a.png", "/p/b.png", "/p/c.png"}) {
    EXPECT_EQ(column(path, "thumbnail_key"), "NULL") << path;
  }
  EXPECT_EQ(column("/p/own.png", "thumbnail_key"), "/t/own.jpg");
  // Only the live images sharing the key are checked for new jobs; own.png keeps its key and gets
  // none.
  EXPECT_EQ(job("/p/a.png", "status"), "pending");
  EXPECT_EQ(job("/p/c.png", "status"), "pending");
  EXPECT_EQ(job("/p/own.png", "status"), "no job");

  statements.clear();
  // On this second open the duplicate-key query, recognisable by HAVING COUNT(*) > 1, must not run
  // again.
  open();
  EXPECT_TRUE(std::none_of(statements.begin(), statements.end(), [](const std::string& sql) {
    return sql.find("HAVING COUNT(*) > 1") != std::string::npos;
  }));
}

TEST_F(ThumbnailJobsTest, KeysAreClearedInStatementsOfAtMostFiveHundredIDs) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 1001; ++i) {
    ids.push_back(insertMediaFile(repo(), {.path = "/p/" + std::to_string(i), .thumbnailKey = "k"}));
  }
  statements.clear();
  // The call runs inside a transaction held on the connection's lock, and the UPDATE statements it
  // records are counted.
  lorvex::testing::connectionOf(repo()).performLockedTransaction(
      [&] { repo().clearThumbnailKeysForMediaFiles(ids); });
  std::size_t updates = 0;
  for (const auto& sql : statements) updates += sql.starts_with("UPDATE image_properties") ? 1 : 0;
  // 1001 ids split as 500, 500 and 1 give three UPDATE statements.
  EXPECT_EQ(updates, 3u);
  EXPECT_TRUE(repo().liveThumbnailKeys().empty());
}

}  // namespace
}  // namespace lorvex
