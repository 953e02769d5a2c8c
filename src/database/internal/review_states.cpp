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
#include "database/internal/row_mappers.h"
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

// Written by the record's row: the entries were resolved to their records (wherever their images
// are now) before the transaction, and a row names its record whatever path it has.
constexpr std::string_view kRestoreUpsertHead =
    "WITH requested(media_file_id, delete_candidate) AS ( VALUES ";
constexpr std::string_view kRestoreUpsertTail =
    " ) INSERT INTO review_states (media_file_id, favorite, delete_candidate, notes, updated_at, marked_at) "
    "SELECT requested.media_file_id, COALESCE(review_states.favorite, 0), requested.delete_candidate, "
    "review_states.notes, ?, ? FROM requested LEFT JOIN review_states ON review_states.media_file_id = "
    "requested.media_file_id "
    // Without "WHERE 1" SQLite reads the upsert's ON as a join constraint of the SELECT.
    "WHERE 1 ON CONFLICT(media_file_id) DO UPDATE SET delete_candidate = excluded.delete_candidate, "
    "updated_at = excluded.updated_at, marked_at = excluded.marked_at";

std::string restoreUpsertSQL(std::size_t count) {
  std::string sql(kRestoreUpsertHead);
  for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?)" : ", (?, ?)";
  sql += kRestoreUpsertTail;
  return sql;
}

