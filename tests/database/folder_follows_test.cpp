// A registered folder followed to its new place, as the library moves its records: each row lays
// out records (and what names places: waiting marks, an event position, a root, a running job),
// follows one folder and reads every path and life back. Also the note of the folder list's new
// record, kept until forgotten, and what a folder known by its place alone is compared with.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "database/internal/row_mappers.h"
#include "database/sqlite_image_repository.h"
#include "database/support/library_rows.h"
#include "database/support/repository_connection.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::insertMediaFile;

// Each fixture owns its own temporary folder and a fresh library file inside it, so every row and
// every test starts from an empty library.
struct Fixture {
  testing::TemporaryFolder folder;
  // The library is built from folder.file(...), so it must stay declared after folder: members are
  // constructed in declaration order, and swapping the two would read a folder not yet
  // constructed.
  SQLiteImageRepositoryV3 library{folder.file("LorvexV3.sqlite")};

  // Runs one statement with its bindings under the connection's lock, the same lock the library's
  // own calls take. The default empty bindings suit statements without placeholders.
  void execute(const std::string& sql, const SQLiteV3Bindings& bindings = {}) {
    auto& connection = testing::connectionOf(library);
    connection.withLock([&] { connection.execute(sql, bindings); });
  }
  // Every record's path and life (" F" after it for a favourite), by path.
  std::map<std::string, std::string> lives() {
    auto& connection = testing::connectionOf(library);
    return connection.withLock([&] {
      // The LEFT JOIN keeps records that never got a review state, and COALESCE counts their
      // missing favourite as 0. So a record with life 'missing' and favourite 1 reads "missing F",
      // and one with no state reads just "missing".
      return connection.query(
          "SELECT absolute_path, life || CASE WHEN COALESCE(favorite, 0) <> 0 THEN ' F' ELSE '' END FROM "
          "media_files LEFT JOIN review_states ON media_file_id = media_files.id",
          {}, [](SQLiteRows& rows) {
            // A map sorted by path, so the comparison with a Lives literal does not depend on the
            // order the rows come back in.
            std::map<std::string, std::string> found;
            while (rows.next()) found[rows.text(0)] = rows.text(1);
            return found;
          });
    });
  }
  std::vector<std::string> column(const std::string& sql) {
    auto& connection = testing::connectionOf(library);
    // Reads the first column of every row as text, for the single-column checks below.
    return connection.withLock([&] { return connection.query(sql, {}, rows::textColumn); });
  }
};

using Lives = std::map<std::string, std::string>;

