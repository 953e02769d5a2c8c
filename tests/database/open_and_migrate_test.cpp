#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "database/internal/row_mappers.h"
#include "database/internal/schema.h"
#include "database/internal/schema_upgrades.h"
#include "database/internal/sqlite_connection.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/database_inspection.h"
#include "database/support/file_contents.h"
#include "database/support/library_rows.h"
#include "database/support/projection_fixtures.h"
#include "database/support/repository_connection.h"
#include "platform/clock.h"
#include "platform/file_attributes.h"
#include "support/library_file_name.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::libraryFileName;

using Error = SQLiteImageRepositoryV3Error;
namespace fs = std::filesystem;

// Writes a database file with the raw C API, as an older program or another tool would have.
void makeRawDatabase(const fs::path& file, const std::string& script) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
  char* message = nullptr;
  const int result = sqlite3_exec(database, script.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(result, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(database);
}

Error openExpectingError(const fs::path& file) {
  try {
    SQLiteImageRepositoryV3 repository(file);
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "the open succeeded";
  return Error::openFailed("");
}

class OpenAndMigrateTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder directory;
  fs::path file = directory.file(kLibraryDatabaseFileName);
};

TEST_F(OpenAndMigrateTest, ANewerVersionIsRefusedWithoutTouchingTheFile) {
  makeRawDatabase(file,
                  "CREATE TABLE t (a); PRAGMA user_version = " + std::to_string(schema::kVersion + 1) + ";");
  const std::string before = testing::readFile(file);

  EXPECT_EQ(openExpectingError(file), Error::newerSchemaVersion(schema::kVersion + 1));
  EXPECT_EQ(testing::readFile(file), before);
  EXPECT_EQ(testing::folderListing(directory.path()), std::set<std::string>{libraryFileName()});
}

TEST_F(OpenAndMigrateTest, IncompatibleLayoutsAreReportedWithTheVersionTheyCarry) {
  const struct {
    const char* name;
    std::string script;
    std::int64_t reportedVersion;
  } cases[] = {
      {"version 3", "CREATE TABLE t (a); PRAGMA user_version = 3;", 3},
      {"version 1", "PRAGMA user_version = 1;", 1},
      {"negative version", "PRAGMA user_version = -1;", -1},
      {"legacy column", "CREATE TABLE library_roots (id INTEGER PRIMARY KEY, path TEXT, bookmark_data BLOB);",
       schema::kVersion},
      {"legacy table", "CREATE TABLE saved_filter_items (id INTEGER);", schema::kVersion},
      {"missing required column",
       "CREATE TABLE media_files (id INTEGER PRIMARY KEY, root_id, absolute_path, modification_time, "
       "content_sha256, projection_revision, basename_normalized, missing, image_id);",
       schema::kVersion},
      {"table the indexes cannot cover", "CREATE TABLE models (id INTEGER PRIMARY KEY, raw_source TEXT);", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    const auto path = folder.file(kLibraryDatabaseFileName);
    makeRawDatabase(path, c.script);
    EXPECT_EQ(openExpectingError(path), Error::incompatibleSchemaVersion(c.reportedVersion));
    // No connection stays open: the file can be moved and a fresh library created in its place.
    SQLiteImageRepositoryV3::moveAsidePreV4Database(path, c.reportedVersion, "100");
    EXPECT_NO_THROW(SQLiteImageRepositoryV3{path});
    EXPECT_TRUE(
        fs::exists(folder.file(libraryFileName(".pre-v4-v" + std::to_string(c.reportedVersion) + "-100"))));
  }
}

// Each step of an upgrade is one transaction with the number it reaches: a step that fails halfway
// (a kill, a full disk) leaves the file in the form before it, and the next open runs it again.
TEST_F(OpenAndMigrateTest, AnUpgradeStepThatFailsLeavesTheFormBeforeIt) {
  makeRawDatabase(file, "CREATE TABLE t (a); PRAGMA user_version = 4;");
  // The steps are plain functions: what they read is static, set again for each run of the test.
  static bool failHalfway;
  failHalfway = true;
  constexpr schema::UpgradeStep steps[] = {
      {5, [](SQLiteConnection& db) { db.execute("ALTER TABLE t ADD COLUMN b"); }},
      {6,
       [](SQLiteConnection& db) {
         db.execute("ALTER TABLE t ADD COLUMN c");
         if (failHalfway) throw std::runtime_error("killed");
       }},
  };
  SQLiteConnection db(nullptr, nullptr, platform::systemClock());
  db.open(file.string());
  const auto form = [&] {
    return std::pair(db.query("PRAGMA user_version", {}, rows::firstInt64OrZero),
                     db.query("PRAGMA table_info(t)", {}, rows::textSet(1)));
  };
  db.withLock([&] {
    EXPECT_THROW(schema::upgradeLibrary(db, 4, steps), std::runtime_error);
    EXPECT_EQ(form(), std::pair(std::int64_t{5}, std::set<std::string>{"a", "b"}));
    failHalfway = false;
    schema::upgradeLibrary(db, 5, steps);
    EXPECT_EQ(form(), std::pair(std::int64_t{6}, std::set<std::string>{"a", "b", "c"}));
  });
}

TEST_F(OpenAndMigrateTest, AFileThatIsNotADatabaseIsReportedLikeAnIncompatibleLayout) {
  testing::writeFile(file, std::string(4096, 'x'));
  EXPECT_EQ(openExpectingError(file), Error::incompatibleSchemaVersion(0));
  EXPECT_EQ(testing::readFile(file), std::string(4096, 'x'));
}

TEST_F(OpenAndMigrateTest, ACorruptDatabaseIsReportedLikeAnIncompatibleLayout) {
  makeRawDatabase(file, "PRAGMA page_size = 4096; CREATE TABLE t (a); PRAGMA user_version = 4;");
  // Damage the page of sqlite_master behind the header so that reading the schema fails.
  std::string bytes = testing::readFile(file);
  ASSERT_GE(bytes.size(), 4096u);
  for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  testing::writeFile(file, bytes);

  const Error error = openExpectingError(file);
  EXPECT_EQ(error.kind(), Error::Kind::incompatibleSchemaVersion);
}

TEST_F(OpenAndMigrateTest, AnUnopenableFileIsAnOpenFailure) {
  const auto path = directory.file("no-such-folder") / kLibraryDatabaseFileName;
  const Error error = openExpectingError(path);
  EXPECT_EQ(error.kind(), Error::Kind::openFailed);
  EXPECT_EQ(error.message(), "unable to open database file");
}

TEST_F(OpenAndMigrateTest, MoveAsideTakesTheFileAndItsCompanionsToTheFirstFreeName) {
  testing::writeFile(file, "main");
  testing::writeFile(directory.file(libraryFileName("-wal")), "wal");
  testing::writeFile(directory.file(libraryFileName("-shm")), "shm");
  // The base name is taken through its "-wal" only, and ".1" through the main file.
  testing::writeFile(directory.file(libraryFileName(".pre-v4-v2-1700000000-wal")), "old");
  testing::writeFile(directory.file(libraryFileName(".pre-v4-v2-1700000000.1")), "old");

  SQLiteImageRepositoryV3::moveAsidePreV4Database(file, 2,
                                                  SQLiteImageRepositoryV3::moveAsideStamp(1700000000.9));

  EXPECT_EQ(testing::folderListing(directory.path()),
            (std::set<std::string>{
                libraryFileName(".pre-v4-v2-1700000000-wal"), libraryFileName(".pre-v4-v2-1700000000.1"),
                libraryFileName(".pre-v4-v2-1700000000.2"), libraryFileName(".pre-v4-v2-1700000000.2-wal"),
                libraryFileName(".pre-v4-v2-1700000000.2-shm")}));
  EXPECT_EQ(testing::readFile(directory.file(libraryFileName(".pre-v4-v2-1700000000.2-wal"))), "wal");
}

TEST_F(OpenAndMigrateTest, MoveAsideWithOnlyTheMainFileMovesOnlyIt) {
  testing::writeFile(file, "main");
  SQLiteImageRepositoryV3::moveAsidePreV4Database(file, 4, "7");
  EXPECT_EQ(testing::folderListing(directory.path()), std::set<std::string>{libraryFileName(".pre-v4-v4-7")});
}

TEST_F(OpenAndMigrateTest, AFailedMoveStopsAndKeepsWhatWasMoved) {
  testing::writeFile(file, "main");
  testing::writeFile(directory.file(libraryFileName("-wal")), "wal");
  testing::writeFile(directory.file(libraryFileName("-shm")), "shm");
  auto mover = DatabaseFileMover::system();
  const auto realMove = mover.move;
  std::vector<std::string> attempted;
  mover.move = [&](const fs::path& from, const fs::path& to) {
    attempted.push_back(from.filename().string());
    if (from.filename() == libraryFileName("-wal")) {
      throw fs::filesystem_error("refused", from, to, std::make_error_code(std::errc::permission_denied));
    }
    realMove(from, to);
  };
  EXPECT_THROW(SQLiteImageRepositoryV3::moveAsidePreV4Database(file, 3, "9", mover), fs::filesystem_error);
  EXPECT_EQ(attempted, (std::vector<std::string>{libraryFileName(), libraryFileName("-wal")}));
  EXPECT_EQ(testing::folderListing(directory.path()),
            (std::set<std::string>{libraryFileName(".pre-v4-v3-9"), libraryFileName("-wal"),
                                   libraryFileName("-shm")}));
}

TEST_F(OpenAndMigrateTest, TheSystemMoverNeverReplacesAnExistingFile) {
  testing::writeFile(file, "main");
  const auto target = directory.file("taken");
  testing::writeFile(target, "earlier copy");
  const auto mover = DatabaseFileMover::system();
  EXPECT_TRUE(mover.exists(target));
  EXPECT_FALSE(mover.exists(directory.file("free")));
  EXPECT_THROW(mover.move(file, target), fs::filesystem_error);
  EXPECT_EQ(testing::readFile(target), "earlier copy");
  EXPECT_EQ(testing::readFile(file), "main");
}

// What `missing` was before form 8: a column written beside each record's life, by hand. Made over
// a fresh library to give it the form of before (a trigger of later forms reads the life too).
constexpr std::string_view kMissingWrittenBesideTheLife = R"SQL(
  DROP TRIGGER media_files_gone_file_name_ends;
  DROP TRIGGER media_files_missing_written;
  DROP TRIGGER media_files_missing_follows_life;
  DROP TABLE folder_follows;
)SQL";

// A library of form 7, whose `missing` disagreed with the lives it wrote beside it (an image away
// listed, one whose move to the Trash was under way not): from form 8 on it follows from the life,
// and the browse indexes read it so.
TEST_F(OpenAndMigrateTest, ALibraryOfForm7ListsEachImageByItsLife) {
  const auto count = [](SQLiteImageRepositoryV3& repository, const std::string& sql) {
    auto& connection = testing::connectionOf(repository);
    return connection.withLock([&] { return connection.query(sql, {}, rows::firstInt64OrZero); });
  };
  // Each life with the `missing` form 7 could leave beside it: an image away listed, one whose move
  // to the Trash was under way not.
  const std::vector<std::tuple<std::string, std::string, int>> lives = {
      {"/p/live.png", "live", 0},    {"/p/away.png", "away", 0},       {"/p/trashing.png", "trashing", 1},
      {"/p/gone.png", "missing", 1}, {"/p/trashed.png", "trashed", 1}, {"/p/handed.png", "handedOn", 1}};
  {
    SQLiteImageRepositoryV3 repository(file);
    auto& connection = testing::connectionOf(repository);
    connection.executeScript(std::string(kMissingWrittenBesideTheLife));
    for (const auto& [path, life, missing] : lives) {
      repository.upsertRecord(testing::projectionRecord(path, {"cat"}), std::nullopt);
      connection.withLock([&] {
        connection.execute("UPDATE media_files SET life = ?, missing = ? WHERE absolute_path = ?",
                           {life, missing, path});
      });
    }
    connection.executeScript("PRAGMA user_version = 7;");
  }
  SQLiteImageRepositoryV3 reopened(file);
  EXPECT_EQ(count(reopened, "PRAGMA user_version"), schema::kVersion);
  EXPECT_EQ(count(reopened,
                  "SELECT count(*) FROM sqlite_master WHERE name IN ('idx_media_files_default_browse', "
                  "'idx_media_files_path_browse', 'folder_follows')"),
            3);
  reopened.updateReviewState("/p/away.png", ReviewState{true, false, std::nullopt});
  ImageSearchQuery query;
  query.limit = 10;
  std::vector<std::string> listed;
  for (const ImageRecord& record : reopened.searchImages(query)) listed.push_back(record.file.path);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"/p/live.png", "/p/trashing.png"}));
}

