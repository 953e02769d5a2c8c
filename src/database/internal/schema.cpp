#include "database/internal/schema.h"

#include <array>
#include <string>

#include "database/internal/record_life.h"

namespace lorvex::schema {
namespace {

// registered_folder_fsevent_states keeps, per registered folder, the last event id of our own
// inotify folder monitor that the library has caught up with.
// media_files.life is what became of the image's file, recorded when it happened: "live" (at its
// path when the library last looked), "missing" (seen gone), "handedOn" (gone, and a file found
// with its bytes at another place took its marks: it gives them to no other file, and its tags and
// model leave the library's counts until it is seen again), "away" (under a registered folder that
// is away, or whose file system is not mounted where it was: its file neither missing nor deleted),
// "trashing" (its file is being moved to the Trash: not settled yet, it gives its marks to no
// other file) and "trashed" (the program moved it to the Trash: it gives its marks to no other
// file, and comes back without its delete-candidate mark when the person puts it back).
// media_files.file_system_id is the lasting id of the file system the file was read on (the same
// wherever that file system is mounted; a btrfs subvolume's own), as a signed 64-bit number; NULL
// where not known. media_files.born_at is when the file the record stands for appeared: its birth
// time where its file system keeps one, else when the library first saw it; NULL where not known
// (a record of an earlier version whose file could not be told at its path). It is written when
// the library first sees the file and whenever a read tells it, and decides which copies of a
// marked image are twins the person kept: those there when the marks were given.
// `missing`, which the searches, the thumbnails and the folder counts read, follows from the life
// alone (kept by the triggers below, never written by the operations): 1 for "missing",
// "handedOn", "trashed" and "away" (no file to show at its path), 0 for "live" and "trashing" (its
// file still at its path). It is a stored column so that the browse indexes hold it. Every
// transition of a life is listed in record_life.h. absolute_path is the file's real path: a
// record whose path a new image took leaves its marks in waiting_marks. media_files.gone_file_name
// is the name the record's file had where the library last saw it, for a record that a file moving
// onto its path sent to the mover's old place (a swap's other side): a copy keeping that name is its
// file moved by a copy. NULL for every other record; a trigger clears it once the record is live.
// review_states.marked_at is when the person gave the marks: a hand-over carries it along, where
// updated_at is the time of the last write of the row.
// trash_moves_under_way keeps what a move to the Trash knew of the file when it began (the image
// is "trashing" meanwhile): written before the file is renamed into the Trash and dropped in the
// transaction that makes the image trashed (or once the move failed), so that a kill in between is
// settled at the next launch by what the Trash holds. Its file_identity is the file's just before
// the move (NULL where not known, and in a row an earlier version wrote): the file is looked for in
// the Trash by its identity.
// waiting_marks holds the marks of images whose path a new image took while their files were gone
// (missing, or in the Trash): each waits for its bytes with what tells them (content, identity,
// birth, time), the path its file had (last_path, which follows its folder when the folder moves)
// and its file system, the life it had, the content its delete mark was given on, and in
// waiting_mark_concepts the concepts it was assigned to by hand. A file of those bytes takes them
// back. They are no images: no count holds them, and they go with their registered folder, and
// with their file when the Trash that held it was emptied: trash_item_gone_after_job is the last
// indexing job begun when a launch found the Trash no longer holding their file (NULL while it may),
// and a scan of every registered folder begun after that which met their bytes nowhere lets them
// go (a file put back from the Trash while the program was closed is met first, and takes them).
// gone_media_files names the marked images found missing since the end of the last scan: at its
// end, once every path was seen, a copy of the bytes that came after the marks may take them.
// delete_candidate_contents keeps the content each delete-candidate mark was given on (the image's
// content when it became a candidate): a file whose content changed since is not the image the
// person decided on, and is not trashed for it.
// folder_follows holds, per registered folder whose records just moved to its new place, the
// record of the folder list that names it there (its path and bookmark): written in the
// transaction that moves the records and dropped once the folder list on disk names the new place,
// so that a kill in between leaves the list to be brought in line with the records at the next
// launch, never records at a place the list does not name.
// media_files.image_id is the image's lasting id (image_ids.h): issued from image_id_counter (the
// last id issued, one row), which never goes back, whenever a row starts to stand for an image (a
// new file, or a new image at a gone record's path); a person's pick holds it. waiting_marks.image_id
// is the id of the image whose marks wait. image_forwards names, for an image whose marks went
// whole to another record (its bytes found elsewhere: a move by copy; its waiting marks taken
// back), the image that record is: always that image itself, never one forwarded on in turn.
constexpr std::string_view kTables = R"SQL(
CREATE TABLE IF NOT EXISTS library_roots (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS media_files (
  id INTEGER PRIMARY KEY,
  root_id INTEGER REFERENCES library_roots(id) ON DELETE SET NULL,
  relative_path TEXT,
  absolute_path TEXT NOT NULL UNIQUE,
  file_identity TEXT,
  file_size INTEGER NOT NULL,
  modification_time REAL NOT NULL,
  content_sha256 TEXT,
  projection_revision INTEGER NOT NULL DEFAULT 0,
  basename_normalized TEXT NOT NULL,
  missing INTEGER NOT NULL DEFAULT 0,
  first_seen_at REAL NOT NULL,
  last_seen_at REAL NOT NULL,
  indexed_at REAL NOT NULL,
  last_seen_indexing_job_id INTEGER,
  life TEXT NOT NULL DEFAULT 'live',
  file_system_id INTEGER,
  born_at REAL,
  image_id INTEGER,
  gone_file_name TEXT
);
CREATE TABLE IF NOT EXISTS image_properties (
  media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
  width INTEGER,
  height INTEGER,
  aspect_class INTEGER NOT NULL,
  thumbnail_key TEXT
);
CREATE TABLE IF NOT EXISTS metadata_payload_blobs (
  sha256 TEXT PRIMARY KEY,
  raw_text TEXT,
  compressed_blob BLOB,
  compression TEXT,
  byte_length INTEGER NOT NULL,
  created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS metadata_providers (
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS metadata_formats (
  id INTEGER PRIMARY KEY,
  provider_id INTEGER REFERENCES metadata_providers(id) ON DELETE SET NULL,
  code TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS metadata_payloads (
  id INTEGER PRIMARY KEY,
  media_file_id INTEGER NOT NULL,
  provider_id INTEGER,
  format_id INTEGER,
  container TEXT NOT NULL,
  payload_key TEXT NOT NULL,
  occurrence_index INTEGER NOT NULL DEFAULT 0,
  blob_sha256 TEXT NOT NULL,
  encoding TEXT NOT NULL,
  parse_status TEXT NOT NULL,
  parse_warning TEXT,
  captured_at REAL NOT NULL,
  UNIQUE(media_file_id, container, payload_key, occurrence_index),
  FOREIGN KEY(media_file_id) REFERENCES media_files(id) ON DELETE CASCADE,
  FOREIGN KEY(provider_id) REFERENCES metadata_providers(id) ON DELETE SET NULL,
  FOREIGN KEY(format_id) REFERENCES metadata_formats(id) ON DELETE SET NULL,
  FOREIGN KEY(blob_sha256) REFERENCES metadata_payload_blobs(sha256) ON DELETE RESTRICT
);
CREATE TABLE IF NOT EXISTS generation_records (
  id INTEGER PRIMARY KEY,
  media_file_id INTEGER NOT NULL,
  provider_id INTEGER,
  format_id INTEGER,
  is_primary INTEGER NOT NULL DEFAULT 0,
  parse_status TEXT NOT NULL DEFAULT 'parsed',
  parser TEXT,
  title TEXT,
  prompt TEXT,
  negative_prompt TEXT,
  software TEXT,
  source TEXT,
  generation_time REAL,
  seed INTEGER,
  steps INTEGER,
  scale REAL,
  sampler TEXT,
  noise_schedule TEXT,
  request_type TEXT,
  version INTEGER,
  signed_hash TEXT,
  base_caption TEXT,
  negative_base_caption TEXT,
  raw_comment_json TEXT,
  parse_warning TEXT,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  FOREIGN KEY(media_file_id) REFERENCES media_files(id) ON DELETE CASCADE,
  FOREIGN KEY(provider_id) REFERENCES metadata_providers(id) ON DELETE SET NULL,
  FOREIGN KEY(format_id) REFERENCES metadata_formats(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS prompt_segments (
  id INTEGER PRIMARY KEY,
  generation_record_id INTEGER NOT NULL REFERENCES generation_records(id) ON DELETE CASCADE,
  segment_index INTEGER NOT NULL,
  role TEXT NOT NULL,
  is_negative INTEGER NOT NULL DEFAULT 0,
  content TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS prompt_regions (
  segment_id INTEGER NOT NULL REFERENCES prompt_segments(id) ON DELETE CASCADE,
  region_index INTEGER NOT NULL,
  center_x REAL NOT NULL,
  center_y REAL NOT NULL,
  PRIMARY KEY(segment_id, region_index)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS generation_parameters (
  generation_record_id INTEGER NOT NULL REFERENCES generation_records(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  integer_value INTEGER,
  real_value REAL,
  text_value TEXT,
  PRIMARY KEY(generation_record_id, key)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS models (
  id INTEGER PRIMARY KEY,
  provider TEXT,
  raw_source TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  normalized_key TEXT NOT NULL,
  family TEXT,
  version TEXT,
  source_hash TEXT,
  image_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS model_usages (
  generation_record_id INTEGER NOT NULL REFERENCES generation_records(id) ON DELETE CASCADE,
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  usage_role TEXT NOT NULL DEFAULT 'primary',
  PRIMARY KEY(generation_record_id, model_id, usage_role)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tag_terms (
  id INTEGER PRIMARY KEY,
  normalized_key TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  search_text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tag_occurrences (
  id INTEGER PRIMARY KEY,
  media_file_id INTEGER NOT NULL REFERENCES media_files(id) ON DELETE CASCADE,
  generation_record_id INTEGER REFERENCES generation_records(id) ON DELETE CASCADE,
  tag_term_id INTEGER NOT NULL REFERENCES tag_terms(id) ON DELETE CASCADE,
  source_mask INTEGER NOT NULL,
  source_role TEXT NOT NULL,
  occurrence_index INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS media_tag_index (
  media_file_id INTEGER NOT NULL REFERENCES media_files(id) ON DELETE CASCADE,
  tag_term_id INTEGER NOT NULL REFERENCES tag_terms(id) ON DELETE CASCADE,
  source_mask INTEGER NOT NULL,
  PRIMARY KEY(media_file_id, tag_term_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tag_term_stats (
  tag_term_id INTEGER PRIMARY KEY REFERENCES tag_terms(id) ON DELETE CASCADE,
  image_count INTEGER NOT NULL DEFAULT 0,
  prompt_image_count INTEGER NOT NULL DEFAULT 0,
  character_image_count INTEGER NOT NULL DEFAULT 0,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS tag_concepts (
  id INTEGER PRIMARY KEY,
  display_name TEXT NOT NULL,
  normalized_key TEXT NOT NULL UNIQUE,
  search_text TEXT NOT NULL,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS tag_concept_aliases (
  concept_id INTEGER NOT NULL REFERENCES tag_concepts(id) ON DELETE CASCADE,
  tag_term_id INTEGER NOT NULL REFERENCES tag_terms(id) ON DELETE CASCADE,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  PRIMARY KEY(concept_id, tag_term_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS image_concept_assignments (
  concept_id INTEGER NOT NULL REFERENCES tag_concepts(id) ON DELETE CASCADE,
  media_file_id INTEGER NOT NULL REFERENCES media_files(id) ON DELETE CASCADE,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  PRIMARY KEY(concept_id, media_file_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS concept_image_index (
  concept_id INTEGER NOT NULL REFERENCES tag_concepts(id) ON DELETE CASCADE,
  media_file_id INTEGER NOT NULL REFERENCES media_files(id) ON DELETE CASCADE,
  source_mask INTEGER NOT NULL,
  PRIMARY KEY(concept_id, media_file_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tag_concept_stats (
  concept_id INTEGER PRIMARY KEY REFERENCES tag_concepts(id) ON DELETE CASCADE,
  image_count INTEGER NOT NULL DEFAULT 0,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS review_states (
  media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
  favorite INTEGER NOT NULL DEFAULT 0,
  delete_candidate INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  updated_at REAL NOT NULL,
  marked_at REAL
);
CREATE TABLE IF NOT EXISTS indexing_jobs (
  id INTEGER PRIMARY KEY,
  root_paths TEXT NOT NULL,
  status TEXT NOT NULL,
  total_count INTEGER NOT NULL DEFAULT 0,
  processed_count INTEGER NOT NULL DEFAULT 0,
  indexed_count INTEGER NOT NULL DEFAULT 0,
  failed_count INTEGER NOT NULL DEFAULT 0,
  current_path TEXT,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  completed_at REAL
);
CREATE TABLE IF NOT EXISTS indexing_queue_items (
  id INTEGER PRIMARY KEY,
  job_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  file_size INTEGER,
  modification_time REAL,
  status TEXT NOT NULL,
  failure_message TEXT,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  UNIQUE(job_id, path),
  FOREIGN KEY(job_id) REFERENCES indexing_jobs(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS thumbnail_jobs (
  id INTEGER PRIMARY KEY,
  media_file_id INTEGER NOT NULL UNIQUE REFERENCES media_files(id) ON DELETE CASCADE,
  source_file_size INTEGER NOT NULL,
  source_modification_time REAL NOT NULL,
  status TEXT NOT NULL,
  priority INTEGER NOT NULL DEFAULT 0,
  retry_count INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  next_retry_at REAL,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS registered_folder_fsevent_states (
  root_path TEXT PRIMARY KEY,
  last_event_id TEXT,
  last_fallback_reason TEXT,
  last_fallback_at REAL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS trash_moves_under_way (
  media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
  started_at REAL NOT NULL,
  file_identity TEXT
);
CREATE TABLE IF NOT EXISTS gone_media_files (
  media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS delete_candidate_contents (
  media_file_id INTEGER PRIMARY KEY REFERENCES media_files(id) ON DELETE CASCADE,
  content_sha256 TEXT
);
CREATE TABLE IF NOT EXISTS waiting_marks (
  id INTEGER PRIMARY KEY,
  last_path TEXT NOT NULL,
  life TEXT NOT NULL,
  content_sha256 TEXT,
  file_identity TEXT,
  modification_time REAL NOT NULL,
  favorite INTEGER NOT NULL DEFAULT 0,
  delete_candidate INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  first_seen_at REAL NOT NULL,
  marked_at REAL,
  delete_candidate_content TEXT,
  born_at REAL,
  file_system_id INTEGER,
  image_id INTEGER,
  trash_item_gone_after_job INTEGER
);
CREATE TABLE IF NOT EXISTS waiting_mark_concepts (
  waiting_mark_id INTEGER NOT NULL REFERENCES waiting_marks(id) ON DELETE CASCADE,
  concept_id INTEGER NOT NULL REFERENCES tag_concepts(id) ON DELETE CASCADE,
  PRIMARY KEY(waiting_mark_id, concept_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS image_id_counter (
  last_issued INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS image_forwards (
  image_id INTEGER PRIMARY KEY,
  to_image_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folder_follows (
  id INTEGER PRIMARY KEY,
  from_path TEXT NOT NULL UNIQUE,
  to_path TEXT NOT NULL,
  bookmark_data BLOB NOT NULL,
  followed_at REAL NOT NULL
);
CREATE VIRTUAL TABLE IF NOT EXISTS media_text_fts
  USING fts5(prompt, negative_prompt, source, character_captions, tags);
CREATE VIRTUAL TABLE IF NOT EXISTS tag_term_search_fts
  USING fts5(normalized_key, display_name, search_text);
CREATE VIRTUAL TABLE IF NOT EXISTS tag_concept_search_fts
  USING fts5(display_name, normalized_key, search_text);
CREATE VIRTUAL TABLE IF NOT EXISTS model_search_fts
  USING fts5(display_name, raw_source, family, version, source_hash);
)SQL";

// The indexes, made after the tables and after any upgrade step: an index may name a column that
// only a step adds to the table of an earlier form.
constexpr std::string_view kIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS idx_media_files_default_browse
  ON media_files(missing, modification_time DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_media_files_root_browse
  ON media_files(root_id, missing, modification_time DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_media_files_visible_filename
  ON media_files(missing, basename_normalized COLLATE NOCASE, id);
CREATE INDEX IF NOT EXISTS idx_media_files_content_sha256
  ON media_files(content_sha256) WHERE content_sha256 IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_image_properties_aspect
  ON image_properties(aspect_class, media_file_id);
CREATE INDEX IF NOT EXISTS idx_generation_records_media
  ON generation_records(media_file_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_generation_records_primary_media
  ON generation_records(media_file_id) WHERE is_primary = 1;
CREATE INDEX IF NOT EXISTS idx_generation_records_id_media
  ON generation_records(id, is_primary, media_file_id);
CREATE INDEX IF NOT EXISTS idx_generation_parameters_key_integer
  ON generation_parameters(key, integer_value, generation_record_id);
CREATE INDEX IF NOT EXISTS idx_prompt_segments_record_role
  ON prompt_segments(generation_record_id, role, is_negative);
CREATE INDEX IF NOT EXISTS idx_media_tag_index_tag_media
  ON media_tag_index(tag_term_id, media_file_id);
CREATE INDEX IF NOT EXISTS idx_tag_occurrences_media
  ON tag_occurrences(media_file_id, source_role, tag_term_id);
CREATE INDEX IF NOT EXISTS idx_tag_occurrences_generation_record
  ON tag_occurrences(generation_record_id);
CREATE INDEX IF NOT EXISTS idx_tag_concept_aliases_term
  ON tag_concept_aliases(tag_term_id, concept_id);
CREATE INDEX IF NOT EXISTS idx_image_concept_assignments_concept_media
  ON image_concept_assignments(concept_id, media_file_id);
CREATE INDEX IF NOT EXISTS idx_concept_image_index_media
  ON concept_image_index(media_file_id, concept_id);
CREATE INDEX IF NOT EXISTS idx_concept_image_index_concept_media
  ON concept_image_index(concept_id, media_file_id);
CREATE INDEX IF NOT EXISTS idx_model_usages_model_record
  ON model_usages(model_id, generation_record_id);
CREATE INDEX IF NOT EXISTS idx_models_count
  ON models(image_count DESC, display_name COLLATE NOCASE, id);
CREATE INDEX IF NOT EXISTS idx_tag_term_stats_count
  ON tag_term_stats(image_count DESC, tag_term_id);
CREATE INDEX IF NOT EXISTS idx_tag_concept_stats_count
  ON tag_concept_stats(image_count DESC, concept_id);
CREATE INDEX IF NOT EXISTS idx_review_states_delete_candidate
  ON review_states(delete_candidate, media_file_id);
CREATE INDEX IF NOT EXISTS idx_review_states_favorite
  ON review_states(favorite, media_file_id);
CREATE INDEX IF NOT EXISTS idx_review_states_marked
  ON review_states(media_file_id) WHERE favorite <> 0 OR delete_candidate <> 0 OR notes IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_indexing_jobs_status
  ON indexing_jobs(status, updated_at);
CREATE INDEX IF NOT EXISTS idx_indexing_queue_items_status
  ON indexing_queue_items(job_id, status, path);
CREATE INDEX IF NOT EXISTS idx_indexing_queue_items_status_mtime
  ON indexing_queue_items(job_id, status, modification_time DESC, path);
CREATE INDEX IF NOT EXISTS idx_thumbnail_jobs_ready
  ON thumbnail_jobs(status, next_retry_at, priority DESC, updated_at);
CREATE INDEX IF NOT EXISTS idx_thumbnail_jobs_claim_order
  ON thumbnail_jobs(status, priority DESC, source_modification_time DESC);
CREATE INDEX IF NOT EXISTS idx_media_files_path_browse
  ON media_files(absolute_path, missing, modification_time, basename_normalized COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_media_files_id_sort
  ON media_files(id, missing, modification_time, basename_normalized COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_media_files_id_modification
  ON media_files(id, missing, modification_time);
CREATE INDEX IF NOT EXISTS idx_media_files_projection_revision
  ON media_files(projection_revision);
CREATE INDEX IF NOT EXISTS idx_image_properties_thumbnail_key
  ON image_properties(thumbnail_key) WHERE thumbnail_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_waiting_marks_content
  ON waiting_marks(content_sha256);
CREATE INDEX IF NOT EXISTS idx_waiting_marks_last_path
  ON waiting_marks(last_path);
CREATE UNIQUE INDEX IF NOT EXISTS idx_media_files_image_id
  ON media_files(image_id);
CREATE INDEX IF NOT EXISTS idx_image_forwards_target
  ON image_forwards(to_image_id);
)SQL";

// A record written, or its life or `missing` set, whose `missing` disagrees with its life gets the
// one its life gives.
std::string missingTriggers() {
  const std::string missing = "(NEW.life IN " + std::string(kMissingLives) + ")";
  const std::string body = " WHEN NEW.missing IS NOT " + missing +
                           " BEGIN UPDATE media_files SET missing = " + missing +
                           " WHERE id = NEW.id; END;\n";
  return "CREATE TRIGGER IF NOT EXISTS media_files_missing_written AFTER INSERT ON media_files" + body +
         "CREATE TRIGGER IF NOT EXISTS media_files_missing_follows_life AFTER UPDATE OF life, missing ON "
         "media_files" +
         body;
}

// A record back at a path of its own (live, or on its way to the Trash from there) has no other name.
const std::string kGoneFileNameTrigger =
    "CREATE TRIGGER IF NOT EXISTS media_files_gone_file_name_ends AFTER UPDATE OF life ON media_files WHEN "
    "NEW.life IN " +
    std::string(record_life::kAtItsPath) +
    " AND NEW.gone_file_name IS NOT NULL BEGIN UPDATE media_files SET "
    "gone_file_name = NULL WHERE id = NEW.id; END;\n";

const std::string kScript =
    std::string(kTables) + std::string(kIndexes) + missingTriggers() + kGoneFileNameTrigger;

using namespace std::string_view_literals;

constexpr std::array kMediaFiles{"absolute_path"sv,  "file_size"sv,           "modification_time"sv,
                                 "content_sha256"sv, "projection_revision"sv, "image_id"sv};
constexpr std::array kPayloadBlobs{"sha256"sv, "raw_text"sv, "compressed_blob"sv, "compression"sv,
                                   "byte_length"sv};
constexpr std::array kPayloads{"media_file_id"sv, "payload_key"sv, "occurrence_index"sv, "blob_sha256"sv,
                               "parse_status"sv};
constexpr std::array kGenerationRecords{"media_file_id"sv, "provider_id"sv,  "format_id"sv,
                                        "is_primary"sv,    "parse_status"sv, "parser"sv};
constexpr std::array kPromptSegments{"generation_record_id"sv, "role"sv, "is_negative"sv, "content"sv};
constexpr std::array kGenerationParameters{"generation_record_id"sv, "key"sv, "integer_value"sv,
                                           "real_value"sv, "text_value"sv};
constexpr std::array kModels{"provider"sv, "raw_source"sv, "display_name"sv, "normalized_key"sv};
constexpr std::array kModelUsages{"generation_record_id"sv, "model_id"sv, "usage_role"sv};
constexpr std::array kMediaTagIndex{"media_file_id"sv, "tag_term_id"sv, "source_mask"sv};

const std::array kRequired{
    RequiredColumns{"media_files", kMediaFiles},
    RequiredColumns{"metadata_payload_blobs", kPayloadBlobs},
    RequiredColumns{"metadata_payloads", kPayloads},
    RequiredColumns{"generation_records", kGenerationRecords},
    RequiredColumns{"prompt_segments", kPromptSegments},
    RequiredColumns{"generation_parameters", kGenerationParameters},
    RequiredColumns{"models", kModels},
    RequiredColumns{"model_usages", kModelUsages},
    RequiredColumns{"media_tag_index", kMediaTagIndex},
};

constexpr std::array kLegacyColumns{"bookmark_data"sv, "access_state"sv, "last_event_id"sv,
                                    "last_fallback_reason"sv, "last_fallback_at"sv};
constexpr std::array kLegacyTables{"saved_filter_items"sv, "tag_concept_events"sv};

}  // namespace

std::string_view script() {
  return kScript;
}
std::string_view tablesScript() {
  return kTables;
}
std::span<const RequiredColumns> requiredColumns() {
  return kRequired;
}
std::span<const std::string_view> legacyColumns() {
  return kLegacyColumns;
}
std::span<const std::string_view> legacyTables() {
  return kLegacyTables;
}

}  // namespace lorvex::schema
