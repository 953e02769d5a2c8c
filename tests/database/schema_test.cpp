/*
 * Checks the library database's file format against the layouts written out below: a freshly
 * opened repository must hold exactly these tables, columns, foreign keys, unique keys, indexes,
 * full-text tables, triggers and connection settings. kTables and kIndexes list every object in
 * creation order, and the inspection helpers' strings are compared to them whole, so an added,
 * dropped, renamed or reordered object fails the test. The remaining tests reopen the same file in
 * the fixture's temporary folder to show that opening again changes nothing and rebuilds dropped
 * objects, that triggers keep `missing` tied to `life`, that browse reads stay on covering
 * indexes, and that cascades and refusals hold. SchemaRowsTest seeds one image with a generation
 * record and its dependents before each of its tests.
 */
#include "database/internal/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database/internal/row_mappers.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/database_inspection.h"
#include "database/support/repository_connection.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::scalar;

// One table's expected layout, as the inspection helpers render it; an empty string means the
// table has no foreign key or unique key.
struct TableLayout {
  const char* name;
  // Semicolon-separated "name TYPE" entries in column order, marked "pk" for primary key parts,
  // "nn" for NOT NULL and "=value" for a default; the full-text tables give bare column names.
  const char* columns;
  // Semicolon-separated "column->table.column ON DELETE action" entries, e.g.
  // "root_id->library_roots.id ON DELETE SET NULL".
  const char* foreignKeys;
  // The columns of the table's unique key, comma-separated in key order, e.g. "job_id, path" for
  // indexing_queue_items.
  const char* unique;
};