// A library of form 8 gains the other name of a gone record, which ends when the record is live again.
TEST_F(OpenAndMigrateTest, ALibraryOfForm8KeepsTheNameOfAGoneFileUntilItIsLive) {
  {
    SQLiteImageRepositoryV3 repository(file);
    repository.upsertRecord(testing::projectionRecord("/p/b.png", {"cat"}), std::nullopt);
    testing::connectionOf(repository)
        .executeScript(
            "DROP TRIGGER media_files_gone_file_name_ends; ALTER TABLE media_files DROP COLUMN "
            "gone_file_name; "
            "ALTER TABLE waiting_marks DROP COLUMN trash_item_gone_after_job; PRAGMA user_version = 8;");
  }
  SQLiteImageRepositoryV3 reopened(file);
  auto& connection = testing::connectionOf(reopened);
  const auto nameOnceLifeIs = [&](const std::string& life) {
    return connection.withLock([&] {
      connection.execute("UPDATE media_files SET life = ?, gone_file_name = 'a.png'", {life});
      return connection.query("SELECT COALESCE(gone_file_name, '-') FROM media_files", {}, rows::firstText);
    });
  };
  EXPECT_EQ(nameOnceLifeIs("missing"), "a.png");
  EXPECT_EQ(nameOnceLifeIs("live"), "-");
}

