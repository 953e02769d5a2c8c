// Media file scan bookkeeping: what a scan asks and records about files between projections.
// Rows are never deleted here; a vanished file is marked missing and keeps its review state.
#include "database/internal/scan_bookkeeping.h"

#include <algorithm>
#include <string>
#include <vector>

#include "database/internal/mark_handovers.h"
#include "database/internal/record_life.h"
#include "database/internal/row_mappers.h"
#include "database/internal/search_query_compiler.h"
#include "database/internal/sql_paths.h"
#include "database/internal/thumbnail_jobs.h"
#include "model/text/paths.h"

namespace lorvex {

namespace {

// A record whose file is no longer at its path goes missing, or is away when its file system is not
// mounted where it was: an unplugged disk is neither emptied nor deleted (record_life::kGoneFromPath:
// one whose move to the Trash is under way is left to the move).

// A path and everything under it, as a range of the path index: marking one vanished file costs
// a lookup, not a walk of the whole table (a folder renamed back mid-scan leaves thousands).
const std::string& markMissingUnder() {
  static const std::string statement =
      record_life::update(record_life::kGoneFromPath, sql::pathRangePredicate("absolute_path")) +
      " RETURNING id, life";
  return statement;
}

// The ids of the rows of such an UPDATE … RETURNING id, life that went missing.
std::vector<std::int64_t> missingIDs(SQLiteRows& rows) {
  std::vector<std::int64_t> ids;
  while (rows.next()) {
    if (lifeFromText(rows.text(1)) == MarkHolder::Life::missing) ids.push_back(rows.int64(0));
  }
  return ids;
}

// As markMissingUnder, also for an image whose move to the Trash was under way: it went to the
// Trash.
const std::string& markTrashedUnder() {
  static const std::string statement =
      record_life::update(record_life::kTrashMoveDone, sql::pathRangePredicate("absolute_path")) +
      " RETURNING id";
  return statement;
}

// Modification times are the same time when closer than the library's tolerance
// (hasSizeAndTime), in SQL, for a time bound at `?`.
constexpr std::string_view kOtherTimeThan = "abs(modification_time - ?) >= 0.001";

// A path predicate binds three values per path: this many paths keep one statement within the
// bound-list limit, however many folders a caller names.
constexpr std::size_t kPathsPerStatement = search::kMaxBoundListLength / 3;

const std::string kIndexedFileStateColumns =
    "SELECT absolute_path, file_size, modification_time, projection_revision, missing, content_sha256, "
    "file_identity, " +
    std::string(kMarksAwaitIdentity) + " FROM media_files ";

IndexedImageFileState indexedFileStateOf(SQLiteRows& rows) {
  return {
      ImageFileInfo{rows.text(0), rows.int64(1), rows.real(2), fileIdentityFromText(rows.optionalText(6))},
      rows.int64(3), rows.int64(4) != 0, rows.optionalText(5), rows.int64(7) != 0};
}

// The first row's id and life, of an UPDATE … RETURNING id, life.
std::optional<std::pair<std::int64_t, MarkHolder::Life>> idAndLife(SQLiteRows& rows) {
  if (!rows.next()) return std::nullopt;
  return std::pair{rows.int64(0), lifeFromText(rows.text(1))};
}

template <typename Body>
void forEachPathChunk(const std::vector<std::string>& paths, Body body) {
  for (std::size_t start = 0; start < paths.size(); start += kPathsPerStatement) {
    const std::size_t end = std::min(paths.size(), start + kPathsPerStatement);
    body(std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                  paths.begin() + static_cast<std::ptrdiff_t>(end)));
  }
}

}  // namespace

std::optional<IndexedImageFileState> ScanBookkeeping::indexedFileState(std::string_view path) {
  auto guard = connection_.lock();
  return connection_.query(kIndexedFileStateColumns + "WHERE absolute_path = ?",
                           {text::standardizedPath(path)},
                           [](SQLiteRows& rows) -> std::optional<IndexedImageFileState> {
                             if (!rows.next()) return std::nullopt;
                             return indexedFileStateOf(rows);
                           });
}