TEST(FolderFollows, TheRecordsOfAFolderMoveToTheSamePlacesUnderItsNewPath) {
  // One case of the follow: the records before, the folder's old and new path, the records
  // expected after, and what the library is told about the new place.
  const struct Row {
    const char* name;
    Lives before;  // path and life of each record
    const char* from;
    const char* to;
    Lives after;
    // A content hash by path. A record not named here is inserted with no content hash, so it
    // matches no other record by bytes.
    std::map<std::string, std::string> contents = {};  // by path; the rest have none
    // Paths given a favourite before the follow. The " F" in the expected lives shows that the
    // favourite stayed with the record wherever it ended.
    std::vector<std::string> favourites = {};
    // Old paths passed to followFolder whose file at the new place holds other bytes. In the
    // fourth row, /p/b.png moves to /q/b.png but ends "missing" there.
    std::vector<std::string> otherBytes = {};
    // Passed to followFolder as whether the new place was found. In the one false row, live and
    // away records end "away" at the new place, and a missing one stays "missing".
    bool found = true;
  } rows[] = {
      {"moved, an away one live again, a gone one gone still, a neighbour left",
       {{"/p/a.png", "live"}, {"/p/s/b.png", "away"}, {"/p/c.png", "missing"}, {"/pa/d.png", "live"}},
       "/p",
       "/q",
       {{"/q/a.png", "live"}, {"/q/s/b.png", "live"}, {"/q/c.png", "missing"}, {"/pa/d.png", "live"}}},
      {"a record of other bytes already at the new place keeps it; the one that would come stays, gone",
       {{"/p/a.png", "live"}, {"/p/b.png", "away"}, {"/q/a.png", "live"}},
       "/p",
       "/q",
       {{"/p/a.png", "missing F"}, {"/q/b.png", "live"}, {"/q/a.png", "live"}},
       {{"/p/a.png", "x"}, {"/q/a.png", "y"}},
       {"/p/a.png"}},
      {"one of the same bytes without marks gives way, gone at the comer's old place",
       {{"/p/a.png", "live"}, {"/q/a.png", "live"}},
       "/p",
       "/q",
       {{"/p/a.png", "missing"}, {"/q/a.png", "live F"}},
       {{"/p/a.png", "x"}, {"/q/a.png", "x"}},
       {"/p/a.png"}},
      {"records whose new places hold other bytes stand for them there, gone",
       {{"/p/a.png", "live"}, {"/p/b.png", "away"}},
       "/p",
       "/q",
       {{"/q/a.png", "live"}, {"/q/b.png", "missing F"}},
       {},
       {"/p/b.png"},
       {"/p/b.png"}},
      {"a folder making way: its records away there",
       {{"/p/a.png", "live"}, {"/p/b.png", "away"}, {"/p/c.png", "missing"}},
       "/p",
       "/z/p",
       {{"/z/p/a.png", "away"}, {"/z/p/b.png", "away"}, {"/z/p/c.png", "missing"}},
       {},
       {},
       {},
       false},
      {"into a folder of its own old place",
       {{"/p/a.png", "live"}, {"/p/sub/b.png", "live"}},
       "/p",
       "/p/sub",
       {{"/p/sub/a.png", "live"}, {"/p/sub/sub/b.png", "live"}}},
      {"out of a folder of its new place, onto a record there",
       {{"/p/sub/a.png", "live"}, {"/p/a.png", "live"}},
       "/p/sub",
       "/p",
       {{"/p/sub/a.png", "missing"}, {"/p/a.png", "live"}}},
      {"nothing recorded there", {{"/x/a.png", "live"}}, "/p", "/q", {{"/x/a.png", "live"}}},
  };
  // A fresh fixture per row, so no row sees another row's records or notes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    for (const auto& [path, life] : row.before) {
      const auto content = row.contents.find(path);
      insertMediaFile(f.library, {.path = path,
                                  .contentSHA256 = content == row.contents.end()
                                                       ? std::nullopt
                                                       : std::optional<std::string>(content->second)});
      // insertMediaFile takes no life, so each record's life is written directly after it is
      // inserted.
      f.execute("UPDATE media_files SET life = ? WHERE absolute_path = ?", {life, path});
    }
    for (const std::string& path : row.favourites)
      f.library.updateReviewState(path, ReviewState{true, false, std::nullopt});
    // Each image its lasting id, as a library writes it.
    f.execute("UPDATE media_files SET image_id = id");
    // followFolder returns one relocation for each record it moved. The {7} comes back unchanged
    // in the note checked at the end of the row. The image_id copy just above gives every record
    // an id that these relocations can name.
    const std::vector<RecordRelocation> moved =
        f.library.followFolder({row.from, row.to, {7}, row.found, row.otherBytes});
    // A record whose path only shares a prefix, such as /pa/d.png beside /p in the first row,
    // stays where it was.
    EXPECT_EQ(f.lives(), row.after);
    // Each relocation must name an expected path, and exactly one row must hold that image id, at
    // that path.
    for (const RecordRelocation& relocation : moved) {
      EXPECT_TRUE(row.after.contains(relocation.toPath)) << relocation.toPath;
      EXPECT_EQ(f.column("SELECT absolute_path FROM media_files WHERE image_id = " +
                         std::to_string(relocation.imageID)),
                std::vector<std::string>{relocation.toPath});
    }
    // Exactly one note is kept per follow, holding the follow's paths and {7}. This holds even in
    // the last row, where nothing was recorded under the old path.
    EXPECT_EQ(f.library.unsavedFolderFollows(), (std::vector<FolderFollow>{{row.from, row.to, {7}}}));
  }
}