// A library of an earlier version: it kept no content for its delete marks, and knew the missing
// records whose marks a file had taken over only while they stayed unseen since, counting them
// among the library's images, and noted a move to the Trash with its start alone. It opens with
// every mark and note; such a record leaves the tag counts, and a record seen again since the file
// took over stays in them.
TEST_F(OpenAndMigrateTest, AnEarlierLibraryOpensWithEveryMarkAndCountsEachImageOnce) {
  const std::string takenOver = "/p/taken over.png", seenAgain = "/p/seen again.png", live = "/p/live.png";
  const ReviewState both{true, true, std::nullopt}, favorite{true, false, std::nullopt},
      deleteCandidate{false, true, std::nullopt};
  const auto tagCount = [](SQLiteImageRepositoryV3& repository) {
    auto& connection = testing::connectionOf(repository);
    return connection.withLock([&] {
      return connection.query(
          "SELECT image_count FROM tag_term_stats JOIN tag_terms ON tag_terms.id = tag_term_id WHERE "
          "normalized_key = 'cat'",
          {}, rows::firstInt64OrZero);
    });
  };
  {
    SQLiteImageRepositoryV3 repository(file);
    for (const std::string& path : {takenOver, seenAgain, live}) {
      ImageRecord record = testing::projectionRecord(path, {"cat"});
      record.contentSHA256 = std::string(64, path[3]);
      repository.upsertRecord(record, std::nullopt);
    }
    repository.updateReviewState(takenOver, both);
    repository.updateReviewState(seenAgain, favorite);
    repository.updateReviewState(live, deleteCandidate);
    ASSERT_EQ(tagCount(repository), 3);
    testing::connectionOf(repository).executeScript(std::string(kMissingWrittenBesideTheLife) + R"SQL(
      UPDATE media_files SET missing = 1, last_seen_indexing_job_id = 7 WHERE absolute_path <> '/p/live.png';
      ALTER TABLE media_files DROP COLUMN life;
      ALTER TABLE review_states DROP COLUMN marked_at;
      DROP TABLE trash_moves_under_way;
      CREATE TABLE trash_moves_under_way (
        media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
        started_at REAL NOT NULL
      );
      INSERT INTO trash_moves_under_way SELECT id, 1600000000.5 FROM media_files WHERE absolute_path = '/p/live.png';
      DROP TABLE delete_candidate_contents;
      CREATE TABLE relocated_media_files (
        media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
        last_seen_indexing_job_id INTEGER
      );
      INSERT INTO relocated_media_files SELECT id, 7 FROM media_files WHERE absolute_path = '/p/taken over.png';
      INSERT INTO relocated_media_files SELECT id, 5 FROM media_files WHERE absolute_path = '/p/seen again.png';
      PRAGMA user_version = 4;
    )SQL");
  }
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "opened again" : "opened the first time");
    SQLiteImageRepositoryV3 reopened(file);
    EXPECT_EQ(reopened.imageRecord(takenOver)->reviewState, both);
    EXPECT_EQ(reopened.imageRecord(seenAgain)->reviewState, favorite);
    EXPECT_EQ(reopened.imageRecord(live)->reviewState, deleteCandidate);
    EXPECT_EQ(reopened.deleteCandidateContent(live), std::string(64, 'l'));
    EXPECT_EQ(reopened.trashMovesUnderWay(), (std::vector<TrashMoveUnderWay>{{live, 1600000000.5}}));
    EXPECT_EQ(tagCount(reopened), 2);
    auto& connection = testing::connectionOf(reopened);
    connection.withLock([&] {
      EXPECT_EQ(connection.query("SELECT count(*) FROM relocated_media_files", {}, rows::firstInt64OrZero),
                0);
      EXPECT_EQ(
          connection.query("SELECT count(*) FROM media_files WHERE absolute_path = '/p/taken over.png' AND "
                           "life = 'handedOn'",
                           {}, rows::firstInt64OrZero),
          1);
    });
  }
}

