#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "database/internal/sql_paths.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/library_rows.h"
#include "database/support/recording_options.h"
#include "database/support/repository_connection.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::insertMediaFile;

// A scan, in a job of its own, seeing `file` alone or in a batch of files found unchanged; the job.
std::int64_t seeInANewJob(SQLiteImageRepositoryV3& library, const ImageFileInfo& file, bool batched) {
  const std::int64_t job =
      library.startIndexingJob({std::filesystem::path(file.path).parent_path().string()}).id;
  if (batched) {
    library.enqueueIndexingQueueItemBatch(job, {file},
                                          [](const auto&, const ImageFileInfo&) { return true; });
  } else {
    library.markObserved(file, job);
  }
  return job;
}

class ScanBookkeepingTest : public ::testing::Test {
 protected:
  SQLiteImageRepositoryV3& repo() { return repository; }
  std::string column(const std::string& path, const std::string& name) {
    return testing::mediaFileColumn(repository, path, name);
  }

  testing::TemporaryFolder directory;
  SQLiteImageRepositoryV3 repository{directory.file(kLibraryDatabaseFileName)};
};

TEST_F(ScanBookkeepingTest, IndexedFileStateReadsWhatIsStoredMissingOrNot) {
  insertMediaFile(repo(), {.path = "/p/a.png",
                           .fileSize = 7,
                           .modificationTime = 12.5,
                           .missing = true,
                           .projectionRevision = 0});
  EXPECT_EQ(repo().indexedFileState("/p/./a.png"), (IndexedImageFileState{{"/p/a.png", 7, 12.5}, 0, true}));
  EXPECT_EQ(repo().indexedFileState("/p/b.png"), std::nullopt);
}

TEST_F(ScanBookkeepingTest, ReprojectionIsNeededForLiveFilesOfAnotherRevisionOnly) {
  insertMediaFile(repo(), {.path = "/old/missing.png", .missing = true, .projectionRevision = 0});
  insertMediaFile(repo(), {.path = "/new/a.png", .projectionRevision = 1});
  insertMediaFile(repo(), {.path = "/stale/a.png", .projectionRevision = 0});
  const struct {
    std::vector<std::string> paths;
    bool expected;
  } cases[] = {
      {{}, false},       {{""}, false},       {{"/old"}, false},
      {{"/new"}, false}, {{"/stale/"}, true}, {{"/new", "/stale"}, true},
      {{"/sta"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repo().hasFilesNeedingReprojection(c.paths), c.expected) << ::testing::PrintToString(c.paths);
  }
}

// A library of 50 files whose statements are recorded, for the plans of the reads that must not
// walk a whole table.
class ScanBookkeepingPlanTest : public ::testing::Test {
 protected:
  ScanBookkeepingPlanTest() {
    for (int i = 0; i < 50; ++i) insertMediaFile(repository, {.path = "/p/" + std::to_string(i) + ".png"});
    statements.clear();
  }
  // SQLite's plan of the one statement recorded since the last clear, with `bindings`.
  std::string onlyPlan(const SQLiteV3Bindings& bindings) {
    EXPECT_EQ(statements.size(), 1u);
    if (statements.empty()) return {};
    auto& connection = testing::connectionOf(repository);
    auto guard = connection.lock();
    return connection.query("EXPLAIN QUERY PLAN " + statements.front(), bindings, [](SQLiteRows& rows) {
      std::string text;
      while (rows.next()) text += rows.text(3) + "\n";
      return text;
    });
  }

  testing::TemporaryFolder directory;
  platform::ManualClock clock{1'800'000'000.0};
  std::vector<std::string> statements;
  SQLiteImageRepositoryV3 repository{directory.file(kLibraryDatabaseFileName),
                                     testing::recordingOptions(clock, statements)};
};

TEST_F(ScanBookkeepingPlanTest, TheRevisionCheckReadsOnlyFilesOfAnotherRevision) {
  EXPECT_FALSE(repository.hasFilesNeedingReprojection({"/p"}));
  const std::string plan = onlyPlan({1, 1, "/p", "/p/", "/p/"});
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
  EXPECT_NE(plan.find("idx_media_files_projection_revision (projection_revision<?)"), std::string::npos)
      << plan;
  EXPECT_NE(plan.find("idx_media_files_projection_revision (projection_revision>?)"), std::string::npos)
      << plan;
}

// Every launch reads the Trash moves under way before its first page: it walks the moves (none, as
// a rule), never the library's paths, and gives them in path order.
TEST_F(ScanBookkeepingPlanTest, TheMovesUnderWayAreReadWithoutWalkingTheLibrary) {
  repository.noteTrashMoveUnderWay({"/p/7.png", 5.0});
  repository.noteTrashMoveUnderWay({"/p/12.png", 6.0});
  statements.clear();
  const std::vector<TrashMoveUnderWay> moves = repository.trashMovesUnderWay();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].path, "/p/12.png");
  EXPECT_EQ(moves[1].path, "/p/7.png");
  const std::string plan = onlyPlan({});
  EXPECT_EQ(plan.find("SCAN media_files"), std::string::npos) << plan;
}