// What names a place of the folder goes with it: marks waiting for their bytes, the event position,
// the root its records name, and a job that was interrupted and resumes there. The marks themselves
// stay with their records.
TEST(FolderFollows, WhatNamesThePlacesOfTheFolderGoesWithIt) {
  Fixture f;
  const std::string a = "/p/a.png";
  // A job over two roots. Only /p is rewritten later, and the job keeps its roots in their order.
  const std::int64_t job = f.library.startIndexingJob({"/p", "/other"}).id;
  f.library.enqueueIndexingQueueItems(job, {a, 100, 1'700'000'000.0});
  ImageRecord record;
  record.file = {a, 100, 1'700'000'000.0};
  f.library.upsertRecord(record, job);
  f.library.updateReviewState(a, ReviewState{true, true, "kept"});
  f.library.saveLastFSEventID({"/p"}, 42);
  // A waiting mark has no media record, only its last path, so it is written directly. Its path
  // lies under /p.
  f.execute(
      "INSERT INTO waiting_marks (last_path, life, modification_time, favorite, first_seen_at) "
      "VALUES ('/p/gone.png', 'missing', 1, 1, 1)");

  // Found and other bytes are left to their defaults here.
  f.library.followFolder({"/p", "/q", {1}});

  EXPECT_EQ(f.library.imageRecord("/q/a.png")->reviewState, (ReviewState{true, true, "kept"}));
  // The waiting mark's path is rewritten with the folder, from /p/gone.png to /q/gone.png.
  EXPECT_EQ(f.column("SELECT last_path FROM waiting_marks"), std::vector<std::string>{"/q/gone.png"});
  EXPECT_EQ(f.library.lastFSEventID({"/q"}), (RegisteredFolderEventCheckpoint{{"/q"}, 42}));
  // The checkpoint is keyed by folder, so after the follow only the /q key answers.
  EXPECT_FALSE(f.library.lastFSEventID({"/p"}));
  // Only the followed root changes; /other keeps its row.
  EXPECT_EQ(f.column("SELECT path FROM library_roots ORDER BY path"),
            (std::vector<std::string>{"/other", "/q"}));
  EXPECT_EQ(f.library.indexingJob(job).rootPaths, (std::vector<std::string>{"/q", "/other"}));
  // The queued item's path follows its folder, like the record itself.
  EXPECT_EQ(f.column("SELECT path FROM indexing_queue_items"), std::vector<std::string>{"/q/a.png"});
}

TEST(FolderFollows, NotesAreKeptUntilForgottenAndTheFolderIsComparedWithItsMarkedFilesFirst) {
  Fixture f;
  f.library.followFolder({"/p", "/q", {1}});
  f.library.followFolder({"/q", "/r", {2}});
  f.library.followFolder({"/p", "/s", {3}});  // the same folder's note again: the newer one
  // The replaced /p note now comes after the /q note, not in its old first place.
  EXPECT_EQ(f.library.unsavedFolderFollows(),
            (std::vector<FolderFollow>{{"/q", "/r", {2}}, {"/p", "/s", {3}}}));
  // Forgetting by the old path removes only that note, leaving /p's.
  f.library.forgetFolderFollow("/q");
  EXPECT_EQ(f.library.unsavedFolderFollows(), (std::vector<FolderFollow>{{"/p", "/s", {3}}}));

  for (const char* name : {"a", "b", "c", "d"})
    insertMediaFile(f.library, {.path = std::string("/f/") + name});
  f.library.updateReviewState("/f/c", ReviewState{true, false, std::nullopt});
  f.execute("UPDATE media_files SET life = 'missing' WHERE absolute_path = '/f/a'");
  f.execute("UPDATE media_files SET life = 'away' WHERE absolute_path = '/f/d'");
  std::vector<std::string> compared;
  // With a limit of 2, the marked /f/c comes first and /f/b fills the second place. Neither
  // missing /f/a nor away /f/d is returned.
  for (const RecordedFile& file : f.library.recordedFilesUnder("/f", 2)) compared.push_back(file.path);
  EXPECT_EQ(compared, (std::vector<std::string>{"/f/c", "/f/b"}));

  // Live records turn away, the missing one stays missing, and the favourite stays on /f/c.
  f.library.markFolderAway("/f");
  EXPECT_EQ(f.lives(), (Lives{{"/f/a", "missing"}, {"/f/b", "away"}, {"/f/c", "away F"}, {"/f/d", "away"}}));
  // Every away record turns live again, including /f/d, which was away before the folder was
  // marked away. The missing one stays missing.
  f.library.markFolderFound("/f");
  EXPECT_EQ(f.lives(), (Lives{{"/f/a", "missing"}, {"/f/b", "live"}, {"/f/c", "live F"}, {"/f/d", "live"}}));
}

}  // namespace
}  // namespace lorvex