bool ScanBookkeeping::hasFilesNeedingReprojection(const std::vector<std::string>& paths) {
  const auto standardized = sql::standardizedUniquePaths(paths);
  if (standardized.empty()) return false;
  // A pure read of committed rows: beside the writer, so that it never waits for a scan's batch.
  // The revision goes first, as two ranges of its index: only rows of another revision are read,
  // which in a library that is up to date are none, however many files the folders hold. The
  // folders are tested on those rows alone.
  return reader_.performRead([&] {
    bool found = false;
    forEachPathChunk(standardized, [&](const std::vector<std::string>& chunk) {
      if (found) return;
      SQLiteV3Bindings bindings{kMetadataProjectionRevision, kMetadataProjectionRevision};
      for (auto& binding : sql::pathPrefixBindings(chunk)) bindings.push_back(std::move(binding));
      found = reader_.query(
          "SELECT 1 FROM media_files INDEXED BY idx_media_files_projection_revision WHERE "
          "(projection_revision < ? "
          "OR projection_revision > ?) AND missing = 0 AND " +
              sql::pathPrefixPredicate("absolute_path", chunk.size()) + " LIMIT 1",
          bindings, rows::exists);
    });
    return found;
  });
}

void ScanBookkeeping::markObserved(const ImageFileInfo& file, std::int64_t jobID) {
  const std::string path = text::standardizedPath(file.path);
  const SQLiteV3Bindings changed{path, file.fileSize, file.modificationDate};
  const std::string otherFile =
      "absolute_path = ? AND (file_size <> ? OR " + std::string(kOtherTimeThan) + ")";
  // The two clearing statements compare with the stored values before the last one overwrites them.
  connection_.performLockedTransaction([&] {
    connection_.execute(
        "UPDATE image_properties SET thumbnail_key = NULL WHERE media_file_id IN (SELECT id FROM media_files "
        "WHERE " +
            otherFile + ")",
        changed);
    connection_.execute("UPDATE media_files SET content_sha256 = NULL WHERE " + otherFile, changed);
    const auto id = connection_.query(
        "UPDATE media_files SET file_size = ?, modification_time = ?, last_seen_indexing_job_id "
        "= ?, file_identity = COALESCE(?, file_identity), file_system_id = COALESCE(?, file_system_id), "
        "born_at = COALESCE(?, born_at) WHERE absolute_path = ? RETURNING id, life",
        {file.fileSize, file.modificationDate, jobID, fileIdentityText(file.identity), fileSystemIDOf(file),
         file.birthTime, path},
        idAndLife);
    if (id) handovers_.seenAgain(id->first, id->second);
  });
}

void ScanBookkeeping::noteGone(const std::vector<std::int64_t>& goneIDs) {
  // A copy of their bytes may take their marks at the end of the scan, once every path was seen
  // (until then a record's own file may turn up elsewhere).
  for (const std::int64_t id : goneIDs) noteGoneWithMarks(connection_, id);
}

void ScanBookkeeping::followGoneRecords(const MarkFollowing& following) {
  connection_.performLockedTransaction([&] {
    const std::vector<std::int64_t> gone = connection_.query(
        "SELECT media_file_id FROM gone_media_files ORDER BY media_file_id", {}, rows::int64Column);
    if (!gone.empty()) {
      handovers_.followGone(gone, following);
      connection_.execute("DELETE FROM gone_media_files", {});
    }
    // The Trash no longer held their file before this scan of every folder began, and the scan met
    // their bytes nowhere: nothing can bring them back. (Their file, put back meanwhile, took them
    // back where the scan met it; bytes met in a file that did not take them keep them waiting, and
    // so does a file or folder the scan could not read.) The concepts they were assigned to by hand
    // go with them (waiting_mark_concepts cascades).
    if (following.wholeLibraryJob) {
      const std::int64_t job = *following.wholeLibraryJob;
      connection_.execute(
          "DELETE FROM waiting_marks WHERE trash_item_gone_after_job < ? AND NOT EXISTS (SELECT 1 FROM "
          "media_files WHERE media_files.content_sha256 = waiting_marks.content_sha256 AND media_files.life "
          "= " +
              std::string(record_life::kLive) +
              ") AND NOT EXISTS (SELECT 1 FROM indexing_queue_items WHERE job_id = ? AND (status = "
              "'failed' OR failure_message IS NOT NULL))",
          {job, job});
    }
  });
}