// A library of the form before images had lasting ids opens with one for every image, each its own;
// an image the library sees later gets one above every id given before, also once the record that
// had the highest is gone.
TEST_F(OpenAndMigrateTest, ALibraryOfTheFormBeforeLastingIdsGivesEachImageOneOfItsOwn) {
  const std::vector<std::string> paths = {"/p/a.png", "/p/b.png", "/p/c.png"};
  {
    SQLiteImageRepositoryV3 repository(file);
    for (const std::string& path : paths)
      repository.upsertRecord(testing::projectionRecord(path, {"cat"}), std::nullopt);
    testing::connectionOf(repository).executeScript(R"SQL(
      DROP INDEX idx_media_files_image_id;
      ALTER TABLE media_files DROP COLUMN image_id;
      ALTER TABLE waiting_marks DROP COLUMN image_id;
      DROP TABLE image_id_counter;
      DROP TABLE image_forwards;
      PRAGMA user_version = 6;
    )SQL");
  }
  SQLiteImageRepositoryV3 reopened(file);
  std::set<ImageID> images;
  for (const std::string& path : paths) {
    const std::optional<ImageRecord> record = reopened.imageRecord(path);
    ASSERT_TRUE(record.has_value()) << path;
    EXPECT_GT(record->imageID, 0) << path;
    images.insert(record->imageID);
  }
  EXPECT_EQ(images.size(), paths.size());
  auto& connection = testing::connectionOf(reopened);
  connection.withLock(
      [&] { connection.execute("DELETE FROM media_files WHERE image_id = ?", {*images.rbegin()}); });
  reopened.upsertRecord(testing::projectionRecord("/p/d.png", {"cat"}), std::nullopt);
  EXPECT_GT(reopened.imageRecord("/p/d.png")->imageID, *images.rbegin());
}