// The file format: every table (the full-text tables last), in creation order.
const std::vector<TableLayout> kTables = {
    {"library_roots", "id INTEGER pk; path TEXT nn; created_at REAL nn; updated_at REAL nn", "", "path"},
    {"media_files",
     "id INTEGER pk; root_id INTEGER; relative_path TEXT; absolute_path TEXT nn; file_identity TEXT; "
     "file_size INTEGER nn; modification_time REAL nn; content_sha256 TEXT; projection_revision INTEGER nn "
     "=0; basename_normalized TEXT nn; missing INTEGER nn =0; first_seen_at REAL nn; last_seen_at REAL nn; "
     "indexed_at REAL nn; last_seen_indexing_job_id INTEGER; life TEXT nn ='live'; file_system_id INTEGER; "
     "born_at REAL; image_id INTEGER; gone_file_name TEXT",
     "root_id->library_roots.id ON DELETE SET NULL", "absolute_path"},
    {"image_properties",
     "media_file_id INTEGER pk; width INTEGER; height INTEGER; aspect_class INTEGER nn; thumbnail_key TEXT",
     "media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"metadata_payload_blobs",
     "sha256 TEXT pk; raw_text TEXT; compressed_blob BLOB; compression TEXT; byte_length INTEGER nn; "
     "created_at REAL nn",
     "", ""},
    {"metadata_providers", "id INTEGER pk; code TEXT nn; display_name TEXT nn", "", "code"},
    {"metadata_formats", "id INTEGER pk; provider_id INTEGER; code TEXT nn; display_name TEXT nn",
     "provider_id->metadata_providers.id ON DELETE SET NULL", "code"},
    {"metadata_payloads",
     "id INTEGER pk; media_file_id INTEGER nn; provider_id INTEGER; format_id INTEGER; container TEXT nn; "
     "payload_key TEXT nn; occurrence_index INTEGER nn =0; blob_sha256 TEXT nn; encoding TEXT nn; "
     "parse_status TEXT nn; parse_warning TEXT; captured_at REAL nn",
     "media_file_id->media_files.id ON DELETE CASCADE; provider_id->metadata_providers.id ON DELETE SET "
     "NULL; format_id->metadata_formats.id ON DELETE SET NULL; blob_sha256->metadata_payload_blobs.sha256 ON "
     "DELETE RESTRICT",
     "media_file_id, container, payload_key, occurrence_index"},
    {"generation_records",
     "id INTEGER pk; media_file_id INTEGER nn; provider_id INTEGER; format_id INTEGER; is_primary INTEGER nn "
     "=0; parse_status TEXT nn ='parsed'; parser TEXT; title TEXT; prompt TEXT; negative_prompt TEXT; "
     "software TEXT; source TEXT; generation_time REAL; seed INTEGER; steps INTEGER; scale REAL; sampler "
     "TEXT; noise_schedule TEXT; request_type TEXT; version INTEGER; signed_hash TEXT; base_caption TEXT; "
     "negative_base_caption TEXT; raw_comment_json TEXT; parse_warning TEXT; created_at REAL nn; updated_at "
     "REAL nn",
     "media_file_id->media_files.id ON DELETE CASCADE; provider_id->metadata_providers.id ON DELETE SET "
     "NULL; format_id->metadata_formats.id ON DELETE SET NULL",
     ""},
    {"prompt_segments",
     "id INTEGER pk; generation_record_id INTEGER nn; segment_index INTEGER nn; role TEXT nn; is_negative "
     "INTEGER nn =0; content TEXT nn",
     "generation_record_id->generation_records.id ON DELETE CASCADE", ""},
    {"prompt_regions",
     "segment_id INTEGER nn pk; region_index INTEGER nn pk; center_x REAL nn; center_y REAL nn",
     "segment_id->prompt_segments.id ON DELETE CASCADE", ""},
    {"generation_parameters",
     "generation_record_id INTEGER nn pk; key TEXT nn pk; integer_value INTEGER; real_value REAL; text_value "
     "TEXT",
     "generation_record_id->generation_records.id ON DELETE CASCADE", ""},
    {"models",
     "id INTEGER pk; provider TEXT; raw_source TEXT nn; display_name TEXT nn; normalized_key TEXT nn; family "
     "TEXT; version TEXT; source_hash TEXT; image_count INTEGER nn =0",
     "", "raw_source"},
    {"model_usages",
     "generation_record_id INTEGER nn pk; model_id INTEGER nn pk; usage_role TEXT nn pk ='primary'",
     "generation_record_id->generation_records.id ON DELETE CASCADE; model_id->models.id ON DELETE CASCADE",
     ""},
    {"tag_terms", "id INTEGER pk; normalized_key TEXT nn; display_name TEXT nn; search_text TEXT nn", "",
     "normalized_key"},
    {"tag_occurrences",
     "id INTEGER pk; media_file_id INTEGER nn; generation_record_id INTEGER; tag_term_id INTEGER nn; "
     "source_mask INTEGER nn; source_role TEXT nn; occurrence_index INTEGER nn",
     "media_file_id->media_files.id ON DELETE CASCADE; generation_record_id->generation_records.id ON DELETE "
     "CASCADE; tag_term_id->tag_terms.id ON DELETE CASCADE",
     ""},
    {"media_tag_index", "media_file_id INTEGER nn pk; tag_term_id INTEGER nn pk; source_mask INTEGER nn",
     "media_file_id->media_files.id ON DELETE CASCADE; tag_term_id->tag_terms.id ON DELETE CASCADE", ""},
    {"tag_term_stats",
     "tag_term_id INTEGER pk; image_count INTEGER nn =0; prompt_image_count INTEGER nn =0; "
     "character_image_count INTEGER nn =0; updated_at REAL nn",
     "tag_term_id->tag_terms.id ON DELETE CASCADE", ""},
    {"tag_concepts",
     "id INTEGER pk; display_name TEXT nn; normalized_key TEXT nn; search_text TEXT nn; created_at REAL nn; "
     "updated_at REAL nn",
     "", "normalized_key"},
    {"tag_concept_aliases",
     "concept_id INTEGER nn pk; tag_term_id INTEGER nn pk; is_active INTEGER nn =1; created_at REAL nn; "
     "updated_at REAL nn",
     "concept_id->tag_concepts.id ON DELETE CASCADE; tag_term_id->tag_terms.id ON DELETE CASCADE", ""},
    {"image_concept_assignments",
     "concept_id INTEGER nn pk; media_file_id INTEGER nn pk; is_active INTEGER nn =1; created_at REAL nn; "
     "updated_at REAL nn",
     "concept_id->tag_concepts.id ON DELETE CASCADE; media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"concept_image_index", "concept_id INTEGER nn pk; media_file_id INTEGER nn pk; source_mask INTEGER nn",
     "concept_id->tag_concepts.id ON DELETE CASCADE; media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"tag_concept_stats", "concept_id INTEGER pk; image_count INTEGER nn =0; updated_at REAL nn",
     "concept_id->tag_concepts.id ON DELETE CASCADE", ""},
    {"review_states",
     "media_file_id INTEGER pk; favorite INTEGER nn =0; delete_candidate INTEGER nn =0; notes TEXT; "
     "updated_at REAL nn; marked_at REAL",
     "media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"indexing_jobs",
     "id INTEGER pk; root_paths TEXT nn; status TEXT nn; total_count INTEGER nn =0; processed_count INTEGER "
     "nn =0; indexed_count INTEGER nn =0; failed_count INTEGER nn =0; current_path TEXT; created_at REAL nn; "
     "updated_at REAL nn; completed_at REAL",
     "", ""},
    {"indexing_queue_items",
     "id INTEGER pk; job_id INTEGER nn; path TEXT nn; file_size INTEGER; modification_time REAL; status TEXT "
     "nn; failure_message TEXT; created_at REAL nn; updated_at REAL nn",
     "job_id->indexing_jobs.id ON DELETE CASCADE", "job_id, path"},
    {"thumbnail_jobs",
     "id INTEGER pk; media_file_id INTEGER nn; source_file_size INTEGER nn; source_modification_time REAL "
     "nn; status TEXT nn; priority INTEGER nn =0; retry_count INTEGER nn =0; last_error TEXT; next_retry_at "
     "REAL; created_at REAL nn; updated_at REAL nn",
     "media_file_id->media_files.id ON DELETE CASCADE", "media_file_id"},
    {"registered_folder_fsevent_states",
     "root_path TEXT pk; last_event_id TEXT; last_fallback_reason TEXT; last_fallback_at REAL; updated_at "
     "REAL nn",
     "", ""},
    {"trash_moves_under_way", "media_file_id INTEGER pk; started_at REAL nn; file_identity TEXT",
     "media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"gone_media_files", "media_file_id INTEGER pk", "media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"delete_candidate_contents", "media_file_id INTEGER pk; content_sha256 TEXT",
     "media_file_id->media_files.id ON DELETE CASCADE", ""},
    {"waiting_marks",
     "id INTEGER pk; last_path TEXT nn; life TEXT nn; content_sha256 TEXT; file_identity TEXT; "
     "modification_time REAL nn; favorite INTEGER nn =0; delete_candidate INTEGER nn =0; notes TEXT; "
     "first_seen_at REAL nn; marked_at REAL; delete_candidate_content TEXT; born_at REAL; file_system_id "
     "INTEGER; image_id INTEGER; trash_item_gone_after_job INTEGER",
     "", ""},
    {"waiting_mark_concepts", "waiting_mark_id INTEGER nn pk; concept_id INTEGER nn pk",
     "waiting_mark_id->waiting_marks.id ON DELETE CASCADE; concept_id->tag_concepts.id ON DELETE CASCADE",
     ""},
    {"image_id_counter", "last_issued INTEGER nn", "", ""},
    {"image_forwards", "image_id INTEGER pk; to_image_id INTEGER nn", "", ""},
    {"folder_follows",
     "id INTEGER pk; from_path TEXT nn; to_path TEXT nn; bookmark_data BLOB nn; followed_at REAL nn", "",
     "from_path"},
    {"media_text_fts", "prompt; negative_prompt; source; character_captions; tags", "", ""},
    {"tag_term_search_fts", "normalized_key; display_name; search_text", "", ""},
    {"tag_concept_search_fts", "display_name; normalized_key; search_text", "", ""},
    {"model_search_fts", "display_name; raw_source; family; version; source_hash", "", ""},
};