void ScanBookkeeping::markSeenAfterFailure(std::string_view path, std::int64_t jobID) {
  const std::string standardized = text::standardizedPath(path);
  connection_.performLockedTransaction([&] {
    const auto id = connection_.query(
        "UPDATE media_files SET last_seen_indexing_job_id = ?, projection_revision = ? "
        "WHERE absolute_path = ? RETURNING id, life",
        {jobID, kMetadataProjectionRevision, standardized}, idAndLife);
    if (id) handovers_.seenAgain(id->first, id->second);
  });
}

void ScanBookkeeping::markContentChanged(std::string_view path) {
  auto guard = connection_.lock();
  connection_.execute("UPDATE media_files SET projection_revision = 0 WHERE absolute_path = ?",
                      {text::standardizedPath(path)});
}

void ScanBookkeeping::markMissingIfNotSeen(std::int64_t jobID, const std::vector<std::string>& rootPaths) {
  const auto roots = sql::standardizedUniquePaths(rootPaths);
  if (roots.empty()) return;
  // One transaction, so a run's roots are all marked or none is.
  connection_.performLockedTransaction([&] {
    std::vector<std::int64_t> gone;
    forEachPathChunk(roots, [&](const std::vector<std::string>& chunk) {
      auto bindings = sql::pathPrefixBindings(chunk);
      bindings.emplace_back(jobID);
      const auto ids =
          connection_.query(record_life::update(record_life::kGoneFromPath,
                                                sql::pathPrefixPredicate("absolute_path", chunk.size()) +
                                                    " AND COALESCE(last_seen_indexing_job_id, -1) <> ?") +
                                " RETURNING id, life",
                            bindings, missingIDs);
      gone.insert(gone.end(), ids.begin(), ids.end());
    });
    noteGone(gone);
  });
}

void ScanBookkeeping::markMissing(const std::vector<std::string>& paths) {
  connection_.performLockedTransaction([&] {
    std::vector<std::int64_t> gone;
    for (const auto& given : paths) {
      const std::string path = text::standardizedPath(given);
      if (path.empty()) continue;
      const auto ids = connection_.query(markMissingUnder(), sql::pathRangeBindings(path), missingIDs);
      gone.insert(gone.end(), ids.begin(), ids.end());
    }
    noteGone(gone);
  });
}

void ScanBookkeeping::markTrashedPathsMissing(const std::vector<std::string>& paths) {
  connection_.performLockedTransaction([&] {
    for (const auto& given : paths) {
      const std::string path = text::standardizedPath(given);
      if (path.empty()) continue;
      const auto ids = connection_.query(markTrashedUnder(), sql::pathRangeBindings(path), rows::int64Column);
      thumbnails_.clearThumbnailKeysForMediaFiles(ids);
      for (const std::int64_t id : ids)
        connection_.execute("DELETE FROM trash_moves_under_way WHERE media_file_id = ?", {id});
    }
  });
}

void ScanBookkeeping::noteTrashMoveUnderWay(const TrashMoveUnderWay& move) {
  const std::string path = text::standardizedPath(move.path);
  connection_.performLockedTransaction([&] {
    connection_.execute(
        "INSERT OR REPLACE INTO trash_moves_under_way (media_file_id, started_at, file_identity) "
        "SELECT id, ?, ? FROM media_files WHERE absolute_path = ?",
        {move.startedAt, fileIdentityText(move.identity), path});
    connection_.execute(record_life::update(record_life::kTrashMoveBegins, "absolute_path = ?"), {path});
  });
}