// A library of form 9 chained forwards, one per move of an image's marks: an image whose marks
// moved by copy 70 times was taken for a loop. Each forward leads to the image a record stands for
// now, in one hop, and the first image of the chain is found there.
TEST_F(OpenAndMigrateTest, ALibraryOfForm9LeadsEveryForwardOfAChainInOneHop) {
  constexpr int kMoves = 70;
  ImageID now = 0;
  {
    SQLiteImageRepositoryV3 repository(file);
    repository.upsertRecord(testing::projectionRecord("/p/moved.png", {"cat"}), std::nullopt);
    now = repository.imageRecord("/p/moved.png")->imageID;
    auto& connection = testing::connectionOf(repository);
    connection.withLock([&] {
      for (int i = 0; i < kMoves; ++i) {
        connection.execute("INSERT INTO image_forwards (image_id, to_image_id) VALUES (?, ?)",
                           {std::int64_t{1000 + i}, i + 1 < kMoves ? std::int64_t{1001 + i} : now});
      }
    });
    connection.executeScript("DROP INDEX idx_image_forwards_target; PRAGMA user_version = 9;");
  }
  SQLiteImageRepositoryV3 reopened(file);
  auto& connection = testing::connectionOf(reopened);
  EXPECT_EQ(connection.withLock([&] {
    return connection.query("SELECT count(*) FROM image_forwards WHERE to_image_id = ?", {now},
                            rows::firstInt64OrZero);
  }),
            kMoves);
  const std::vector<std::optional<RecordedImageFile>> files = reopened.filesOfImages({1000});
  ASSERT_TRUE(files.at(0).has_value());
  EXPECT_EQ(files[0]->file.path, "/p/moved.png");
}

