// The user's review flags of images: writing one image's state or a batch of them, and putting back a batch
// of delete-candidate flags when the user undoes a change.
#include "database/internal/review_states.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "database/internal/image_ids.h"
#include "database/internal/image_projection.h"
#include "database/internal/library_search.h"
#include "database/internal/mark_handovers.h"
#include "database/internal/sql_paths.h"
#include "model/text/paths.h"
#include "platform/log.h"

namespace lorvex {

namespace {

using Error = SQLiteImageRepositoryV3Error;

// A review written by the person gives its marks now (marked_at); a hand-over writes the time they
// were given (writeReviewStateRow).
constexpr std::string_view kReviewStateUpsert =
    "INSERT INTO review_states (media_file_id, favorite, delete_candidate, notes, updated_at, marked_at) "
    "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(media_file_id) DO UPDATE SET favorite = excluded.favorite, "
    "delete_candidate = excluded.delete_candidate, notes = excluded.notes, "
    "updated_at = excluded.updated_at, marked_at = excluded.marked_at";

SQLiteV3Bindings reviewStateUpsertBindings(std::int64_t mediaFileID, const ReviewState& state, double now,
                                           std::optional<double> markedAt) {
  return {mediaFileID, state.favorite ? 1 : 0, state.deleteCandidate ? 1 : 0, state.notes, now, markedAt};
}

constexpr std::string_view kRestoreUpsertHead = "WITH requested(path, delete_candidate) AS ( VALUES ";
constexpr std::string_view kRestoreUpsertTail =
    " ) INSERT INTO review_states (media_file_id, favorite, delete_candidate, notes, updated_at, marked_at) "
    "SELECT media_files.id, COALESCE(review_states.favorite, 0), requested.delete_candidate, "
    "review_states.notes, ?, ? FROM requested JOIN media_files ON media_files.absolute_path = requested.path "
    "LEFT JOIN review_states ON review_states.media_file_id = media_files.id "
    // Without "WHERE 1" SQLite reads the upsert's ON as a join constraint of the SELECT.
    "WHERE 1 ON CONFLICT(media_file_id) DO UPDATE SET delete_candidate = excluded.delete_candidate, "
    "updated_at = excluded.updated_at, marked_at = excluded.marked_at";

std::string restoreUpsertSQL(std::size_t count) {
  std::string sql(kRestoreUpsertHead);
  for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?)" : ", (?, ?)";
  sql += kRestoreUpsertTail;
  return sql;
}

template <typename Body>
void forEachRestoreBatch(const std::vector<DeleteCandidateStateRestore>& restores, Body body) {
  const std::size_t batch = ReviewStates::kDeleteCandidateRestoreBatchSize;
  for (std::size_t start = 0; start < restores.size(); start += batch) {
    body(std::span<const DeleteCandidateStateRestore>(restores).subspan(
        start, std::min(batch, restores.size() - start)));
  }
}

// The library takes the file read as a delete mark was given (FileAtMark) as the image's file, its
// projection to be read again; the statement ends with the row's predicate.
constexpr std::string_view kTakeFileAtMark =
    "UPDATE media_files SET file_size = ?, modification_time = ?, file_identity = ?, content_sha256 = ?, "
    "projection_revision = 0 WHERE ";

SQLiteV3Bindings fileAtMarkBindings(const FileAtMark& file) {
  return {file.fileSize, file.modificationDate, fileIdentityText(file.identity), file.contentSHA256};
}

}  // namespace

void writeReviewStateRow(SQLiteConnection& connection, std::int64_t mediaFileID, const ReviewState& state,
                         std::optional<double> markedAt) {
  connection.execute(kReviewStateUpsert,
                     reviewStateUpsertBindings(mediaFileID, state, connection.now(), markedAt));
}

void noteDeleteCandidateContent(SQLiteConnection& connection, std::int64_t mediaFileID,
                                const std::optional<FileAtMark>& fileAtMark) {
  static constexpr std::string_view kNotMarked =
      " AND NOT EXISTS (SELECT 1 FROM review_states WHERE media_file_id = ? AND delete_candidate <> 0)";
  if (fileAtMark) {
    SQLiteV3Bindings bindings = fileAtMarkBindings(*fileAtMark);
    bindings.insert(bindings.end(), {mediaFileID, mediaFileID});
    connection.execute(std::string(kTakeFileAtMark) + "id = ?" + std::string(kNotMarked), bindings);
  }
  connection.execute(
      "INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT id, "
      "content_sha256 FROM media_files WHERE id = ?" +
          std::string(kNotMarked),
      {mediaFileID, mediaFileID});
}

std::optional<std::string> deleteCandidateContent(SQLiteConnection& connection, std::string_view path) {
  return connection.query(
      "SELECT COALESCE((SELECT content_sha256 FROM delete_candidate_contents WHERE media_file_id = "
      "media_files.id), content_sha256) FROM media_files WHERE absolute_path = ?",
      {text::standardizedPath(path)}, [](SQLiteRows& rows) -> std::optional<std::string> {
        if (!rows.next()) return std::nullopt;
        return rows.optionalText(0);
      });
}

