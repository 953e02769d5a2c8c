#include "database/internal/schema_upgrades.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/internal/concept_index.h"
#include "database/internal/image_ids.h"
#include "database/internal/mark_handovers.h"
#include "database/internal/record_life.h"
#include "database/internal/row_mappers.h"
#include "database/internal/schema.h"
#include "database/internal/thumbnail_jobs.h"
#include "platform/file_attributes.h"

namespace lorvex::schema {
namespace {

bool hasTable(SQLiteConnection& connection, std::string_view name) {
  return connection.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                          {std::string(name)}, rows::exists);
}

bool hasIndex(SQLiteConnection& connection, std::string_view name) {
  return connection.query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?",
                          {std::string(name)}, rows::exists);
}

// Removes a record and what it adds to the library's counts (its tags, models and concepts).
void removeRecord(SQLiteConnection& connection, std::int64_t mediaFileID) {
  const bool counted = connection.query("SELECT life <> " + std::string(record_life::kHandedOn) +
                                            " FROM media_files WHERE id = ?",
                                        {mediaFileID}, rows::firstInt64OrZero) != 0;
  if (counted) moveCounts(connection, mediaFileID, -1);
  const std::vector<std::int64_t> concepts = connection.query(
      "SELECT concept_id FROM concept_image_index WHERE media_file_id = ?", {mediaFileID}, rows::int64Column);
  connection.execute("DELETE FROM media_tag_index WHERE media_file_id = ?", {mediaFileID});
  connection.execute("DELETE FROM image_concept_assignments WHERE media_file_id = ?", {mediaFileID});
  updateConceptIndexForMediaFile(connection, mediaFileID, concepts, connection.now());
  connection.execute("DELETE FROM media_text_fts WHERE rowid = ?", {mediaFileID});
  connection.execute("DELETE FROM media_files WHERE id = ?", {mediaFileID});
}

// A library of an earlier version told a record's life by the tables it was listed in (moved to
// the Trash, being moved there, taken over), and a record whose path a new image took kept a path
// no file can have ("/lib//7/a.png"). Each record gets its life, and the marks of each such record
// wait for their bytes under the path it had, with everything that told them; the record itself
// goes. Every statement reads the table once or walks a small one, so 100,000 images convert in
// well under a second.
void recordLives(SQLiteConnection& connection) {
  if (!hasColumn(connection, "review_states", "marked_at")) {
    connection.execute("ALTER TABLE review_states ADD COLUMN marked_at REAL");
    // When the marks were given is not known apart from the last write of the row.
    connection.execute(
        "UPDATE review_states SET marked_at = updated_at WHERE favorite <> 0 OR "
        "delete_candidate <> 0 OR notes IS NOT NULL");
  }
  if (hasColumn(connection, "media_files", "life")) return;
  connection.execute("ALTER TABLE media_files ADD COLUMN life TEXT NOT NULL DEFAULT " +
                     std::string(record_life::kLive));
  connection.execute("UPDATE media_files SET life = " + std::string(record_life::kMissing) +
                     " WHERE missing <> 0");
  if (hasTable(connection, "relocated_media_files")) {
    // An earlier version still knew the records whose marks a file took over only while they
    // stayed unseen since, and counted them among the library's images: they leave the counts.
    const auto ids = connection.query(
        "SELECT relocated_media_files.media_file_id FROM relocated_media_files JOIN media_files ON "
        "media_files.id = relocated_media_files.media_file_id WHERE media_files.missing <> 0 AND "
        "relocated_media_files.last_seen_indexing_job_id IS media_files.last_seen_indexing_job_id",
        {}, rows::int64Column);
    for (const std::int64_t id : ids) {
      connection.execute(
          "UPDATE media_files SET life = " + std::string(record_life::kHandedOn) + " WHERE id = ?", {id});
      moveCounts(connection, id, -1);
    }
    connection.execute("DELETE FROM relocated_media_files");
  }
  const std::pair<const char*, std::string_view> memberships[] = {
      {"taken_over_media_files", record_life::kHandedOn}, {"trashed_media_files", record_life::kTrashed}};
  for (const auto& [table, life] : memberships) {
    if (!hasTable(connection, table)) continue;
    connection.execute("UPDATE media_files SET life = " + std::string(life) +
                       ", missing = 1 WHERE id IN (SELECT media_file_id FROM " + table + ")");
    connection.execute(std::string("DROP TABLE ") + table);
  }
  connection.execute("UPDATE media_files SET life = " + std::string(record_life::kTrashing) +
                     ", missing = 0 WHERE id IN (SELECT media_file_id FROM trash_moves_under_way)");
  const auto steppedAside =
      connection.query("SELECT id, absolute_path FROM media_files WHERE instr(absolute_path, '//') > 0", {},
                       [](SQLiteRows& rows) {
                         std::vector<std::pair<std::int64_t, std::string>> found;
                         while (rows.next()) found.emplace_back(rows.int64(0), rows.text(1));
                         return found;
                       });
  for (const auto& [id, path] : steppedAside) {
    putMarksToWait(connection, id, pathBeforeSteppingAside(path));
    removeRecord(connection, id);
  }
}