// An earlier library told a record's life by the tables it was listed in, and gave a record whose
// path a new image took a path no file can have: each such record's marks and hand-made concepts
// wait for their bytes under its real path, the record itself leaves the counts, and the path
// holds only the new image.
TEST_F(OpenAndMigrateTest, MarksThatSteppedAsideInAnEarlierLibraryWaitForTheirBytesUnderTheirRealPath) {
  const ReviewState both{true, true, std::nullopt}, noted{false, false, "kept"};
  const auto count = [](SQLiteImageRepositoryV3& repository, const std::string& sql) {
    auto& connection = testing::connectionOf(repository);
    return connection.withLock([&] { return connection.query(sql, {}, rows::firstInt64OrZero); });
  };
  {
    SQLiteImageRepositoryV3 repository(file);
    char content = '0';
    for (const std::string path : {"/p/old a.png", "/p/old b.png", "/p/a.png", "/p/kept.png"}) {
      ImageRecord record = testing::projectionRecord(path, {"cat"});
      record.contentSHA256 = std::string(64, content++);
      repository.upsertRecord(record, std::nullopt);
    }
    repository.updateReviewState("/p/old a.png", both);
    repository.updateReviewState("/p/old b.png", noted);
    repository.assignImagesToTagConcept(repository.createTagConcept("Pets").id, {"/p/old a.png"});
    testing::connectionOf(repository).executeScript(std::string(kMissingWrittenBesideTheLife) + R"SQL(
      ALTER TABLE media_files DROP COLUMN life;
      ALTER TABLE review_states DROP COLUMN marked_at;
      CREATE TABLE trashed_media_files (
        media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
        trashed_at REAL NOT NULL
      );
      CREATE TABLE taken_over_media_files (
        media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE
      );
      UPDATE media_files SET absolute_path = '/p//1/a.png', missing = 1 WHERE absolute_path = '/p/old a.png';
      UPDATE media_files SET absolute_path = '/p//2/b.png', missing = 1 WHERE absolute_path = '/p/old b.png';
      INSERT INTO trashed_media_files SELECT id, 0 FROM media_files WHERE absolute_path = '/p//1/a.png';
      PRAGMA user_version = 4;
    )SQL");
  }
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "opened again" : "opened the first time");
    SQLiteImageRepositoryV3 reopened(file);
    EXPECT_EQ(reopened.waitingMarks(),
              (std::vector<WaitingMarks>{{"/p/a.png", "trashed", both}, {"/p/b.png", "missing", noted}}));
    EXPECT_EQ(count(reopened, "SELECT count(*) FROM waiting_mark_concepts"), 1);
    EXPECT_EQ(count(reopened, "SELECT count(*) FROM media_files WHERE instr(absolute_path, '//') > 0"), 0);
    EXPECT_EQ(reopened.recordLife("/p/a.png"), "live");
    EXPECT_EQ(
        count(reopened,
              "SELECT image_count FROM tag_term_stats JOIN tag_terms ON tag_terms.id = tag_term_id WHERE "
              "normalized_key = 'cat'"),
        2);
    EXPECT_EQ(reopened.searchTagConcepts(std::string("pets"), 5).at(0).imageCount, 0);
  }
}