void ScanBookkeeping::forgetTrashMoveUnderWay(std::string_view path) {
  const std::string standardized = text::standardizedPath(path);
  connection_.performLockedTransaction([&] {
    connection_.execute(
        "DELETE FROM trash_moves_under_way WHERE media_file_id = (SELECT id FROM media_files WHERE "
        "absolute_path = ?)",
        {standardized});
    // The file stayed where it was, as far as the program knows: the next scan tells.
    connection_.execute(record_life::update(record_life::kTrashMoveFailed, "absolute_path = ?"),
                        {standardized});
  });
}

std::vector<TrashMoveUnderWay> ScanBookkeeping::trashMovesUnderWay() {
  auto guard = connection_.lock();
  // Read at every launch, before the first page. CROSS JOIN keeps the few moves as the outer loop:
  // with a plain join SQLite walked every path of the library in order (for the ORDER BY) and
  // looked each up among the moves, some ten milliseconds at 100,000 images for none.
  return connection_.query(
      "SELECT media_files.absolute_path, trash_moves_under_way.started_at, "
      "trash_moves_under_way.file_identity FROM trash_moves_under_way "
      "CROSS JOIN media_files ON media_files.id = trash_moves_under_way.media_file_id ORDER BY "
      "media_files.absolute_path",
      {}, [](SQLiteRows& rows) {
        std::vector<TrashMoveUnderWay> moves;
        while (rows.next()) {
          moves.push_back({rows.text(0), rows.real(1), fileIdentityFromText(rows.optionalText(2))});
        }
        return moves;
      });
}

std::optional<std::string> ScanBookkeeping::recordLife(std::string_view path) {
  auto guard = connection_.lock();
  return connection_.query("SELECT life FROM media_files WHERE absolute_path = ?",
                           {text::standardizedPath(path)},
                           [](SQLiteRows& rows) -> std::optional<std::string> {
                             if (!rows.next()) return std::nullopt;
                             return rows.text(0);
                           });
}

std::vector<WaitingMarks> ScanBookkeeping::waitingMarks() {
  auto guard = connection_.lock();
  return connection_.query(
      "SELECT last_path, life, favorite, delete_candidate, notes FROM waiting_marks ORDER BY last_path, id",
      {}, [](SQLiteRows& rows) {
        std::vector<WaitingMarks> found;
        while (rows.next()) {
          found.push_back(
              {rows.text(0), rows.text(1), {rows.int64(2) != 0, rows.int64(3) != 0, rows.optionalText(4)}});
        }
        return found;
      });
}

std::vector<WaitingMarksInTheTrash> ScanBookkeeping::waitingMarksInTheTrash() {
  auto guard = connection_.lock();
  return connection_.query(
      "SELECT id, last_path, file_identity, file_system_id FROM waiting_marks WHERE life = " +
          std::string(record_life::kTrashed) + " AND trash_item_gone_after_job IS NULL ORDER BY id",
      {}, [](SQLiteRows& rows) {
        std::vector<WaitingMarksInTheTrash> found;
        while (rows.next()) {
          std::optional<std::uint64_t> fileSystem;
          if (const auto id = rows.optionalInt64(3)) fileSystem = static_cast<std::uint64_t>(*id);
          found.push_back(
              {rows.int64(0), rows.text(1), fileIdentityFromText(rows.optionalText(2)), fileSystem});
        }
        return found;
      });
}

void ScanBookkeeping::noteWaitingMarksGoneFromTheTrash(const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  // Jobs are never deleted: a job of a higher id began after this.
  connection_.performLockedTransaction([&] {
    sql::forEachInListSlice(
        ids, search::kMaxBoundListLength, [&](const std::string& list, const SQLiteV3Bindings& bindings) {
          connection_.execute(
              "UPDATE waiting_marks SET trash_item_gone_after_job = (SELECT COALESCE(MAX(id), 0) FROM "
              "indexing_jobs) WHERE trash_item_gone_after_job IS NULL AND id IN " +
                  list,
              bindings);
        });
  });
}