// Every form an earlier version wrote under the number 4, to the first numbered one.
void upgradeTo5(SQLiteConnection& connection) {
  const bool marksWithoutContents = !hasTable(connection, "delete_candidate_contents");
  const bool thumbnailsNamedWithoutContent = !hasIndex(connection, "idx_image_properties_thumbnail_key");
  connection.executeScript(tablesScript());
  recordLives(connection);
  // Filled in as the next scan sees each file.
  addColumnIfMissing(connection, "media_files", "file_system_id", "INTEGER");
  // An earlier version noted a move to the Trash with its start alone; its notes keep NULL in the
  // identity, and are settled by the Trash's dates as before.
  addColumnIfMissing(connection, "trash_moves_under_way", "file_identity", "TEXT");
  // The file's change time a later one kept told nothing: a change of the file's mode changes it as
  // a rename does.
  dropColumnIfPresent(connection, "trash_moves_under_way", "change_time");
  // A library written before thumbnails were named by their image's content too can hold images
  // that name one thumbnail file: two files of one size and time that swapped names, one of them
  // showing the other's picture. Those images lose the key and are queued to render their own;
  // every other thumbnail is its image's and stays.
  if (thumbnailsNamedWithoutContent) {
    connection.execute(
        "UPDATE image_properties SET thumbnail_key = NULL WHERE thumbnail_key IN (SELECT thumbnail_key FROM "
        "image_properties WHERE thumbnail_key IS NOT NULL GROUP BY thumbnail_key HAVING COUNT(*) > 1)");
    if (connection.changes() > 0)
      ThumbnailJobs(connection).enqueueMissingThumbnailJobs(ThumbnailJobPriority::background);
  }
  // The delete-candidate marks of a library written before their contents were kept were given
  // on the content the library holds for them now, as far as anyone can tell.
  if (marksWithoutContents) {
    connection.execute(
        "INSERT OR IGNORE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT "
        "media_files.id, media_files.content_sha256 FROM review_states JOIN media_files ON media_files.id = "
        "review_states.media_file_id WHERE review_states.delete_candidate <> 0");
  }
}

// An identity as the version before wrote it.
std::optional<std::string> earlierIdentityText(const std::optional<std::uint64_t>& identity) {
  if (!identity) return std::nullopt;
  return "2:" + std::to_string(*identity);
}

// What each record's file is, told by reading the file at its path once (no image is opened):
// the identity the version before wrote ("2:", which named the mount point as well) is computed in
// that version's form from what the file system says of the file at the path now, and compared.
// Equal, the file is the one that version saw there: it gets its identity of now, its birth and
// its file system, and the next scan takes it as it is. Other, it is another file, or one that
// version would not know again (its disk mounted elsewhere): its identity is unknown, and the
// next scan reads it again (two files of one size and time may have swapped names while the
// library changed versions: their bytes tell where each one's marks are). An identity of now
// that is still the file's tells its birth. An identity of now's form that named the mount's file
// system where the file lies on a btrfs subvolume not mounted by itself (the form before the
// subvolume was told) is the file's too when it names it so still, and takes the subvolume's:
// otherwise every image on such a subvolume would be read again. A record whose file the path does
// not hold keeps no birth: not known.
void learnFilesAtTheirPaths(SQLiteConnection& connection) {
  struct Row {
    std::int64_t id;
    std::string path;
    std::optional<std::string> identity;
  };
  const auto rows = connection.query(
      "SELECT id, absolute_path, file_identity FROM media_files WHERE born_at IS NULL AND "
      "(substr(file_identity, 1, 2) IN ('2:', '3:'))",
      {}, [](SQLiteRows& found) {
        std::vector<Row> read;
        while (found.next()) read.push_back({found.int64(0), found.text(1), found.optionalText(2)});
        return read;
      });
  for (const Row& row : rows) {
    const bool earlier = row.identity->starts_with("2:");
    const std::optional<platform::FileAttributes> attributes = platform::readFileAttributes(row.path);
    const bool regularFile = attributes && attributes->kind == platform::FileKind::regularFile;
    if (regularFile && attributes->birthNanoseconds) {
      const std::optional<std::uint64_t> now = platform::lastingIdentity(row.path, *attributes);
      const bool same =
          earlier
              ? earlierIdentityText(platform::earlierVersionIdentity(row.path, *attributes)) == row.identity
              : now && (fileIdentityText(now) == row.identity ||
                        fileIdentityText(platform::mountWideIdentity(row.path, *attributes)) == row.identity);
      if (same) {
        std::optional<std::int64_t> fileSystem;
        if (const auto id = platform::lastingFileSystemID(row.path, *attributes))
          fileSystem = static_cast<std::int64_t>(*id);
        connection.execute(
            "UPDATE media_files SET file_identity = ?, born_at = ?, file_system_id = COALESCE(?, "
            "file_system_id) WHERE id = ?",
            {fileIdentityText(now), static_cast<double>(*attributes->birthNanoseconds) / 1e9, fileSystem,
             row.id});
        continue;
      }
    }
    if (earlier)
      connection.execute("UPDATE media_files SET file_identity = NULL, projection_revision = 0 WHERE id = ?",
                         {row.id});
  }
}