// A rescan looks up every file it sees: the test for marks awaiting an identity reads the marked
// records alone, never every image's review state (once per lookup, that made a rescan grow with
// the square of the library).
TEST_F(ScanBookkeepingPlanTest, AFileLookedUpReadsTheMarkedRecordsAlone) {
  const std::optional<IndexedImageFileState> state = repository.indexedFileState("/p/7.png");
  ASSERT_TRUE(state.has_value());
  const std::string plan = onlyPlan({std::string("/p/7.png")});
  EXPECT_EQ(plan.find("SCAN review_states\n"), std::string::npos) << plan;
  EXPECT_NE(plan.find("idx_review_states_marked"), std::string::npos) << plan;
}

// A marked file whose size and time are unchanged is taken as the file the library holds by them
// alone where the library kept its identity of now. One whose identity was never kept, or is of
// another form (the upgrade gives each identity of the version before that still names its file
// one of now), waits for its bytes to tell a swap of two files alike.
TEST_F(ScanBookkeepingTest, OnlyAMarkedFileWhoseIdentityWasNeverKeptAwaitsItsBytes) {
  const struct {
    const char* identity;
    bool awaits;
  } rows[] = {{"3:5", false}, {"2:5", true}, {"5", true}, {nullptr, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string path = "/a/" + std::to_string(i) + ".png";
    const std::int64_t id = insertMediaFile(repo(), {.path = path});
    auto& db = testing::connectionOf(repo());
    db.withLock([&] {
      const std::optional<std::string> identity =
          rows[i].identity ? std::optional<std::string>(rows[i].identity) : std::nullopt;
      db.execute("UPDATE media_files SET file_identity = ? WHERE id = ?", {identity, id});
      db.execute("INSERT INTO review_states (media_file_id, favorite, updated_at) VALUES (?, 1, 0)", {id});
    });
    EXPECT_EQ(repo().indexedFileState(path)->marksAwaitIdentity, rows[i].awaits) << i;
  }
}

// Seen by a scan, one file or a batch at a time: a time within the scanner's tolerance is the same
// file and keeps what was read of it (a later rename of the file then still finds its bytes); a
// time that moved by the tolerance or more is a change, and drops the content and thumbnail.
TEST_F(ScanBookkeepingTest, ObservingAFileKeepsItsKeyAndHashUnlessItsTimeMovedByTheTolerance) {
  const double stored = 1700000000.123456;
  const struct {
    double seen;
    bool kept;
  } times[] = {{stored, true}, {stored + 0.0000002, true}, {stored + 0.0009, true}, {stored + 0.002, false}};
  for (const bool batched : {false, true}) {
    for (const auto& time : times) {
      SCOPED_TRACE(std::string(batched ? "in a batch, " : "alone, ") + std::to_string(time.seen - stored));
      testing::TemporaryFolder folder;
      SQLiteImageRepositoryV3 library{folder.file(kLibraryDatabaseFileName)};
      const auto column = [&](const char* name) {
        return testing::mediaFileColumn(library, "/p/a.png", name);
      };
      insertMediaFile(library, {.path = "/p/a.png",
                                .fileSize = 10,
                                .modificationTime = stored,
                                .missing = true,
                                .contentSHA256 = "aa",
                                .thumbnailKey = "/t/a.jpg"});
      const ImageFileInfo seen{"/p/a.png", 10, time.seen, 77};
      const std::int64_t job = seeInANewJob(library, seen, batched);
      EXPECT_EQ(column("content_sha256"), time.kept ? "aa" : "NULL");
      EXPECT_EQ(column("thumbnail_key"), time.kept ? "/t/a.jpg" : "NULL");
      EXPECT_EQ(column("missing"), "0");
      EXPECT_EQ(column("last_seen_indexing_job_id"), std::to_string(job));
      // The scan learns the file's identity on disk.
      EXPECT_EQ(library.indexedFileState("/p/a.png")->fileInfo.identity, std::optional<std::uint64_t>(77));
    }
  }
  EXPECT_NO_THROW(repo().markObserved({"/p/none.png", 1, 1}, 10));
}

// Seen again, one file or a batch at a time, a file's record takes the file system it is read on
// now and learns its birth: a record that kept an earlier file system (its folder moved by an
// earlier version) would otherwise be taken for away for ever once its file is deleted.
TEST_F(ScanBookkeepingTest, ASeenFilesRecordTakesTheFileSystemItIsReadOnAndItsBirth) {
  const struct {
    std::optional<std::uint64_t> fileSystem;
    std::optional<double> birth;
    const char* storedFileSystem;
    const char* storedBirth;
  } rows[] = {{9, 1'600'000'000.0, "9", "1600000000.0"},
              {8, std::nullopt, "8", "NULL"},
              {std::nullopt, std::nullopt, "8", "NULL"}};
  for (const bool batched : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(batched ? "in a batch, " : "alone, ") + row.storedFileSystem);
      testing::TemporaryFolder folder;
      SQLiteImageRepositoryV3 library{folder.file(kLibraryDatabaseFileName)};
      insertMediaFile(library, {.path = "/p/a.png", .fileSize = 10});
      // First seen on file system 8, with its identity: what the record holds from then on.
      library.markObserved({"/p/a.png", 10, 1'700'000'000.0, 77, std::nullopt, 8}, 1);
      const ImageFileInfo seen{"/p/a.png", 10, 1'700'000'000.0, 77, row.birth, row.fileSystem};
      seeInANewJob(library, seen, batched);
      EXPECT_EQ(testing::mediaFileColumn(library, "/p/a.png", "file_system_id"), row.storedFileSystem);
      EXPECT_EQ(testing::mediaFileColumn(library, "/p/a.png", "born_at"), row.storedBirth);
    }
  }
}

TEST_F(ScanBookkeepingTest, AFileThatFailedCountsAsSeenAndProjected) {
  insertMediaFile(repo(), {.path = "/p/a.png", .missing = true, .projectionRevision = 0});
  repo().markSeenAfterFailure("/p/a.png/", 4);
  EXPECT_EQ(column("/p/a.png", "missing"), "0");
  EXPECT_EQ(column("/p/a.png", "last_seen_indexing_job_id"), "4");
  EXPECT_EQ(column("/p/a.png", "projection_revision"), "1");
}

TEST_F(ScanBookkeepingTest, FilesUnderTheRootsThatTheJobDidNotSeeBecomeMissing) {
  insertMediaFile(repo(), {.path = "/x/a/1.png", .lastSeenJobID = 3});
  insertMediaFile(repo(), {.path = "/x/a/b/2.png", .lastSeenJobID = 2});
  insertMediaFile(repo(), {.path = "/x/a/never.png"});
  insertMediaFile(repo(), {.path = "/x/ab.png", .lastSeenJobID = 2});
  insertMediaFile(repo(), {.path = "/y/c.png"});
  repo().markMissingIfNotSeen(3, {"/x/a", "/y/"});
  EXPECT_EQ(column("/x/a/1.png", "missing"), "0");
  EXPECT_EQ(column("/x/a/b/2.png", "missing"), "1");
  EXPECT_EQ(column("/x/a/never.png", "missing"), "1");
  EXPECT_EQ(column("/x/ab.png", "missing"), "0");
  EXPECT_EQ(column("/y/c.png", "missing"), "1");
  repo().markMissingIfNotSeen(3, {});  // nothing to mark
}

TEST_F(ScanBookkeepingTest, FolderListsLongerThanOneStatementMayBindAreChunked) {
  insertMediaFile(repo(), {.path = "/x/a/1.png", .projectionRevision = 1, .lastSeenJobID = 3});
  insertMediaFile(repo(), {.path = "/x/b/2.png", .projectionRevision = 0, .lastSeenJobID = 2});
  insertMediaFile(repo(), {.path = "/x/c/3.png", .projectionRevision = 1, .lastSeenJobID = 2});
  // No statement of the library binds more than one list of 400 values and a few scalars.
  sqlite3_limit(lorvex::testing::connectionOf(repo()).handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 405);
  std::vector<std::string> folders;
  for (int i = 0; i < 1000; ++i) folders.push_back("/nowhere/" + std::to_string(i));
  folders.push_back("/x/b");
  EXPECT_TRUE(repo().hasFilesNeedingReprojection(folders));
  folders.back() = "/x/a";
  EXPECT_FALSE(repo().hasFilesNeedingReprojection(folders));
  folders.push_back("/x/b");
  repo().markMissingIfNotSeen(3, folders);
  EXPECT_EQ(column("/x/a/1.png", "missing"), "0");
  EXPECT_EQ(column("/x/b/2.png", "missing"), "1");
  EXPECT_EQ(column("/x/c/3.png", "missing"), "0");
}

TEST_F(ScanBookkeepingTest, RemovedFoldersKeepThumbnailKeysTrashedFilesLoseThem) {
  insertMediaFile(repo(), {.path = "/r/a.png", .thumbnailKey = "/t/a.jpg"});
  insertMediaFile(repo(), {.path = "/r/sub/b.png", .thumbnailKey = "/t/b.jpg"});
  insertMediaFile(repo(), {.path = "/rx.png", .thumbnailKey = "/t/rx.jpg"});
  insertMediaFile(repo(), {.path = "/t/c.png", .thumbnailKey = "/t/c.jpg"});
  insertMediaFile(repo(), {.path = "/t/already.png", .missing = true, .thumbnailKey = "/t/already.jpg"});

  repo().markMissing({"/r", ""});
  EXPECT_EQ(column("/r/a.png", "missing"), "1");
  EXPECT_EQ(column("/r/sub/b.png", "missing"), "1");
  EXPECT_EQ(column("/r/a.png", "thumbnail_key"), "/t/a.jpg");
  EXPECT_EQ(column("/rx.png", "missing"), "0");

  repo().markTrashedPathsMissing({"/t/c.png", "/t/already.png", "/rx.png/"});
  EXPECT_EQ(column("/t/c.png", "missing"), "1");
  EXPECT_EQ(column("/t/c.png", "thumbnail_key"), "NULL");
  EXPECT_EQ(column("/rx.png", "thumbnail_key"), "NULL");
  EXPECT_EQ(column("/t/already.png", "thumbnail_key"), "/t/already.jpg");  // not selected: already missing
}

// The indexer analyses a large library on a sample (PRAGMA optimize under an analysis limit), which
// can leave statistics by which "missing = 0" looks more selective than a path. Marking one file
// missing must still find it by the path index: the browse indexes that lead with `missing` hold
// every present file, and a Trash move marks one file at a time.
TEST(ScanBookkeeping, MarkingAFileMissingFindsItByItsPathWhateverTheStatisticsSay) {
  testing::TemporaryFolder directory;
  platform::ManualClock clock{1'800'000'000.0};
  std::vector<std::string> statements;
  SQLiteImageRepositoryV3 repository{directory.file(kLibraryDatabaseFileName),
                                     testing::recordingOptions(clock, statements)};
  for (int i = 0; i < 20; ++i) insertMediaFile(repository, {.path = "/p/" + std::to_string(i) + ".png"});
  auto& connection = testing::connectionOf(repository);
  {
    // As such an analysis left them in a library of 100,600 files: about a thousand files per
    // `missing` value, and a row count that each index guessed apart.
    auto guard = connection.lock();
    connection.executeScript(
        "ANALYZE; DELETE FROM sqlite_stat1 WHERE tbl = 'media_files'; INSERT INTO sqlite_stat1 VALUES "
        "('media_files', 'idx_media_files_projection_revision', '112288 1001'), "
        "('media_files', 'idx_media_files_id_modification', '86400 1 1 1'), "
        "('media_files', 'idx_media_files_id_sort', '100280 1 1 1 1'), "
        "('media_files', 'idx_media_files_path_browse', '210936 1 1 1 1'), "
        "('media_files', 'idx_media_files_content_sha256', '105417 1'), "
        "('media_files', 'idx_media_files_visible_filename', '262800 1001 1 1'), "
        "('media_files', 'idx_media_files_root_browse', '82368 1001 1001 1 1'), "
        "('media_files', 'idx_media_files_default_browse', '90576 1001 1 1'), "
        "('media_files', 'sqlite_autoindex_media_files_1', '317696 1'); ANALYZE sqlite_schema;");
  }
  const auto count = [&](const std::string& sql, const SQLiteV3Bindings& bindings) {
    auto guard = connection.lock();
    return connection.query(sql, bindings, [](SQLiteRows& rows) { return rows.next() ? rows.int64(0) : 0; });
  };
  const auto trash = [&](const std::string& path) { repository.markTrashedPathsMissing({path}); };
  const struct {
    const char* name;
    std::function<void(const std::string&)> before;  // not recorded
    std::function<void(const std::string&)> mark;
    bool trashed;
  } cases[] = {
      {"trashed", [](const std::string&) {}, trash, true},
      // Found gone by a scan while its move was under way: it went to the Trash all the same.
      {"trashed, found gone meanwhile",
       [&](const std::string& path) {
         repository.noteTrashMoveUnderWay({path, 1'800'000'000.0});
         repository.markMissing({path});
       },
       trash, true},
      {"gone", [](const std::string&) {}, [&](const std::string& path) { repository.markMissing({path}); },
       false},
  };
  int file = 0;
  for (const auto& c : cases) {
    const std::string path = "/p/" + std::to_string(file++) + ".png";
    c.before(path);
    statements.clear();
    c.mark(path);
    EXPECT_EQ(testing::mediaFileColumn(repository, path, "missing"), "1") << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_files WHERE life = 'trashed' AND absolute_path = ?", {path}),
              c.trashed ? 1 : 0)
        << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM trash_moves_under_way", {}), 0) << c.name;
    const auto update = std::find_if(statements.begin(), statements.end(), [](const std::string& sql) {
      return sql.starts_with("UPDATE media_files SET life = ");
    });
    ASSERT_NE(update, statements.end()) << c.name;
    auto guard = connection.lock();
    const std::string plan = connection.query("EXPLAIN QUERY PLAN " + *update,
                                              lorvex::sql::pathRangeBindings(path), [](SQLiteRows& rows) {
                                                std::string text;
                                                while (rows.next()) text += rows.text(3) + "\n";
                                                return text;
                                              });
    EXPECT_EQ(plan.find("(missing=?)"), std::string::npos) << c.name << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.name << "\n" << plan;
    EXPECT_NE(plan.find("(absolute_path=?"), std::string::npos) << c.name << "\n" << plan;
  }
}

TEST(OwningRootPathTest, TheLongestOwningRootWins) {
  const std::vector<std::string> roots{"/p", "/p/q", "/s/", "/s"};
  const struct {
    const char* path;
    std::optional<std::string> owner;
  } cases[] = {
      {"/p/q/r.png", "/p/q"}, {"/p/qr.png", "/p"},       {"/p", "/p"},
      {"/s/x.png", "/s"},     {"/pq.png", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SQLiteImageRepositoryV3::owningRootPath(c.path, roots), c.owner) << c.path;
  }
}

}  // namespace
}  // namespace lorvex
