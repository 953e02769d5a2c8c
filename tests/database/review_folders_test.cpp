// Folder image counts and the per-folder file-system event checkpoints.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "database/internal/sql_paths.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/database_inspection.h"
#include "database/support/library_rows.h"
#include "database/support/recording_options.h"
#include "database/support/repository_connection.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::insertMediaFile;

// The clock starts at 1,800,000,000, and that value appears as updated_at in saved checkpoints.
// The statements list records the SQL the repository runs.
class ReviewFoldersTest : public ::testing::Test {
 protected:
  void addFile(const std::string& path, bool missing = false, bool deleteCandidate = false) {
    insertMediaFile(repository, {.path = path, .missing = missing});
    // A ReviewState is {favorite, deleteCandidate, notes}, so this marks the file as a delete
    // candidate only.
    if (deleteCandidate) repository.updateReviewState(path, {false, true, std::nullopt});
  }

  // The counts as the plain substring predicate gives them, for comparison with the range form.
  RegisteredFolderImageCounts substringCounts(const std::string& folder) {
    auto guard = lorvex::testing::connectionOf(repository).lock();
    return lorvex::testing::connectionOf(repository)
        .query(
            "SELECT SUM(CASE WHEN media_files.missing = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN "
            "media_files.missing "
            "= 1 "
            "AND COALESCE(review_states.delete_candidate, 0) = 0 THEN 1 ELSE 0 END) FROM media_files LEFT "
            "JOIN "
            "review_states ON review_states.media_file_id = media_files.id WHERE " +
                sql::pathPrefixPredicate("media_files.absolute_path", 1),
            sql::pathPrefixBindings({folder}), [&](SQLiteRows& rows) {
              // An aggregate without GROUP BY always yields exactly one row, so the result of next
              // is not checked.
              rows.next();
              return RegisteredFolderImageCounts{folder, rows.int64(0), rows.int64(1)};
            });
  }

  // typeof shows the storage class, which lets tests assert that event ids are stored as text. The
  // five columns are joined by '|', with NULL spelled out.
  std::string checkpointRow(const std::string& root) {
    auto guard = lorvex::testing::connectionOf(repository).lock();
    return lorvex::testing::connectionOf(repository)
        .query(
            "SELECT last_event_id, typeof(last_event_id), last_fallback_reason, last_fallback_at, updated_at "
            "FROM "
            "registered_folder_fsevent_states WHERE root_path = ?",
            {root}, [](SQLiteRows& rows) {
              if (!rows.next()) return std::string("<no row>");
              std::string row;
              for (int column = 0; column < 5; ++column) {
                row +=
                    (column > 0 ? "|" : "") + (rows.isNull(column) ? std::string("NULL") : rows.text(column));
              }
              return row;
            });
  }

  // valueSQL is spliced into the SQL unquoted, so a test can store NULL, empty text or malformed
  // text as the event id. The time is set to 0.
  void storeRawCheckpoint(const std::string& root, const std::string& valueSQL) {
    lorvex::testing::connectionOf(repository)
        .executeScript(
            "INSERT OR REPLACE INTO registered_folder_fsevent_states (root_path, last_event_id, updated_at) "
            "VALUES ('" +
            root + "', " + valueSQL + ", 0);");
  }