// When each file appeared, and the identities of the version before told apart from stat alone;
// the waiting marks keep their file's birth and file system, and no longer the size nothing reads.
void upgradeTo6(SQLiteConnection& connection) {
  connection.executeScript(tablesScript());
  addColumnIfMissing(connection, "media_files", "born_at", "REAL");
  addColumnIfMissing(connection, "waiting_marks", "born_at", "REAL");
  addColumnIfMissing(connection, "waiting_marks", "file_system_id", "INTEGER");
  dropColumnIfPresent(connection, "waiting_marks", "file_size");
  learnFilesAtTheirPaths(connection);
}

// Images get their lasting ids (image_ids.h): each record the one its row id gives, which no other
// record has; the counter starts past them.
void upgradeTo7(SQLiteConnection& connection) {
  connection.execute("CREATE TABLE IF NOT EXISTS image_id_counter (last_issued INTEGER NOT NULL)");
  connection.execute(
      "CREATE TABLE IF NOT EXISTS image_forwards (image_id INTEGER PRIMARY KEY, to_image_id INTEGER NOT "
      "NULL)");
  addColumnIfMissing(connection, "media_files", "image_id", "INTEGER");
  // The marks that wait now stood for images no pick can name any more.
  addColumnIfMissing(connection, "waiting_marks", "image_id", "INTEGER");
  image_ids::assignMissing(connection);
}

// Forms 5 to 7 wrote `missing` by hand beside each record's life, and the two could disagree (an
// image away listed as present, one being moved to the Trash listed as gone). From form 8 on
// `missing` follows from the life alone: each record gets the one its life gives here, and the
// schema script's triggers keep it so. Also the table that notes a registered folder followed to
// its new place until the folder list names it there.
void upgradeTo8(SQLiteConnection& connection) {
  connection.execute(
      "CREATE TABLE IF NOT EXISTS folder_follows (id INTEGER PRIMARY KEY, from_path TEXT NOT NULL UNIQUE, "
      "to_path TEXT NOT NULL, bookmark_data BLOB NOT NULL, followed_at REAL NOT NULL)");
  const std::string missing = "(life IN " + std::string(kMissingLives) + ")";
  connection.execute("UPDATE media_files SET missing = " + missing + " WHERE missing IS NOT " + missing);
}

// Marks waiting for a file the Trash no longer holds wait for a scan of every folder, which meets
// the file if it was put back meanwhile; a record sent off its path by a file moving onto it keeps
// the name its file had.
void upgradeTo9GoneTrashItemsAndNames(SQLiteConnection& connection) {
  addColumnIfMissing(connection, "waiting_marks", "trash_item_gone_after_job", "INTEGER");
  addColumnIfMissing(connection, "media_files", "gone_file_name", "TEXT");
}

// Forwards one hop (image_ids.h): an earlier form chained them, one per move of an image's marks,
// and a chain grew with every move by copy of the same image.
void upgradeTo10OneHopForwards(SQLiteConnection& connection) {
  connection.execute(
      "CREATE TABLE IF NOT EXISTS image_forwards (image_id INTEGER PRIMARY KEY, to_image_id INTEGER NOT "
      "NULL)");
  image_ids::collapseForwards(connection);
  connection.execute("CREATE INDEX IF NOT EXISTS idx_image_forwards_target ON image_forwards(to_image_id)");
}

constexpr std::array kSteps{
    UpgradeStep{5, upgradeTo5},
    UpgradeStep{6, upgradeTo6},
    UpgradeStep{7, upgradeTo7},
    UpgradeStep{8, upgradeTo8},
    UpgradeStep{9, upgradeTo9GoneTrashItemsAndNames},
    UpgradeStep{10, upgradeTo10OneHopForwards},
};
static_assert(kSteps.back().version == kVersion, "the last step reaches the form this version writes");

}  // namespace

std::span<const UpgradeStep> upgradeSteps() {
  return kSteps;
}

void upgradeLibrary(SQLiteConnection& connection, std::int64_t fromVersion,
                    std::span<const UpgradeStep> steps) {
  for (const UpgradeStep& step : steps) {
    if (step.version <= fromVersion) continue;
    connection.performTransaction([&] {
      step.apply(connection);
      // PRAGMA takes no bound parameter; the number is ours.
      connection.execute("PRAGMA user_version = " + std::to_string(step.version));
    });
  }
}

bool hasColumn(SQLiteConnection& connection, std::string_view table, std::string_view column) {
  return connection.query("PRAGMA table_info(" + std::string(table) + ")", {}, rows::textSet(1))
      .contains(std::string(column));
}

void addColumnIfMissing(SQLiteConnection& connection, std::string_view table, std::string_view column,
                        std::string_view definition) {
  if (hasColumn(connection, table, column)) return;
  connection.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                     std::string(definition));
}

void dropColumnIfPresent(SQLiteConnection& connection, std::string_view table, std::string_view column) {
  if (!hasColumn(connection, table, column)) return;
  connection.execute("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column));
}

}  // namespace lorvex::schema