std::vector<std::optional<ImageFileInfo>> ReviewStates::filesBecomingDeleteCandidates(
    const std::vector<std::string>& paths) {
  std::vector<std::string> standardized;
  standardized.reserve(paths.size());
  for (const std::string& path : paths) standardized.push_back(text::standardizedPath(path));
  std::unordered_map<std::string, ImageFileInfo> found;
  auto guard = connection_.lock();
  sql::forEachInListSlice(standardized, kDeleteCandidateRestoreBatchSize,
                          [&](const std::string& list, const SQLiteV3Bindings& bindings) {
                            connection_.query(
                                "SELECT absolute_path, file_size, modification_time, file_identity FROM "
                                "media_files LEFT JOIN review_states ON review_states.media_file_id = "
                                "media_files.id WHERE missing = 0 AND COALESCE(delete_candidate, 0) = 0 AND "
                                "absolute_path IN " +
                                    list,
                                bindings, [&](SQLiteRows& rows) {
                                  while (rows.next()) {
                                    std::string path = rows.text(0);
                                    found.emplace(path,
                                                  ImageFileInfo{path, rows.int64(1), rows.real(2),
                                                                fileIdentityFromText(rows.optionalText(3))});
                                  }
                                  return 0;
                                });
                          });
  std::vector<std::optional<ImageFileInfo>> files;
  files.reserve(paths.size());
  for (const std::string& path : standardized) {
    const auto file = found.find(path);
    files.push_back(file == found.end() ? std::nullopt : std::optional(file->second));
  }
  return files;
}

std::vector<std::optional<std::string>> ReviewStates::pathsOfImages(
    const std::vector<std::int64_t>& imageIDs) {
  auto guard = connection_.lock();
  std::vector<std::optional<std::string>> paths;
  paths.reserve(imageIDs.size());
  for (std::optional<image_ids::ImageRow>& image : image_ids::find(connection_, imageIDs))
    paths.push_back(image ? std::optional(std::move(image->path)) : std::nullopt);
  return paths;
}

void ReviewStates::updateReviewState(std::string_view path, const ReviewState& state) {
  const std::string standardized = text::standardizedPath(path);
  auto guard = connection_.lock();
  const std::int64_t id = projection_.mediaFileID(standardized);
  connection_.performTransaction([&] {
    if (state.deleteCandidate) noteDeleteCandidateContent(connection_, id);
    const double now = connection_.now();
    connection_.execute(kReviewStateUpsert, reviewStateUpsertBindings(id, state, now, now));
  });
}

std::vector<PickedImageWrite> ReviewStates::updateReviewStates(
    const std::vector<ReviewStateUpdate>& updates) {
  if (updates.empty()) return {};
  std::vector<std::string> paths;
  std::vector<std::int64_t> pickedIDs;
  for (const auto& update : updates) {
    if (update.picked) {
      pickedIDs.push_back(update.picked->imageID);
    } else {
      paths.push_back(text::standardizedPath(update.path));
    }
  }

  // Held from the lookup to the COMMIT, so no id can go stale in between.
  auto guard = connection_.lock();
  const std::vector<std::int64_t> pathIDs = projection_.mediaFileIDs(paths);
  const std::vector<std::optional<image_ids::ImageRow>> picked = image_ids::find(connection_, pickedIDs);
  // The row each entry writes (none for a picked image it may not be written on), and the file a
  // delete mark is given on.
  std::vector<PickedImageWrite> outcome(updates.size(), PickedImageWrite::written);
  std::vector<std::optional<std::int64_t>> ids(updates.size());
  std::vector<const FileAtMark*> filesAtMark(updates.size(), nullptr);
  for (std::size_t i = 0, byPath = 0, byImage = 0; i < updates.size(); ++i) {
    const ReviewStateUpdate& update = updates[i];
    if (!update.picked) {
      ids[i] = pathIDs[byPath++];
      if (update.fileAtMark) filesAtMark[i] = &*update.fileAtMark;
      continue;
    }
    const std::optional<image_ids::ImageRow>& image = picked[byImage++];
    if (!image) {
      outcome[i] = PickedImageWrite::gone;
      continue;
    }
    // The file read as the mark is given is the image's only where the image still is.
    const bool readHere = update.fileAtMark && image->path == text::standardizedPath(update.path);
    const std::optional<std::string> held =
        readHere ? std::optional(update.fileAtMark->contentSHA256) : image->contentSHA256;
    const std::optional<std::string>& shown = update.picked->contentSHA256;
    if (held && shown && *held != *shown) {
      outcome[i] = PickedImageWrite::changed;
      continue;
    }
    ids[i] = image->mediaFileID;
    if (readHere) filesAtMark[i] = &*update.fileAtMark;
  }
  const double now = connection_.now();
  connection_.performTransaction([&] {
    // In request order, so a later entry for the same image overwrites an earlier one.
    for (std::size_t i = 0; i < updates.size(); ++i) {
      if (!ids[i]) continue;
      if (updates[i].state.deleteCandidate)
        noteDeleteCandidateContent(connection_, *ids[i],
                                   filesAtMark[i] ? std::optional(*filesAtMark[i]) : std::nullopt);
      connection_.execute(kReviewStateUpsert, reviewStateUpsertBindings(*ids[i], updates[i].state, now, now));
    }
  });
  return outcome;
}