// Every index in creation order.
const std::vector<std::pair<const char*, const char*>> kIndexes = {
    {"idx_media_files_default_browse", "media_files(missing, modification_time DESC, id DESC)"},
    {"idx_media_files_root_browse", "media_files(root_id, missing, modification_time DESC, id DESC)"},
    {"idx_media_files_visible_filename", "media_files(missing, basename_normalized COLLATE NOCASE, id)"},
    {"idx_media_files_content_sha256", "media_files(content_sha256) PARTIAL"},
    {"idx_image_properties_aspect", "image_properties(aspect_class, media_file_id)"},
    {"idx_generation_records_media", "generation_records(media_file_id)"},
    {"idx_generation_records_primary_media", "generation_records(media_file_id) UNIQUE PARTIAL"},
    // A record's image by record id, so the images of a model or a seed need no reads of the wide rows.
    {"idx_generation_records_id_media", "generation_records(id, is_primary, media_file_id)"},
    {"idx_generation_parameters_key_integer",
     "generation_parameters(key, integer_value, generation_record_id)"},
    {"idx_prompt_segments_record_role", "prompt_segments(generation_record_id, role, is_negative)"},
    {"idx_media_tag_index_tag_media", "media_tag_index(tag_term_id, media_file_id)"},
    {"idx_tag_occurrences_media", "tag_occurrences(media_file_id, source_role, tag_term_id)"},
    {"idx_tag_occurrences_generation_record", "tag_occurrences(generation_record_id)"},
    {"idx_tag_concept_aliases_term", "tag_concept_aliases(tag_term_id, concept_id)"},
    {"idx_image_concept_assignments_concept_media", "image_concept_assignments(concept_id, media_file_id)"},
    {"idx_concept_image_index_media", "concept_image_index(media_file_id, concept_id)"},
    {"idx_concept_image_index_concept_media", "concept_image_index(concept_id, media_file_id)"},
    {"idx_model_usages_model_record", "model_usages(model_id, generation_record_id)"},
    {"idx_models_count", "models(image_count DESC, display_name COLLATE NOCASE, id)"},
    {"idx_tag_term_stats_count", "tag_term_stats(image_count DESC, tag_term_id)"},
    {"idx_tag_concept_stats_count", "tag_concept_stats(image_count DESC, concept_id)"},
    {"idx_review_states_delete_candidate", "review_states(delete_candidate, media_file_id)"},
    {"idx_review_states_favorite", "review_states(favorite, media_file_id)"},
    {"idx_review_states_marked", "review_states(media_file_id) PARTIAL"},
    {"idx_indexing_jobs_status", "indexing_jobs(status, updated_at)"},
    {"idx_indexing_queue_items_status", "indexing_queue_items(job_id, status, path)"},
    {"idx_indexing_queue_items_status_mtime",
     "indexing_queue_items(job_id, status, modification_time DESC, path)"},
    {"idx_thumbnail_jobs_ready", "thumbnail_jobs(status, next_retry_at, priority DESC, updated_at)"},
    {"idx_thumbnail_jobs_claim_order",
     "thumbnail_jobs(status, priority DESC, source_modification_time DESC)"},
    // Images at or under a folder with their sort keys, so a folder's page needs no table rows.
    {"idx_media_files_path_browse",
     "media_files(absolute_path, missing, modification_time, basename_normalized COLLATE NOCASE)"},
    // Sort keys by id: ordering a set of candidate ids reads this narrow index, not the wide rows.
    {"idx_media_files_id_sort",
     "media_files(id, missing, modification_time, basename_normalized COLLATE NOCASE)"},
    // The date keys alone: less than half as wide, so ordering candidates by date touches fewer pages.
    {"idx_media_files_id_modification", "media_files(id, missing, modification_time)"},
    // Files of another projection revision: the check before monitoring starts reads only those.
    {"idx_media_files_projection_revision", "media_files(projection_revision)"},
    // The images that name a thumbnail file: none of its pictures is removed while another names it.
    {"idx_image_properties_thumbnail_key", "image_properties(thumbnail_key) PARTIAL"},
    // The marks that wait for their bytes, by those bytes and by the folder their file was in.
    {"idx_waiting_marks_content", "waiting_marks(content_sha256)"},
    {"idx_waiting_marks_last_path", "waiting_marks(last_path)"},
    {"idx_media_files_image_id", "media_files(image_id) UNIQUE"},
    // The forwards that lead to an image: a new forward to it re-points them, one hop each.
    {"idx_image_forwards_target", "image_forwards(to_image_id)"},
};

