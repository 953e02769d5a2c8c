// A library whose header and first pages are sound but whose middle pages are junk opens; the
// damage shows only when a statement reaches those pages. These tests prove that the first such
// failure leaves a mark beside the file, that the next open then refuses the file untouched so
// start-up can move it aside, and that errors which are not damage leave no mark.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "database/internal/row_mappers.h"
#include "database/internal/schema.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/faulty_vfs.h"
#include "database/support/file_contents.h"
#include "database/support/repository_connection.h"
#include "support/library_file_name.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::libraryFileName;

using Error = SQLiteImageRepositoryV3Error;
namespace fs = std::filesystem;

// kJobs rows of 2000 characters give roughly 1.2 MB of row text, enough for damageMiddlePages to
// hit pages that hold rows.
constexpr int kJobs = 600;
constexpr std::size_t kDamageBytes = 64 * 1024;

// A library of about 1.3 MB: one indexing job per page-sized row, so every middle page holds rows.
void writeLibrary(const fs::path& file) {
  // The repository goes out of scope at return, before the caller reads or rewrites the file's
  // bytes.
  SQLiteImageRepositoryV3 repository(file);
  auto& db = lorvex::testing::connectionOf(repository);
  // All inserts run in one locked transaction, so they are written in one commit rather than 600.
  db.performLockedTransaction([&] {
    for (int i = 0; i < kJobs; ++i) {
      // Each row is one letter repeated, cycling through the alphabet; for example, row 27 is 2000
      // 'b's.
      db.execute("INSERT INTO indexing_jobs (root_paths, status, created_at, updated_at) VALUES (?, ?, 0, 0)",
                 {std::string(2000, static_cast<char>('a' + i % 26)), "running"});
    }
  });
}

// Overwrites 64 KiB in the middle of the file (on page boundaries) with junk; the header and the
// schema pages stay as they were.
void damageMiddlePages(const fs::path& file) {
  std::string bytes = testing::readFile(file);
  // In a file larger than 256 KiB, a 64 KiB span starting at the middle stays inside the file and
  // clear of its first pages.
  ASSERT_GT(bytes.size(), 4 * kDamageBytes);
  // This halves the size and rounds down to a multiple of 4096. A 1,300,000-byte file gives
  // 650,000, then 158 × 4096 = 647,168, so bytes 647,168 through 712,703 are overwritten.
  const std::size_t start = (bytes.size() / 2) / 4096 * 4096;
  std::uint32_t state = 2463534242u;
  // Shift-and-xor steps from a fixed starting state give the same junk on every run, so a failure
  // can be repeated.
  for (std::size_t i = start; i < start + kDamageBytes; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(state);
  }
  testing::writeFile(file, bytes);
}

// Returns the Error the action throws, while other exception types pass through. If nothing is
// thrown, it records a non-fatal failure and returns a placeholder so the caller's comparison
// still runs.
Error expectError(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return Error::openFailed("");
}

std::string contentsOrAbsent(const fs::path& file) {
  // An absent file reads as a fixed string, so a before-and-after comparison catches a WAL that
  // appears or vanishes as well as one that changes.
  return fs::exists(file) ? testing::readFile(file) : std::string("<absent>");
}

class DamagedLibraryTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder directory;
  // Each test gets its own temporary folder, so both the library and the marker beside it start
  // absent.
  fs::path file = directory.file(kLibraryDatabaseFileName);
  fs::path marker = directory.file(libraryFileName("-damaged"));
};

TEST_F(DamagedLibraryTest, DamageMetAfterOpenMarksTheLibraryAndTheNextOpenRefusesItUntouched) {
  const struct {
    const char* name;
    std::function<void(SQLiteConnection&)> meetDamage;
    const char* message;
  } cases[] = {
      {"a query",
       [](SQLiteConnection& db) {
         auto guard = db.lock();
         db.query("SELECT sum(length(root_paths)) FROM indexing_jobs", {}, rows::firstInt64OrZero);
       },
       "database disk image is malformed"},
      {"a write transaction",
       [](SQLiteConnection& db) {
         db.performLockedTransaction([&] { db.execute("UPDATE indexing_jobs SET status = 'completed'"); });
       },
       "database disk image is malformed"},
      {"a script", [](SQLiteConnection& db) { db.executeScript("DELETE FROM indexing_jobs;"); },
       "database disk image is malformed"},
      {"a write with its own failure text",
       [](SQLiteConnection& db) {
         auto guard = db.lock();
         db.executeTagConceptWrite("UPDATE indexing_jobs SET processed_count = ?", {1});
       },
       "SQLite tag concept write failed"},
  };
  // Each case writes, damages and opens its own library in a fresh folder, so no marker left by an
  // earlier case is present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    const auto path = folder.file(kLibraryDatabaseFileName);
    writeLibrary(path);
    damageMiddlePages(path);
    {
      SQLiteImageRepositoryV3 repository(path);  // the header and the schema are sound
      // Opening does not reach the damaged pages, so no marker exists yet.
      EXPECT_FALSE(fs::exists(folder.file(libraryFileName("-damaged"))));
      const Error error = expectError([&] { c.meetDamage(lorvex::testing::connectionOf(repository)); });
      // Masking with 0xff keeps only the primary result code, so any extended corruption code
      // still compares equal to SQLITE_CORRUPT.
      EXPECT_EQ(error.sqliteResultCode() & 0xff, SQLITE_CORRUPT);
      // The tag concept write reports its own message but the same corruption code, and it still
      // leaves the marker.
      EXPECT_EQ(error.message(), c.message);
      EXPECT_TRUE(fs::is_regular_file(folder.file(libraryFileName("-damaged"))));
      // The failing call reported its error; the connection goes on answering what it can.
      auto& db = lorvex::testing::connectionOf(repository);
      auto guard = db.lock();
      // The header page is still readable, so user_version reads back as the current schema
      // version.
      EXPECT_EQ(db.query("PRAGMA user_version;", {}, rows::firstInt64OrZero), schema::kVersion);
    }
    // These snapshots are taken after the repository closed at the end of the block. They let the
    // following steps prove that the refused open wrote nothing.
    const std::string main = testing::readFile(path);
    const std::string wal = contentsOrAbsent(folder.file(libraryFileName("-wal")));

    // With the marker present, opening fails as an incompatible schema version, the error that
    // start-up answers by moving the file aside.
    EXPECT_EQ(expectError([&] { SQLiteImageRepositoryV3 again(path); }),
              Error::incompatibleSchemaVersion(schema::kVersion));
    EXPECT_EQ(testing::readFile(path), main);
    EXPECT_EQ(contentsOrAbsent(folder.file(libraryFileName("-wal"))), wal);

    // Moving aside relocates the library and its WAL under the suffix built from the arguments,
    // here .pre-v4-v4-100, and deletes the marker.
    SQLiteImageRepositoryV3::moveAsidePreV4Database(path, 4, "100");
    EXPECT_FALSE(fs::exists(folder.file(libraryFileName("-damaged"))));
    EXPECT_EQ(testing::readFile(folder.file(libraryFileName(".pre-v4-v4-100"))), main);
    EXPECT_EQ(contentsOrAbsent(folder.file(libraryFileName(".pre-v4-v4-100-wal"))), wal);

    // A library opened at the same path afterwards starts empty.
    SQLiteImageRepositoryV3 fresh(path);
    auto& db = lorvex::testing::connectionOf(fresh);
    auto guard = db.lock();
    EXPECT_EQ(db.query("SELECT count(*) FROM indexing_jobs", {}, rows::firstInt64OrZero), 0);
  }
}