  testing::TemporaryFolder directory;
  platform::ManualClock clock{1'800'000'000.0};
  std::vector<std::string> statements;
  SQLiteImageRepositoryV3 repository{directory.file(kLibraryDatabaseFileName),
                                     testing::recordingOptions(clock, statements)};
};

TEST_F(ReviewFoldersTest, CountsLiveAndMissingFilesAtOrUnderEachFolder) {
  addFile("/a/b/live.png");
  addFile("/a/b/deep/live.png");
  addFile("/a/b/missing.png", true);
  addFile("/a/b/missing-candidate.png", true, true);
  addFile("/a/b/live-candidate.png", false, true);
  addFile("/a/bc/x.png");       // a sibling folder whose name begins with "b"
  addFile("/a/b-x.png", true);  // '-' sorts before '/'
  addFile("/a/b.png");          // '.' sorts before '/'
  addFile("/a/b0/x.png");       // '0' is the byte after '/'
  addFile("/a/b");              // a file named exactly like the folder counts as at it
  addFile("/z/\xC3\xA9.png");   // bytes above ASCII

  // "/a/b/" standardizes to "/a/b" and is dropped as a repeat, "/a/./bc" answers as "/a/bc", and
  // "" is left out, so seven inputs give five results in first-seen order. For "/a/b", the 4 live
  // files are live.png, deep/live.png, live-candidate.png and the file "/a/b" itself. Its 1
  // missing file is missing.png; the missing candidate is not counted. "/a" adds bc/x.png, b.png
  // and b0/x.png to the live count and b-x.png to the missing count, giving 7 and 2.
  const auto counts = repository.folderImageCounts({"/a/b", "/a/b/", "/a/./bc", "", "/nothing", "/a", "/"});
  const std::vector<RegisteredFolderImageCounts> expected = {
      {"/a/b", 4, 1}, {"/a/bc", 1, 0}, {"/nothing", 0, 0}, {"/a", 7, 2}, {"/", 8, 2},
  };
  EXPECT_EQ(counts, expected);
  EXPECT_TRUE(repository.folderImageCounts({}).empty());
  // A list holding only the empty path gives no result, just like an empty list.
  EXPECT_TRUE(repository.folderImageCounts({""}).empty());

  // The range that an index can walk agrees with the plain predicate on every folder.
  for (const std::string folder :
       {"/", "/a", "/a/b", "/a/bc", "/a/b0", "/a/b-x.png", "/a/b/deep", "/z", "/z/\xC3\xA9.png", "/y"}) {
    // The folders include file paths, a non-ASCII name and an absent folder, which test the edges
    // of the range bounds.
    EXPECT_EQ(repository.folderImageCounts({folder}).at(0), substringCounts(folder)) << folder;
  }
}

TEST_F(ReviewFoldersTest, FolderCountsSeekTheIndexInsteadOfScanningTheLibrary) {
  // After clearing, the single recorded statement is the count query, which is then explained with
  // the two bounds of /a/b's range.
  statements.clear();
  repository.folderImageCounts({"/a/b"});
  ASSERT_EQ(statements.size(), 1u);
  auto guard = lorvex::testing::connectionOf(repository).lock();
  const std::string plan = lorvex::testing::connectionOf(repository)
                               .query("EXPLAIN QUERY PLAN " + statements.front(),
                                      sql::pathRangeBindings("/a/b"), [](SQLiteRows& rows) {
                                        std::string text;
                                        while (rows.next()) text += rows.text(3) + "\n";
                                        return text;
                                      });
  EXPECT_EQ(plan.find("SCAN media_files"), std::string::npos) << plan;
  EXPECT_NE(plan.find("INDEX"), std::string::npos) << plan;
  // The files under the folder are read from the index alone; a record's row only for a missing one.
  EXPECT_NE(plan.find("COVERING INDEX idx_media_files_path_browse (absolute_path>? AND absolute_path<?)"),
            std::string::npos)
      << plan;
}

// The ids reach past 9,223,372,036,854,775,807, the largest signed 64-bit integer. A SQLite
// INTEGER cannot hold those larger values, while decimal text holds the full unsigned range.
TEST_F(ReviewFoldersTest, EventCheckpointsRoundTripAsDecimalText) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const std::uint64_t id :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9'223'372'036'854'775'807ULL},
        std::uint64_t{9'223'372'036'854'775'808ULL}, kMax}) {
    // The three spellings standardize to two roots. The later lookup answers with its roots in the
    // order it was asked, and the table ends up with 2 rows, not 3.
    repository.saveLastFSEventID({"/roots/one/", "/roots/./two", "/roots/one"}, id);
    const auto checkpoint = repository.lastFSEventID({"/roots/two", "/roots/one"});
    ASSERT_TRUE(checkpoint.has_value()) << id;
    EXPECT_EQ(checkpoint->rootPaths, (std::vector<std::string>{"/roots/two", "/roots/one"}));
    EXPECT_EQ(checkpoint->lastEventID, id);
    EXPECT_EQ(checkpointRow("/roots/one"), std::to_string(id) + "|text|NULL|NULL|1800000000.0");
  }
  EXPECT_EQ(testing::scalar(lorvex::testing::connectionOf(repository),
                            "SELECT count(*) FROM registered_folder_fsevent_states"),
            2);
}