// Gives each test a fresh temporary folder and the library file's path in it; no repository is
// opened here, so a test can open the same file once, close it and open it again.
class SchemaTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder directory;
  // Declared after `directory` because members are initialised in declaration order: the path is
  // taken from a folder that must already exist.
  std::filesystem::path file = directory.file(kLibraryDatabaseFileName);
};

TEST_F(SchemaTest, AFreshLibraryHasEveryTableColumnKeyAndIndexOfVersion4) {
  SQLiteImageRepositoryV3 repository(file);
  auto& connection = lorvex::testing::connectionOf(repository);

  std::vector<std::string> expectedTables;
  for (const auto& table : kTables) {
    expectedTables.push_back(table.name);
    // Tags any failure of the three layout checks below with the table it came from.
    SCOPED_TRACE(table.name);
    EXPECT_EQ(testing::columnLayout(connection, table.name), table.columns);
    EXPECT_EQ(testing::foreignKeyLayout(connection, table.name), table.foreignKeys);
    EXPECT_EQ(testing::uniqueLayout(connection, table.name), table.unique);
  }
  // Compared as one vector in kTables order, so a table that appears, disappears or is created in
  // another position fails here even when every layout above matched.
  EXPECT_EQ(testing::tableNames(connection), expectedTables);

  std::vector<std::string> expectedIndexes;
  // Each index's layout string names its table and columns, with DESC, COLLATE NOCASE, UNIQUE and
  // PARTIAL marks as the strings in kIndexes show them.
  for (const auto& [name, layout] : kIndexes) {
    expectedIndexes.push_back(name);
    EXPECT_EQ(testing::indexLayout(connection, name), layout) << name;
  }
  // Like the tables, the index list must match in full and in creation order.
  EXPECT_EQ(testing::indexNames(connection), expectedIndexes);

  // The layout strings give only the column names of these four tables; this checks that each is
  // declared as an fts5 virtual table, by matching its stored CREATE statement.
  for (const char* fts :
       {"media_text_fts", "tag_term_search_fts", "tag_concept_search_fts", "model_search_fts"}) {
    EXPECT_EQ(scalar(connection, std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + fts +
                                     "' AND sql LIKE 'CREATE VIRTUAL TABLE%USING fts5(%'"),
              1)
        << fts;
  }
  // No view is part of the format.
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM sqlite_master WHERE type = 'view'"), 0);
  // The trigger names on media_files, sorted and joined by spaces, must be exactly these three, so
  // an extra or renamed trigger changes the string.
  EXPECT_EQ(
      connection.query("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
                       "'trigger' AND tbl_name = 'media_files' ORDER BY name)",
                       {}, [](SQLiteRows& rows) { return rows.next() ? rows.text(0) : ""; }),
      "media_files_gone_file_name_ends media_files_missing_follows_life media_files_missing_written");
  EXPECT_EQ(scalar(connection, "PRAGMA user_version"), lorvex::schema::kVersion);
  // Foreign keys must be on for the cascades and the RESTRICT refusal tested by SchemaRowsTest to
  // take effect.
  EXPECT_EQ(scalar(connection, "PRAGMA foreign_keys"), 1);
  // Milliseconds a statement waits on a locked database before failing with SQLITE_BUSY.
  EXPECT_EQ(scalar(connection, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(scalar(connection, "PRAGMA synchronous"), 1);  // NORMAL
  // The checkpoint at 1000 frames is made beside the writes (wal_checkpoint_test.cpp): SQLite's own
  // automatic checkpoint, which would run inside the writer's commit, is off.
  EXPECT_EQ(scalar(connection, "PRAGMA wal_autocheckpoint"), 0);
  // 67108864 bytes, i.e. 64 MiB: the size the WAL file is truncated to after a checkpoint.
  EXPECT_EQ(scalar(connection, "PRAGMA journal_size_limit"), 67108864);
  // The journal mode is read as text through the connection directly, with its lock held as in the
  // other direct queries here.
  auto guard = connection.lock();
  // "wal" must come back for the wal_autocheckpoint and journal_size_limit settings above to
  // matter.
  EXPECT_EQ(connection.query("PRAGMA journal_mode", {},
                             [](SQLiteRows& rows) { return rows.next() ? rows.text(0) : ""; }),
            "wal");
}

// Renders the whole schema as one "type:name:sql" line per sqlite_master row in rowid order;
// coalesce keeps rows whose sql is NULL, such as SQLite's automatic unique indexes, since
// concatenating with NULL would give NULL and group_concat would skip the row.
std::string schemaText(SQLiteConnection& connection) {
  auto guard = connection.lock();
  return connection.query(
      "SELECT group_concat(type || ':' || name || ':' || coalesce(sql, ''), '\n') FROM "
      "(SELECT * FROM sqlite_master ORDER BY rowid)",
      {}, [](SQLiteRows& rows) { return rows.next() ? rows.text(0) : ""; });
}

// A first open writes a row and snapshots the schema; a second open of the same file must leave
// the schema text identical, keep the row unchanged and report the same user_version.
TEST_F(SchemaTest, OpeningAgainChangesNothingAndKeepsRows) {
  std::string before;
  {
    SQLiteImageRepositoryV3 repository(file);
    auto& connection = lorvex::testing::connectionOf(repository);
    auto guard = connection.lock();
    // updated_at is 2.5, unlike created_at, so the check after reopening shows the row was neither
    // rewritten nor replaced.
    connection.execute("INSERT INTO library_roots (path, created_at, updated_at) VALUES (?, ?, ?)",
                       {"/p", 1.5, 2.5});
    before = schemaText(connection);
  }
  SQLiteImageRepositoryV3 repository(file);
  auto& connection = lorvex::testing::connectionOf(repository);
  EXPECT_EQ(schemaText(connection), before);
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM library_roots WHERE path = '/p' AND updated_at = 2.5"),
            1);
  EXPECT_EQ(scalar(connection, "PRAGMA user_version"), lorvex::schema::kVersion);
}

// An index and a full-text table are dropped through a first repository; opening the file again
// must create both anew.
TEST_F(SchemaTest, OpeningRestoresADroppedIndexAndFullTextTable) {
  {
    SQLiteImageRepositoryV3 repository(file);
    lorvex::testing::connectionOf(repository)
        .executeScript("DROP INDEX idx_prompt_segments_record_role; DROP TABLE model_search_fts;");
  }
  SQLiteImageRepositoryV3 repository(file);
  auto& connection = lorvex::testing::connectionOf(repository);
  // A count of 2 means both names are back in sqlite_master.
  EXPECT_EQ(scalar(connection,
                   "SELECT count(*) FROM sqlite_master WHERE name IN "
                   "('idx_prompt_segments_record_role', 'model_search_fts')"),
            2);
}

// `missing` follows the life however a statement writes the row: a new row, a life set, and a
// `missing` written by hand, each gets the one its life gives.
TEST_F(SchemaTest, MissingFollowsTheLifeWhateverTheStatementWrites) {
  // Each life value is written three ways: on insert with the opposite `missing`, by an UPDATE of
  // `life`, and by an UPDATE of `missing` to the opposite value; each time the stored `missing`
  // must be the one the life gives.
  SQLiteImageRepositoryV3 repository(file);
  auto& connection = lorvex::testing::connectionOf(repository);
  auto guard = connection.lock();
  struct Row {
    const char* life;
    std::int64_t missing;
  };
  // Only "live" and "trashing" give missing 0; every other life gives 1.
  const std::vector<Row> rows = {{"live", 0},     {"trashing", 0}, {"missing", 1},
                                 {"handedOn", 1}, {"trashed", 1},  {"away", 1}};
  const auto missingOf = [&](const std::string& path) {
    return connection.query("SELECT missing FROM media_files WHERE absolute_path = ?", {path},
                            rows::firstInt64OrZero);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.life);
    // Two rows per life, with distinct paths because absolute_path is unique: "written" gets its
    // life on insert, "set" gets it by update.
    const std::string written = std::string("/p/written ") + row.life,
                      set = std::string("/p/set ") + row.life;
    // missing is written as 1 - row.missing, the wrong value on purpose: inserting life "live"
    // with missing 1 must read back 0.
    connection.execute(
        "INSERT INTO media_files (absolute_path, file_size, modification_time, "
        "basename_normalized, first_seen_at, last_seen_at, indexed_at, life, missing) VALUES "
        "(?, 1, 1, 'a', 0, 0, 0, ?, ?)",
        {written, row.life, 1 - row.missing});
    EXPECT_EQ(missingOf(written), row.missing);
    // No life is given, so the row takes the column default 'live' before the update below changes
    // it.
    connection.execute(
        "INSERT INTO media_files (absolute_path, file_size, modification_time, "
        "basename_normalized, first_seen_at, last_seen_at, indexed_at) VALUES (?, 1, 1, 'a', 0, 0, 0)",
        {set});
    connection.execute("UPDATE media_files SET life = ? WHERE absolute_path = ?", {row.life, set});
    EXPECT_EQ(missingOf(set), row.missing);
    // Writing the wrong `missing` by hand after the life is set must be undone, leaving the value
    // the life gives.
    connection.execute("UPDATE media_files SET missing = ? WHERE absolute_path = ?", {1 - row.missing, set});
    EXPECT_EQ(missingOf(set), row.missing);
  }
}