void ScanBookkeeping::forgetWaitingMarksUnder(const std::string& folder,
                                              const std::vector<std::string>& stillRegistered) {
  const std::string path = text::standardizedPath(folder);
  if (path.empty()) return;
  const std::vector<std::string> kept = sql::standardizedUniquePaths(stillRegistered);
  connection_.performLockedTransaction([&] {
    const auto under = connection_.query(
        "SELECT id, last_path FROM waiting_marks WHERE " + sql::pathRangePredicate("last_path"),
        sql::pathRangeBindings(path), [](SQLiteRows& rows) {
          std::vector<std::pair<std::int64_t, std::string>> found;
          while (rows.next()) found.emplace_back(rows.int64(0), rows.text(1));
          return found;
        });
    for (const auto& [id, lastPath] : under) {
      if (!owningRootPath(lastPath, kept))
        connection_.execute("DELETE FROM waiting_marks WHERE id = ?", {id});
    }
  });
}

std::unordered_map<std::string, StoredMediaFile> ScanBookkeeping::storedFiles(
    const std::vector<std::string>& paths) {
  std::unordered_map<std::string, StoredMediaFile> stored;
  sql::forEachInListSlice(
      paths, search::kMaxBoundListLength, [&](const std::string& list, SQLiteV3Bindings bindings) {
        connection_.query(
            "SELECT absolute_path, id, file_size, modification_time, projection_revision, missing, "
            "file_identity, life, file_system_id, " +
                std::string(kMarksAwaitIdentity) +
                ", born_at IS NOT NULL FROM media_files WHERE absolute_path IN " + list,
            bindings, [&](SQLiteRows& rows) {
              while (rows.next()) {
                stored[rows.text(0)] = {rows.int64(1),         rows.int64(2),
                                        rows.real(3),          rows.int64(4),
                                        rows.int64(5) != 0,    fileIdentityFromText(rows.optionalText(6)),
                                        rows.int64(9) != 0,    lifeFromText(rows.text(7)),
                                        rows.optionalInt64(8), rows.int64(10) != 0};
              }
              return 0;
            });
      });
  return stored;
}

void ScanBookkeeping::observeStoredFiles(
    std::int64_t jobID, const std::vector<std::pair<StoredMediaFile, const ImageFileInfo*>>& files) {
  std::vector<std::int64_t> same;
  std::vector<std::pair<std::int64_t, double>> retimed;
  std::vector<std::pair<std::int64_t, MarkHolder::Life>> seenAgain;
  std::vector<std::pair<const StoredMediaFile*, const ImageFileInfo*>> moved;
  std::vector<std::pair<std::int64_t, const ImageFileInfo*>> identified;
  for (const auto& [row, file] : files) {
    if (hasSizeAndTime({{}, row.fileSize, row.modificationTime}, *file)) {
      same.push_back(row.id);
      // Within the tolerance, as markObserved: the time is kept as seen, what was read of the file too.
      if (row.modificationTime != file->modificationDate)
        retimed.emplace_back(row.id, file->modificationDate);
      if (row.missing || row.life == MarkHolder::Life::away) seenAgain.emplace_back(row.id, row.life);
      // An older library learns its files' identities, file systems and births as it sees them; a
      // record whose file is read on another file system now (moved with its folder by an earlier
      // version, which kept the old one) takes it, or it would be away for ever once the file goes.
      // What the read did not find is not written again at every scan.
      if ((file->identity && row.identity != file->identity) ||
          (file->fileSystemID && row.fileSystemID != fileSystemIDOf(*file)) ||
          (!row.bornKnown && file->birthTime))
        identified.emplace_back(row.id, file);
    } else {
      moved.emplace_back(&row, file);
    }
  }
  // A life set rewrites the browse indexes' entries (they hold `missing`) even when it keeps its
  // value: only the rows that were missing or away get it.
  sql::forEachInListSlice(
      same, search::kMaxBoundListLength, [&](const std::string& list, const SQLiteV3Bindings& bindings) {
        connection_.execute("UPDATE media_files SET last_seen_indexing_job_id = ? WHERE id IN " + list,
                            sql::prefixedBindings({jobID}, bindings));
      });
  for (const auto& [id, time] : retimed)
    connection_.execute("UPDATE media_files SET modification_time = ? WHERE id = ?", {time, id});
  for (const auto& [id, life] : seenAgain) handovers_.seenAgain(id, life);
  for (const auto& [id, file] : identified) {
    connection_.execute(
        "UPDATE media_files SET file_identity = COALESCE(?, file_identity), file_system_id = COALESCE(?, "
        "file_system_id), born_at = COALESCE(?, born_at) WHERE id = ?",
        {fileIdentityText(file->identity), fileSystemIDOf(*file), file->birthTime, id});
  }
  for (const auto& [row, file] : moved) {
    connection_.execute("UPDATE image_properties SET thumbnail_key = NULL WHERE media_file_id = ?",
                        {row->id});
    connection_.execute(
        "UPDATE media_files SET content_sha256 = NULL, file_size = ?, modification_time = ?, "
        "last_seen_indexing_job_id = ?, file_identity = COALESCE(?, file_identity) WHERE id = ?",
        {file->fileSize, file->modificationDate, jobID, fileIdentityText(file->identity), row->id});
    // An image the program moved to the Trash stays one until its file is read: its projection
    // tells whether it was put back or another file took its path.
    if (row->life != MarkHolder::Life::trashed) handovers_.seenAgain(row->id, row->life);
  }
}