// A library the version before wrote, whose identities ("2:") named the mount point as well, with
// a swap of two files alike in size and time made while it was closed: its upgrade compares each
// identity with the one that version would give the file at the path now. The file it named gets
// its identity of now and its birth, and no scan reads it; the swapped ones are unknown, and read.
TEST_F(OpenAndMigrateTest, AnEarlierLibrarysIdentitiesAreToldFromWhatTheFileSystemSaysOfItsFiles) {
  const std::string a = directory.writeFile("pics/a.png", "alpha"),
                    b = directory.writeFile("pics/b.png", "bravo"),
                    c = directory.writeFile("pics/c.png", "charl");
  const auto earlierIdentity = [](const std::string& path) {
    const auto identity = platform::earlierVersionIdentity(path, platform::fileAttributes(path));
    return identity ? "2:" + std::to_string(*identity) : std::string("none");
  };
  if (earlierIdentity(a) == "none") GTEST_SKIP() << "the temporary folder's file system keeps no birth times";
  {
    SQLiteImageRepositoryV3 repository(file);
    for (const std::string& path : {a, b, c}) {
      ImageRecord record = testing::projectionRecord(path);
      record.contentSHA256 = std::string(64, path[path.size() - 5]);
      repository.upsertRecord(record, std::nullopt);
      testing::connectionOf(repository)
          .execute("UPDATE media_files SET file_identity = '" + earlierIdentity(path) +
                   "' WHERE absolute_path = '" + path + "'");
    }
    repository.updateReviewState(a, {false, true, std::nullopt});
    repository.updateReviewState(b, {true, false, std::nullopt});
    testing::connectionOf(repository).executeScript(std::string(kMissingWrittenBesideTheLife) + R"SQL(
      ALTER TABLE media_files DROP COLUMN life;
      ALTER TABLE media_files DROP COLUMN file_system_id;
      ALTER TABLE media_files DROP COLUMN born_at;
      ALTER TABLE review_states DROP COLUMN marked_at;
      DROP TABLE waiting_mark_concepts;
      DROP TABLE waiting_marks;
      ALTER TABLE trash_moves_under_way ADD COLUMN change_time INTEGER;
      CREATE TABLE trashed_media_files (media_file_id INTEGER PRIMARY KEY, trashed_at REAL NOT NULL);
      CREATE TABLE taken_over_media_files (media_file_id INTEGER PRIMARY KEY);
      PRAGMA user_version = 4;
    )SQL");
  }
  fs::rename(a, directory.file("pics/t.png"));
  fs::rename(b, a);
  fs::rename(directory.file("pics/t.png"), b);

  SQLiteImageRepositoryV3 reopened(file);
  // Each file's identity form, whether its birth is known, and whether a scan reads it.
  const auto learnt = [&](const std::string& path) {
    return std::tuple(
        testing::mediaFileColumn(reopened, path, "file_identity").substr(0, 2),
        testing::mediaFileColumn(reopened, path, "born_at") != "NULL",
        reopened.indexedFileState(path)->metadataProjectionRevision != kMetadataProjectionRevision);
  };
  EXPECT_EQ(std::vector({learnt(a), learnt(b), learnt(c)}),
            (std::vector<std::tuple<std::string, bool, bool>>{
                {"NU", false, true}, {"NU", false, true}, {"3:", true, false}}));
}

}  // namespace
}  // namespace lorvex