// The browse indexes hold `missing` themselves: the window's reads of a whole library's order come
// from them alone, never from the records' rows.
TEST_F(SchemaTest, TheBrowseReadsComeFromTheirIndexesAlone) {
  // Each read of a whole library's order must name its index as a covering index in SQLite's plan,
  // meaning the result comes from index entries without reading the table rows.
  SQLiteImageRepositoryV3 repository(file);
  auto& connection = lorvex::testing::connectionOf(repository);
  auto guard = connection.lock();
  // Each query is paired with the index its plan must cover it with; the two id lookups force
  // their index with INDEXED BY, since id is the table's integer primary key and SQLite could
  // otherwise look rows up by rowid.
  const std::vector<std::pair<const char*, const char*>> reads = {
      {"SELECT id FROM media_files WHERE missing = 0 ORDER BY modification_time DESC, id DESC",
       "idx_media_files_default_browse"},
      {"SELECT id FROM media_files WHERE root_id = 1 AND missing = 0 ORDER BY modification_time DESC",
       "idx_media_files_root_browse"},
      {"SELECT id FROM media_files WHERE missing = 0 ORDER BY basename_normalized COLLATE NOCASE, id",
       "idx_media_files_visible_filename"},
      {"SELECT modification_time FROM media_files WHERE absolute_path IN ('/a', '/b') AND missing = 0",
       "idx_media_files_path_browse"},
      {"SELECT basename_normalized FROM media_files INDEXED BY idx_media_files_id_sort WHERE id IN (1, 2) "
       "AND "
       "missing = 0",
       "idx_media_files_id_sort"},
      {"SELECT modification_time FROM media_files INDEXED BY idx_media_files_id_modification WHERE id IN (1, "
       "2) "
       "AND missing = 0",
       "idx_media_files_id_modification"},
  };
  for (const auto& [read, index] : reads) {
    // Column 3 of EXPLAIN QUERY PLAN holds each step's description; the steps are joined one per
    // line.
    const std::string plan =
        connection.query(std::string("EXPLAIN QUERY PLAN ") + read, {}, [](SQLiteRows& rows) {
          std::string text;
          while (rows.next()) text += rows.text(3) + "\n";
          return text;
        });
    // The plan must mention "COVERING INDEX" followed by the expected index name; on failure the
    // query and its plan are printed.
    EXPECT_NE(plan.find(std::string("COVERING INDEX ") + index), std::string::npos) << read << "\n" << plan;
  }
}