std::vector<std::optional<IndexedImageFileState>> ScanBookkeeping::indexedFileStates(
    const std::vector<std::string>& paths) {
  std::vector<std::string> standardized;
  standardized.reserve(paths.size());
  for (const auto& path : paths) standardized.push_back(text::standardizedPath(path));
  auto guard = connection_.lock();
  std::unordered_map<std::string, IndexedImageFileState> found;
  sql::forEachInListSlice(standardized, search::kMaxBoundListLength,
                          [&](const std::string& list, const SQLiteV3Bindings& bindings) {
                            connection_.query(kIndexedFileStateColumns + "WHERE absolute_path IN " + list,
                                              bindings, [&](SQLiteRows& rows) {
                                                while (rows.next()) {
                                                  IndexedImageFileState state = indexedFileStateOf(rows);
                                                  found.emplace(state.fileInfo.path, std::move(state));
                                                }
                                                return 0;
                                              });
                          });
  std::vector<std::optional<IndexedImageFileState>> states;
  states.reserve(paths.size());
  for (const auto& path : standardized) {
    const auto it = found.find(path);
    states.push_back(it == found.end() ? std::nullopt : std::optional(it->second));
  }
  return states;
}

void ScanBookkeeping::markSeenUnder(std::string_view path, std::int64_t jobID) {
  const std::string standardized = text::standardizedPath(path);
  if (standardized.empty()) return;
  const std::string prefix = sql::folderPrefix(standardized);
  auto guard = connection_.lock();
  connection_.execute("UPDATE media_files SET last_seen_indexing_job_id = ? WHERE life IN " +
                          std::string(record_life::kAtItsPathOrAway) +
                          " AND (absolute_path = ? OR substr(absolute_path, 1, length(?)) = ?)",
                      {jobID, standardized, prefix, prefix});
}

std::optional<std::string> ScanBookkeeping::owningRootPath(std::string_view path,
                                                           const std::vector<std::string>& rootPaths) {
  std::optional<std::string> owner;
  for (const auto& root : sql::standardizedUniquePaths(rootPaths)) {
    const bool owns = path == root || path.starts_with(sql::folderPrefix(root));
    if (owns && (!owner || root.size() > owner->size())) owner = root;
  }
  return owner;
}

}  // namespace lorvex