// The checkpoints are 120 and 95, so replay starts at 95. An unsaved root, an empty list or an
// empty path means there is no usable checkpoint.
TEST_F(ReviewFoldersTest, TheOldestCheckpointOfAllRootsIsWhereReplayStarts) {
  repository.saveLastFSEventID({"/r/a"}, 120);
  repository.saveLastFSEventID({"/r/b"}, 95);
  EXPECT_EQ(repository.lastFSEventID({"/r/a", "/r/b"}),
            (RegisteredFolderEventCheckpoint{{"/r/a", "/r/b"}, 95}));
  EXPECT_EQ(repository.lastFSEventID({"/r/a", "/r/b", "/r/never"}), std::nullopt);
  EXPECT_EQ(repository.lastFSEventID({}), std::nullopt);
  EXPECT_EQ(repository.lastFSEventID({""}), std::nullopt);

  // A save clears a recorded fallback and moves the time.
  lorvex::testing::connectionOf(repository)
      .executeScript(
          "UPDATE registered_folder_fsevent_states SET last_fallback_reason = 'overflow', last_fallback_at = "
          "5;");
  clock.advance(3);
  // The save rewrites only /r/a, to 7 at the clock's new time. /r/b keeps its fallback and its old
  // time.
  repository.saveLastFSEventID({"/r/a"}, 7);
  EXPECT_EQ(checkpointRow("/r/a"), "7|text|NULL|NULL|1800000003.0");
  EXPECT_EQ(checkpointRow("/r/b"), "95|text|overflow|5.0|1800000000.0");

  // Unreadable stored values make the whole checkpoint unusable.
  for (const std::string stored : {"NULL", "''", "'-1'", "'abc'", "' 5'", "'18446744073709551616'"}) {
    storeRawCheckpoint("/r/b", stored);
    EXPECT_EQ(repository.lastFSEventID({"/r/a", "/r/b"}), std::nullopt) << stored;
  }
  // "+3" decodes to 3, which is below /r/a's 7, so it becomes the checkpoint.
  storeRawCheckpoint("/r/b", "'+3'");
  EXPECT_EQ(repository.lastFSEventID({"/r/a", "/r/b"}),
            (RegisteredFolderEventCheckpoint{{"/r/a", "/r/b"}, 3}));
}

// The decoder accepts ASCII digits with leading zeros and at most one leading '+'. It rejects any
// sign other than a single '+' before a digit, spaces, exponents, hex, fractions, non-ASCII
// digits, an embedded NUL byte (the three bytes '1', NUL, '2') and values above
// 18446744073709551615.
TEST_F(ReviewFoldersTest, StoredEventIDsDecodeOnlyFromUnsignedDecimalText) {
  const struct {
    std::optional<std::string> stored;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", 0},
      {"007", 7},
      {"+42", 42},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"12.0", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
      {std::string("1\0"
                   "2",
                   3),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SQLiteImageRepositoryV3::decodeStoredEventID(c.stored), c.expected)
        << ::testing::PrintToString(c.stored);
  }
}

// The temporary trigger refuses only the update of /r/b, yet /r/a also keeps 10 afterwards. A save
// across several roots therefore lands for all of them or for none.
TEST_F(ReviewFoldersTest, AFailedSaveKeepsEveryRootsCheckpoint) {
  repository.saveLastFSEventID({"/r/a", "/r/b"}, 10);
  lorvex::testing::connectionOf(repository)
      .executeScript(
          "CREATE TEMP TRIGGER fail_b BEFORE UPDATE ON registered_folder_fsevent_states WHEN OLD.root_path = "
          "'/r/b' "
          "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  EXPECT_THROW(repository.saveLastFSEventID({"/r/a", "/r/b"}, 20), SQLiteImageRepositoryV3Error);
  EXPECT_EQ(repository.lastFSEventID({"/r/a"})->lastEventID, 10u);
  EXPECT_EQ(repository.lastFSEventID({"/r/b"})->lastEventID, 10u);
}

}  // namespace
}  // namespace lorvex