// Each failure below comes from SQLite but none is damage, so the marker must stay absent and the
// file must still open.
TEST_F(DamagedLibraryTest, ErrorsThatAreNotDamageLeaveNoMark) {
  writeLibrary(file);
  SQLiteImageRepositoryV3 repository(file);
  auto& db = lorvex::testing::connectionOf(repository);
  const struct {
    const char* name;
    std::function<void()> fail;
  } cases[] = {
      {"a constraint",
       [&] {
         auto guard = db.lock();
         // The explicit id 1 is meant to collide with a row that writeLibrary already created.
         db.execute(
             "INSERT INTO indexing_jobs (id, root_paths, status, created_at, updated_at) VALUES (1, '', "
             "'running', 0, 0)");
       }},
      {"an unknown table",
       [&] {
         auto guard = db.lock();
         db.query("SELECT * FROM no_such_table", {}, rows::exists);
       }},
      {"a failing script", [&] { db.executeScript("PRAGMA nonsense = ; SELECT;"); }},
      {"a disk that fails to read",
       [&] {
         // Reads start failing only after other has opened, so the open succeeds and the error
         // comes from the query. A failed read is not damage.
         testing::FaultyVFS vfs;
         SQLiteImageRepositoryV3 other(file);
         auto& otherDB = lorvex::testing::connectionOf(other);
         vfs.failReads(true);
         auto guard = otherDB.lock();
         otherDB.query("SELECT sum(length(root_paths)) FROM indexing_jobs", {}, rows::firstInt64OrZero);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(c.fail);
    EXPECT_FALSE(fs::exists(marker));
  }
  // After every failure the library still opens, because no marker was left.
  EXPECT_NO_THROW(SQLiteImageRepositoryV3{file});
}

TEST_F(DamagedLibraryTest, DamageFoundWhileOpeningIsReportedAtOnceWithoutAMark) {
  // Start-up moves such a file aside right away; a mark would outlive the move.
  writeLibrary(file);
  std::string bytes = testing::readFile(file);
  // This overwrites from offset 100, just past SQLite's 100-byte file header, to the end of the
  // first 4096 bytes, so the schema read at open fails.
  for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  testing::writeFile(file, bytes);
  // Only the kind is compared here.
  EXPECT_EQ(expectError([&] { SQLiteImageRepositoryV3 repository(file); }).kind(),
            Error::Kind::incompatibleSchemaVersion);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(DamagedLibraryTest, AMarkLeftAloneByAnInterruptedMoveCostsOnlyAnEmptyMove) {
  // A marker with no library beside it is enough on its own to refuse the open.
  testing::writeFile(marker, "database disk image is malformed\n");
  EXPECT_EQ(expectError([&] { SQLiteImageRepositoryV3 repository(file); }),
            Error::incompatibleSchemaVersion(schema::kVersion));
  SQLiteImageRepositoryV3::moveAsidePreV4Database(file, 4, "7");
  // With no library to move, the call only deletes the marker, which leaves the folder empty.
  EXPECT_TRUE(testing::folderListing(directory.path()).empty());
  EXPECT_NO_THROW(SQLiteImageRepositoryV3{file});
}

TEST_F(DamagedLibraryTest, AMarkThatCannotBeRemovedFailsTheMoveInsteadOfMarkingTheNewLibrary) {
  writeLibrary(file);
  // A non-empty directory at the marker's path makes the marker's removal fail.
  fs::create_directory(marker);
  testing::writeFile(marker / "inside", "x");
  EXPECT_THROW(SQLiteImageRepositoryV3::moveAsidePreV4Database(file, 4, "7"), fs::filesystem_error);
  // The library had already been moved when the marker's removal failed. The error ends the move
  // rather than letting a new library open beside the marker.
  EXPECT_TRUE(fs::exists(directory.file(libraryFileName(".pre-v4-v4-7"))));
}

}  // namespace
}  // namespace lorvex