// Seeds image 1 with primary generation record 7, which owns prompt segment 3 and its region, a
// seed parameter, a usage of model 2 and an occurrence of tag term 4; the image also has a
// metadata payload stored in blob 'h'.
class SchemaRowsTest : public SchemaTest {
 protected:
  void SetUp() override {
    // The repository is created in SetUp, after the base fixture has set `file`, and is owned by
    // the unique_ptr for the life of the test.
    repository = std::make_unique<SQLiteImageRepositoryV3>(file);
    lorvex::testing::connectionOf(*repository).executeScript(R"SQL(
      INSERT INTO media_files (id, absolute_path, file_size, modification_time, basename_normalized,
                               first_seen_at, last_seen_at, indexed_at)
        VALUES (1, '/p/a.png', 10, 1.0, 'a.png', 0, 0, 0);
      INSERT INTO generation_records (id, media_file_id, is_primary, created_at, updated_at) VALUES (7, 1, 1, 0, 0);
      INSERT INTO prompt_segments (id, generation_record_id, segment_index, role, content)
        VALUES (3, 7, 0, 'positive', 'x');
      INSERT INTO prompt_regions (segment_id, region_index, center_x, center_y) VALUES (3, 0, 0.5, 0.5);
      INSERT INTO generation_parameters (generation_record_id, key, integer_value) VALUES (7, 'seed', 1);
      INSERT INTO models (id, raw_source, display_name, normalized_key) VALUES (2, 'm', 'm', 'm');
      INSERT INTO model_usages (generation_record_id, model_id) VALUES (7, 2);
      INSERT INTO tag_terms (id, normalized_key, display_name, search_text) VALUES (4, 'x', 'x', 'x');
      INSERT INTO tag_occurrences (media_file_id, generation_record_id, tag_term_id, source_mask, source_role,
                                   occurrence_index) VALUES (1, 7, 4, 1, 'positive', 0);
      INSERT INTO metadata_payload_blobs (sha256, raw_text, byte_length, created_at) VALUES ('h', 't', 1, 0);
      INSERT INTO metadata_payloads (media_file_id, container, payload_key, blob_sha256, encoding, parse_status,
                                     captured_at) VALUES (1, 'tEXt', 'Comment', 'h', 'utf8', 'parsed', 0);
    )SQL");
  }
  // Held by pointer so SetUp can open it; the base fixture's folder and path outlive it, being
  // members of the base class.
  std::unique_ptr<SQLiteImageRepositoryV3> repository;
};