std::vector<ImageRecord> ReviewStates::restoreDeleteCandidateStates(
    const std::vector<DeleteCandidateStateRestore>& requested) {
  if (requested.empty()) return {};

  // Held from the first read to the COMMIT, so the records returned are the ones the write was
  // based on.
  auto guard = connection_.lock();

  // A picked image goes back where it is now; one no record stands for any more, or one another
  // entry names already, gets nothing.
  std::vector<std::int64_t> pickedIDs;
  for (const auto& restore : requested) {
    if (restore.picked) pickedIDs.push_back(restore.picked->imageID);
  }
  const std::vector<std::optional<image_ids::ImageRow>> picked = image_ids::find(connection_, pickedIDs);
  std::vector<DeleteCandidateStateRestore> restores;
  restores.reserve(requested.size());
  std::unordered_set<std::string> seen;
  std::size_t byImage = 0;
  for (const auto& restore : requested) {
    if (restore.picked) {
      const std::optional<image_ids::ImageRow>& image = picked[byImage++];
      if (!image || seen.contains(image->path)) continue;
      seen.insert(image->path);
      restores.push_back({image->path, restore.deleteCandidate, restore.picked});
      continue;
    }
    DeleteCandidateStateRestore standardized{text::standardizedPath(restore.path), restore.deleteCandidate};
    if (!seen.insert(standardized.path).second) {
      throw Error::executionFailed("Delete-candidate restore contains duplicate paths");
    }
    restores.push_back(std::move(standardized));
  }
  if (restores.empty()) return {};

  std::unordered_map<std::string, ImageRecord> loaded;
  forEachRestoreBatch(restores, [&](std::span<const DeleteCandidateStateRestore> batch) {
    SQLiteV3Bindings paths;
    paths.reserve(batch.size());
    for (const auto& restore : batch) paths.emplace_back(restore.path);
    for (ImageRecord& record : search_.selectRecords(
             "", "media_files.absolute_path IN " + sql::inListPlaceholders(batch.size()), paths,
             ImageSearchSortV3::modificationDateDescending, static_cast<std::int64_t>(batch.size()), 0)) {
      std::string key = record.file.path;
      loaded.insert_or_assign(std::move(key), std::move(record));
    }
  });
  for (const auto& restore : restores) {
    if (!loaded.contains(restore.path)) throw Error::recordNotFound(restore.path);
  }

  // Every statement of this transaction reports a failed step with the restore's own text.
  const double now = connection_.now();
  connection_.executeDeleteCandidateRestore("BEGIN IMMEDIATE", {});
  try {
    // An image that is a candidate again has the mark that was taken off it back, on the bytes it
    // was given on: the library's note of them, kept since the mark went, else the bytes the person
    // saw, else what the library read; never what the file holds now. A file saved anew since is
    // then changed since it was marked, and is not trashed for it.
    for (const auto& restore : restores) {
      const ImageRecord& record = loaded.at(restore.path);
      if (!restore.deleteCandidate || record.reviewState.deleteCandidate) continue;
      connection_.executeDeleteCandidateRestore(
          "INSERT OR IGNORE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT id, "
          "COALESCE(?, content_sha256) FROM media_files WHERE absolute_path = ?",
          {restore.picked ? restore.picked->contentSHA256 : std::nullopt, restore.path});
    }
    forEachRestoreBatch(restores, [&](std::span<const DeleteCandidateStateRestore> batch) {
      SQLiteV3Bindings bindings;
      bindings.reserve(batch.size() * 2 + 2);
      for (const auto& restore : batch) {
        bindings.emplace_back(restore.path);
        bindings.emplace_back(restore.deleteCandidate ? 1 : 0);
      }
      bindings.emplace_back(now);
      bindings.emplace_back(now);
      connection_.executeDeleteCandidateRestore(restoreUpsertSQL(batch.size()), bindings);
    });
    connection_.executeDeleteCandidateRestore("COMMIT", {});
  } catch (...) {
    try {
      connection_.execute("ROLLBACK");
    } catch (const std::exception& error) {
      // SQLite may have rolled back on its own already (a full disk, an I/O error).
      platform::logDebug("Database", std::string("ROLLBACK after a failed restore: ") + error.what());
    }
    throw;
  }

  std::vector<ImageRecord> result;
  result.reserve(restores.size());
  for (const auto& restore : restores) {
    // Paths are unique, so each loaded record is handed out once.
    ImageRecord record = std::move(loaded.at(restore.path));
    record.reviewState.deleteCandidate = restore.deleteCandidate;
    result.push_back(std::move(record));
  }
  return result;
}

}  // namespace lorvex