template <typename Item, typename Body>
void forEachRestoreBatch(const std::vector<Item>& items, Body body) {
  const std::size_t batch = ReviewStates::kDeleteCandidateRestoreBatchSize;
  for (std::size_t start = 0; start < items.size(); start += batch) {
    body(std::span<const Item>(items).subspan(start, std::min(batch, items.size() - start)));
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

std::vector<std::optional<RecordedImageFile>> ReviewStates::filesOfImages(
    const std::vector<std::int64_t>& imageIDs) {
  auto guard = connection_.lock();
  const std::vector<std::optional<image_ids::ImageRow>> images = image_ids::find(connection_, imageIDs);
  std::vector<std::int64_t> rowIDs;
  rowIDs.reserve(images.size());
  for (const std::optional<image_ids::ImageRow>& image : images) {
    if (image) rowIDs.push_back(image->mediaFileID);
  }
  std::unordered_map<std::int64_t, RecordedImageFile> files;
  sql::forEachInListSlice(
      rowIDs, kDeleteCandidateRestoreBatchSize,
      [&](const std::string& list, const SQLiteV3Bindings& bindings) {
        connection_.query(
            "SELECT media_files.id, absolute_path, file_size, modification_time, "
            "file_identity, missing, COALESCE(delete_candidate, 0) FROM media_files LEFT "
            "JOIN review_states ON review_states.media_file_id = media_files.id WHERE "
            "media_files.id IN " +
                list,
            bindings, [&](SQLiteRows& rows) {
              while (rows.next()) {
                files.emplace(rows.int64(0),
                              RecordedImageFile{ImageFileInfo{rows.text(1), rows.int64(2), rows.real(3),
                                                              fileIdentityFromText(rows.optionalText(4))},
                                                rows.int64(5) != 0, rows.int64(6) != 0});
              }
              return 0;
            });
      });
  std::vector<std::optional<RecordedImageFile>> result;
  result.reserve(images.size());
  for (const std::optional<image_ids::ImageRow>& image : images) {
    const auto file = image ? files.find(image->mediaFileID) : files.end();
    result.push_back(file == files.end() ? std::nullopt : std::optional(file->second));
  }
  return result;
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

std::vector<RestoredDeleteCandidate> ReviewStates::restoreDeleteCandidateStates(
    const std::vector<DeleteCandidateStateRestore>& requested) {
  using Outcome = RestoredDeleteCandidate::Outcome;
  if (requested.empty()) return {};

  // A path entry names its record: two of them naming one are refused before anything is read.
  std::vector<std::string> paths;
  {
    std::unordered_set<std::string> seen;
    for (const auto& restore : requested) {
      if (restore.picked) continue;
      std::string path = text::standardizedPath(restore.path);
      if (!seen.insert(path).second) {
        throw Error::executionFailed("Delete-candidate restore contains duplicate paths");
      }
      paths.push_back(std::move(path));
    }
  }

  // Held from the first read to the COMMIT, so the records returned are the ones the write was
  // based on.
  auto guard = connection_.lock();
  const std::vector<std::int64_t> pathIDs = projection_.mediaFileIDs(paths);
  std::vector<std::int64_t> pickedIDs;
  for (const auto& restore : requested) {
    if (restore.picked) pickedIDs.push_back(restore.picked->imageID);
  }
  const std::vector<std::optional<image_ids::ImageRow>> picked = image_ids::find(connection_, pickedIDs);
  const auto nameHeld = [&](const std::string& path) {
    return connection_.query("SELECT 1 FROM media_files WHERE absolute_path = ? AND missing = 0",
                             {text::standardizedPath(path)}, rows::exists);
  };

  // What each entry writes: a record's row, once (the first entry naming it), or the marks of an
  // image that wait for its bytes.
  struct Target {
    Outcome outcome = Outcome::notFound;
    std::optional<std::int64_t> row;
    bool writesRow = false;
    std::optional<std::int64_t> waitingMarkID;
  };
  std::vector<Target> targets(requested.size());
  std::vector<std::int64_t> rowsWritten;
  std::unordered_set<std::int64_t> named;
  // The path of each row written, as the lookups read it: what the loaded records are matched by.
  std::unordered_map<std::string, std::int64_t> rowOfPath;
  for (std::size_t i = 0, byPath = 0, byImage = 0; i < requested.size(); ++i) {
    const DeleteCandidateStateRestore& restore = requested[i];
    Target& target = targets[i];
    if (!restore.picked) {
      target.outcome = Outcome::restored;
      target.row = pathIDs[byPath];
      rowOfPath.emplace(paths[byPath++], *target.row);
    } else if (const std::optional<image_ids::ImageRow>& image = picked[byImage++]) {
      // A file not at its place (removed, its disk not there) shows nowhere: its mark stays as it
      // is, and comes back with the file as it was.
      if (image->isMissing) continue;
      target.outcome = Outcome::restored;
      target.row = image->mediaFileID;
      rowOfPath.emplace(image->path, image->mediaFileID);
    } else if (const auto waiting = image_ids::findWaiting(connection_, restore.picked->imageID)) {
      // Its file went and another took its name: its marks wait for its bytes, and change there.
      target.waitingMarkID = waiting->waitingMarkID;
      target.outcome = nameHeld(waiting->lastPath) ? Outcome::nameTaken : Outcome::notFound;
    } else {
      target.outcome = nameHeld(restore.path) ? Outcome::nameTaken : Outcome::notFound;
    }
    if (target.row && named.insert(*target.row).second) {
      target.writesRow = true;
      rowsWritten.push_back(*target.row);
    }
  }

  std::unordered_map<std::int64_t, ImageRecord> loaded;
  forEachRestoreBatch(rowsWritten, [&](std::span<const std::int64_t> batch) {
    SQLiteV3Bindings ids;
    ids.reserve(batch.size());
    for (const std::int64_t row : batch) ids.emplace_back(row);
    for (ImageRecord& record : search_.selectRecords(
             "", "media_files.id IN " + sql::inListPlaceholders(batch.size()), ids,
             ImageSearchSortV3::modificationDateDescending, static_cast<std::int64_t>(batch.size()), 0)) {
      const auto row = rowOfPath.find(record.file.path);
      if (row != rowOfPath.end()) loaded.insert_or_assign(row->second, std::move(record));
    }
  });
  // Read under the same lock as the lookups: every row is there.
  for (const auto& [path, row] : rowOfPath) {
    if (!loaded.contains(row)) throw Error::recordNotFound(path);
  }

  // Every statement of this transaction reports a failed step with the restore's own text.
  const double now = connection_.now();
  std::vector<std::int64_t> marked;
  connection_.executeDeleteCandidateRestore("BEGIN IMMEDIATE", {});
  try {
    // A delete mark put back is the one taken off, on the bytes it was given on: as the record
    // showed them when the mark went, over any note of the library (a mark given since on other
    // bytes replaced it), else the library's note, kept since the mark went, else the bytes the
    // person saw, else what the library read; never what the file holds now. A file saved anew
    // since is then changed since it was marked, and is not trashed for it.
    for (std::size_t i = 0; i < requested.size(); ++i) {
      const DeleteCandidateStateRestore& restore = requested[i];
      const Target& target = targets[i];
      if (!target.writesRow || !restore.deleteCandidate) continue;
      marked.push_back(*target.row);
      if (loaded.at(*target.row).reviewState.deleteCandidate) continue;
      if (restore.markedContentSHA256) {
        connection_.executeDeleteCandidateRestore(
            "INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256) VALUES (?, ?)",
            {*target.row, *restore.markedContentSHA256});
      } else {
        connection_.executeDeleteCandidateRestore(
            "INSERT OR IGNORE INTO delete_candidate_contents (media_file_id, content_sha256) SELECT id, "
            "COALESCE(?, content_sha256) FROM media_files WHERE id = ?",
            {restore.picked ? restore.picked->contentSHA256 : std::nullopt, *target.row});
      }
    }
    std::vector<std::pair<std::int64_t, bool>> rowFlags;
    rowFlags.reserve(rowsWritten.size());
    for (std::size_t i = 0; i < requested.size(); ++i) {
      if (targets[i].writesRow) rowFlags.emplace_back(*targets[i].row, requested[i].deleteCandidate);
    }
    forEachRestoreBatch(rowFlags, [&](std::span<const std::pair<std::int64_t, bool>> batch) {
      SQLiteV3Bindings bindings;
      bindings.reserve(batch.size() * 2 + 2);
      for (const auto& [row, deleteCandidate] : batch) {
        bindings.emplace_back(row);
        bindings.emplace_back(deleteCandidate ? 1 : 0);
      }
      bindings.emplace_back(now);
      bindings.emplace_back(now);
      connection_.executeDeleteCandidateRestore(restoreUpsertSQL(batch.size()), bindings);
    });
    for (std::size_t i = 0; i < requested.size(); ++i) {
      const DeleteCandidateStateRestore& restore = requested[i];
      const std::optional<std::int64_t>& waiting = targets[i].waitingMarkID;
      if (!waiting) continue;
      const int flag = restore.deleteCandidate ? 1 : 0;
      connection_.executeDeleteCandidateRestore(
          "UPDATE waiting_marks SET delete_candidate = ?, delete_candidate_content = CASE WHEN ? <> 0 AND "
          "delete_candidate = 0 THEN COALESCE(?, delete_candidate_content, ?, content_sha256) ELSE "
          "delete_candidate_content END WHERE id = ?",
          {flag, flag, restore.markedContentSHA256, restore.picked->contentSHA256, *waiting});
      // Marks that hold nothing any more wait for nothing.
      connection_.executeDeleteCandidateRestore(
          "DELETE FROM waiting_marks WHERE id = ? AND favorite = 0 AND delete_candidate = 0 AND notes IS "
          "NULL AND NOT EXISTS (SELECT 1 FROM waiting_mark_concepts WHERE waiting_mark_id = "
          "waiting_marks.id)",
          {*waiting});
    }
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

  // The bytes each delete mark now stands on, as the records tell it.
  std::unordered_map<std::int64_t, std::optional<std::string>> markedContents;
  sql::forEachInListSlice(marked, kDeleteCandidateRestoreBatchSize,
                          [&](const std::string& list, const SQLiteV3Bindings& bindings) {
                            connection_.query(
                                "SELECT media_file_id, content_sha256 FROM delete_candidate_contents WHERE "
                                "media_file_id IN " +
                                    list,
                                bindings, [&](SQLiteRows& rows) {
                                  while (rows.next())
                                    markedContents.emplace(rows.int64(0), rows.optionalText(1));
                                  return 0;
                                });
                          });
  for (const std::int64_t row : rowsWritten) {
    ImageRecord& record = loaded.at(row);
    const auto content = markedContents.find(row);
    record.markedContentSHA256 = content != markedContents.end() ? content->second : std::nullopt;
  }

  std::vector<RestoredDeleteCandidate> result;
  result.reserve(requested.size());
  for (std::size_t i = 0; i < requested.size(); ++i) {
    const Target& target = targets[i];
    RestoredDeleteCandidate answer{target.outcome, std::nullopt};
    if (target.row) {
      answer.record = loaded.at(*target.row);
      // The flag written on the record: the first entry's that named it.
      if (target.writesRow) {
        answer.record->reviewState.deleteCandidate = requested[i].deleteCandidate;
        loaded.at(*target.row).reviewState.deleteCandidate = requested[i].deleteCandidate;
      }
    }
    result.push_back(std::move(answer));
  }
  return result;
}

}  // namespace lorvex