// Deleting record 7 must cascade to every row bound to it: segments, parameters, usages and
// occurrences directly, and the prompt region through its segment.
TEST_F(SchemaRowsTest, DeletingAGenerationRecordRemovesEverythingBoundToIt) {
  auto& connection = lorvex::testing::connectionOf(*repository);
  connection.executeScript("DELETE FROM generation_records WHERE id = 7;");
  for (const char* table :
       {"prompt_segments", "prompt_regions", "generation_parameters", "model_usages", "tag_occurrences"}) {
    EXPECT_EQ(scalar(connection, std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // The model survives: model_usages cascades from models, not to them.
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM models"), 1);
}

// A second primary record for image 1 breaks the unique partial index on generation_records, while
// a non-primary record is accepted; deleting blob 'h' is refused because metadata_payloads
// references it with ON DELETE RESTRICT.
TEST_F(SchemaRowsTest, ASecondPrimaryRecordAndDeletingAReferencedBlobAreRefused) {
  auto& connection = lorvex::testing::connectionOf(*repository);
  auto guard = connection.lock();
  // Both refusals surface from execute as SQLiteImageRepositoryV3Error.
  EXPECT_THROW(
      connection.execute("INSERT INTO generation_records (media_file_id, is_primary, created_at, updated_at) "
                         "VALUES (1, 1, 0, 0)"),
      SQLiteImageRepositoryV3Error);
  // is_primary 0 falls outside the primary-record index, so any number of such records may share
  // an image.
  EXPECT_NO_THROW(
      connection.execute("INSERT INTO generation_records (media_file_id, is_primary, created_at, updated_at) "
                         "VALUES (1, 0, 0, 0)"));
  // The payload still names blob 'h', so SQLite refuses the delete and the blob is kept.
  EXPECT_THROW(connection.execute("DELETE FROM metadata_payload_blobs WHERE sha256 = 'h'"),
               SQLiteImageRepositoryV3Error);
}

}  // namespace
}  // namespace lorvex
