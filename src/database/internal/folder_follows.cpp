#include "database/internal/folder_follows.h"

#include <optional>
#include <string>
#include <vector>

#include "database/internal/indexing_jobs.h"
#include "database/internal/row_mappers.h"
#include "database/internal/sql_paths.h"
#include "model/text/paths.h"
#include "platform/log.h"

namespace lorvex {

namespace {

// The place of `path` (at or under `from`) under `to`.
std::string placeUnder(const std::string& path, const std::string& from, const std::string& to) {
  return to + path.substr(from.size());
}

}  // namespace

std::vector<RecordRelocation> FolderFollows::follow(const FolderFollow& follow) {
  const std::string from = text::standardizedPath(follow.from);
  const std::string to = text::standardizedPath(follow.to);
  const std::vector<RecordRelocation> relocations = connection_.performLockedTransaction([&] {
    std::vector<RecordRelocation> moved;
    if (!from.empty() && !to.empty() && from != to) {
      moved = moveRecords(from, to);
      movePlaces(from, to);
    }
    connection_.execute(
        "INSERT OR REPLACE INTO folder_follows (from_path, to_path, bookmark_data, followed_at) VALUES (?, "
        "?, ?, "
        "?)",
        {from, to, SQLiteV3Binding::blob(follow.bookmarkData), connection_.now()});
    return moved;
  });
  // Every moved record's pages are in the write-ahead log now: the scan that follows reads them from
  // the file again.
  if (!relocations.empty() && !connection_.truncateLog())
    platform::logDebug("Database", "The log was busy after a folder was followed");
  return relocations;
}

std::vector<RecordRelocation> FolderFollows::moveRecords(const std::string& from, const std::string& to) {
  const SQLiteV3Bindings range = sql::pathRangeBindings(from);
  const std::string underFrom = sql::pathRangePredicate("absolute_path");
  const SQLiteV3Bindings moved = sql::movedPathBindings(from, to);
  // Where the two places overlap (a folder followed into a folder of its own old place), a record's
  // new path may be another's old one: every record steps onto a path no file has first, as the
  // path is unique; the records step two by two then, through a table of their new paths.
  if (to.starts_with(sql::folderPrefix(from)) || from.starts_with(sql::folderPrefix(to)))
    return moveOverlappingRecords(from, to);

  // A record already at the new place (the same disk registered there before) keeps it: the one
  // that would come stays where it was, gone from there. Usually the new place holds none.
  const bool toHoldsRecords = connection_.query("SELECT 1 FROM media_files WHERE " + underFrom + " LIMIT 1",
                                                sql::pathRangeBindings(to), rows::exists);
  const std::vector<std::int64_t> blocked =
      !toHoldsRecords
          ? std::vector<std::int64_t>{}
          : connection_.query("SELECT id FROM media_files WHERE " + underFrom +
                                  " AND EXISTS (SELECT 1 FROM media_files AS there WHERE "
                                  "there.absolute_path = ? || substr(media_files.absolute_path, ?))",
                              sql::prefixedBindings(range, moved), rows::int64Column);
  for (const std::int64_t id : blocked) {
    connection_.execute("UPDATE media_files SET life = 'missing' WHERE id = ? AND life IN ('live', 'away')",
                        {id});
  }
  std::string kept;
  SQLiteV3Bindings keptBindings;
  if (!blocked.empty()) {
    kept = " AND id NOT IN " + sql::inListPlaceholders(blocked.size());
    for (const std::int64_t id : blocked) keptBindings.emplace_back(id);
  }
  std::vector<RecordRelocation> relocations = connection_.query(
      "SELECT image_id, " + sql::movedPath("absolute_path") + " FROM media_files WHERE " + underFrom + kept +
          " ORDER BY absolute_path",
      sql::prefixedBindings(sql::prefixedBindings(moved, range), keptBindings), [](SQLiteRows& rows) {
        std::vector<RecordRelocation> found;
        while (rows.next()) found.push_back({rows.optionalInt64(0).value_or(0), rows.text(1)});
        return found;
      });
  connection_.execute("UPDATE media_files SET absolute_path = " + sql::movedPath("absolute_path") +
                          " WHERE " + underFrom + kept,
                      sql::prefixedBindings(sql::prefixedBindings(moved, range), keptBindings));
  // The folder was found: a record away with it is live again; the scan that follows tells which
  // of them are not there. (Apart from the move: a life set rewrites every browse index's entry.)
  connection_.execute("UPDATE media_files SET life = 'live' WHERE life = 'away' AND " + underFrom,
                      sql::pathRangeBindings(to));
  return relocations;
}

std::vector<RecordRelocation> FolderFollows::moveOverlappingRecords(const std::string& from,
                                                                    const std::string& to) {
  const SQLiteV3Bindings range = sql::pathRangeBindings(from);
  const std::string underFrom = sql::pathRangePredicate("absolute_path");
  connection_.execute(
      "CREATE TEMP TABLE IF NOT EXISTS following_records (id INTEGER PRIMARY KEY, new_path TEXT)");
  connection_.execute("DELETE FROM following_records");
  connection_.execute("INSERT INTO following_records (id, new_path) SELECT id, " +
                          sql::movedPath("absolute_path") + " FROM media_files WHERE " + underFrom,
                      sql::prefixedBindings(sql::movedPathBindings(from, to), range));
  // A record at a new place that does not move keeps it; the one that would come stays, gone. Its
  // old place may be the new place of another that would come: again.
  for (;;) {
    const std::vector<std::int64_t> blocked = connection_.query(
        "SELECT following_records.id FROM following_records JOIN media_files ON media_files.absolute_path = "
        "following_records.new_path WHERE media_files.id NOT IN (SELECT id FROM following_records)",
        {}, rows::int64Column);
    if (blocked.empty()) break;
    for (const std::int64_t id : blocked) {
      connection_.execute("DELETE FROM following_records WHERE id = ?", {id});
      connection_.execute("UPDATE media_files SET life = 'missing' WHERE id = ? AND life IN ('live', 'away')",
                          {id});
    }
  }
  std::vector<RecordRelocation> relocations = connection_.query(
      "SELECT media_files.image_id, following_records.new_path FROM following_records JOIN media_files ON "
      "media_files.id = following_records.id ORDER BY media_files.absolute_path",
      {}, [](SQLiteRows& rows) {
        std::vector<RecordRelocation> found;
        while (rows.next()) found.push_back({rows.optionalInt64(0).value_or(0), rows.text(1)});
        return found;
      });
  connection_.execute(
      "UPDATE media_files SET absolute_path = 'following:' || id WHERE id IN (SELECT id FROM "
      "following_records)");
  connection_.execute(
      "UPDATE media_files SET absolute_path = (SELECT new_path FROM following_records WHERE "
      "following_records.id = media_files.id), life = CASE life WHEN 'away' THEN 'live' ELSE life END WHERE "
      "id IN (SELECT id FROM following_records)");
  connection_.execute("DELETE FROM following_records");
  return relocations;
}

void FolderFollows::movePlaces(const std::string& from, const std::string& to) {
  const SQLiteV3Bindings range = sql::pathRangeBindings(from);
  const SQLiteV3Bindings moved = sql::movedPathBindings(from, to);
  connection_.execute("UPDATE waiting_marks SET last_path = " + sql::movedPath("last_path") + " WHERE " +
                          sql::pathRangePredicate("last_path"),
                      sql::prefixedBindings(moved, range));
  // The event position the library caught up with is the folder's, wherever it is.
  connection_.execute(
      "INSERT OR REPLACE INTO registered_folder_fsevent_states (root_path, last_event_id, "
      "last_fallback_reason, "
      "last_fallback_at, updated_at) SELECT " +
          sql::movedPath("root_path") +
          ", last_event_id, last_fallback_reason, last_fallback_at, updated_at FROM "
          "registered_folder_fsevent_states WHERE " +
          sql::pathRangePredicate("root_path"),
      sql::prefixedBindings(moved, range));
  connection_.execute(
      "DELETE FROM registered_folder_fsevent_states WHERE " + sql::pathRangePredicate("root_path"), range);

  // The roots records name: renamed, or merged into the root already at the new place.
  const auto roots =
      connection_.query("SELECT id, path FROM library_roots WHERE " + sql::pathRangePredicate("path"), range,
                        [](SQLiteRows& rows) {
                          std::vector<std::pair<std::int64_t, std::string>> found;
                          while (rows.next()) found.emplace_back(rows.int64(0), rows.text(1));
                          return found;
                        });
  for (const auto& [id, path] : roots) {
    const std::string placed = placeUnder(path, from, to);
    const std::optional<std::int64_t> there =
        connection_.query("SELECT id FROM library_roots WHERE path = ?", {placed}, rows::firstInt64);
    if (there) {
      connection_.execute("UPDATE media_files SET root_id = ? WHERE root_id = ?", {*there, id});
    } else {
      connection_.execute("UPDATE library_roots SET path = ?, updated_at = ? WHERE id = ?",
                          {placed, connection_.now(), id});
    }
  }

  // A job that was interrupted resumes at the folder's new place, not at a path another disk may
  // show now.
  const auto jobs = connection_.query("SELECT id, root_paths FROM indexing_jobs WHERE status = 'running'", {},
                                      [](SQLiteRows& rows) {
                                        std::vector<std::pair<std::int64_t, std::string>> found;
                                        while (rows.next()) found.emplace_back(rows.int64(0), rows.text(1));
                                        return found;
                                      });
  for (const auto& [id, joined] : jobs) {
    std::vector<std::string> rootPaths = splitRootPaths(joined);
    bool changed = false;
    for (std::string& root : rootPaths) {
      if (root != from && !root.starts_with(sql::folderPrefix(from))) continue;
      root = placeUnder(root, from, to);
      changed = true;
    }
    if (!changed) continue;
    connection_.execute("UPDATE indexing_jobs SET root_paths = ? WHERE id = ?",
                        {joinedRootPaths(rootPaths), id});
    connection_.execute("UPDATE OR IGNORE indexing_queue_items SET path = " + sql::movedPath("path") +
                            " WHERE job_id = ? AND " + sql::pathRangePredicate("path"),
                        sql::prefixedBindings(sql::prefixedBindings(moved, {id}), range));
  }
}

std::vector<FolderFollow> FolderFollows::unsaved() {
  auto guard = connection_.lock();
  return connection_.query("SELECT from_path, to_path, bookmark_data FROM folder_follows ORDER BY id", {},
                           [](SQLiteRows& rows) {
                             std::vector<FolderFollow> follows;
                             while (rows.next())
                               follows.push_back({rows.text(0), rows.text(1), rows.blob(2)});
                             return follows;
                           });
}

void FolderFollows::forget(const std::string& from) {
  auto guard = connection_.lock();
  connection_.execute("DELETE FROM folder_follows WHERE from_path = ?", {text::standardizedPath(from)});
}

std::vector<RecordedFile> FolderFollows::recordedFilesUnder(const std::string& folder, std::size_t limit) {
  const std::string standardized = text::standardizedPath(folder);
  auto guard = connection_.lock();
  return connection_.query(
      "SELECT absolute_path, file_size, modification_time, content_sha256 FROM media_files LEFT JOIN "
      "review_states ON review_states.media_file_id = media_files.id WHERE life IN ('live', 'away') AND " +
          sql::pathRangePredicate("absolute_path") +
          " ORDER BY (COALESCE(review_states.favorite, 0) <> 0 OR COALESCE(review_states.delete_candidate, "
          "0) "
          "<> 0 OR review_states.notes IS NOT NULL) DESC, absolute_path LIMIT ?",
      sql::prefixedBindings(sql::pathRangeBindings(standardized), {static_cast<std::int64_t>(limit)}),
      [](SQLiteRows& rows) {
        std::vector<RecordedFile> files;
        while (rows.next())
          files.push_back({rows.text(0), rows.int64(1), rows.real(2), rows.optionalText(3)});
        return files;
      });
}

void FolderFollows::markAway(const std::string& folder) {
  const std::string standardized = text::standardizedPath(folder);
  if (standardized.empty()) return;
  connection_.performLockedTransaction([&] {
    connection_.execute("UPDATE media_files SET life = 'away' WHERE life = 'live' AND " +
                            sql::pathRangePredicate("absolute_path"),
                        sql::pathRangeBindings(standardized));
  });
}

void FolderFollows::markFound(const std::string& folder) {
  const std::string standardized = text::standardizedPath(folder);
  if (standardized.empty()) return;
  connection_.performLockedTransaction([&] {
    // `missing` first: the path index holds it, so the rows of a folder with nothing away are not read.
    connection_.execute("UPDATE media_files SET life = 'live' WHERE missing = 1 AND life = 'away' AND " +
                            sql::pathRangePredicate("absolute_path") +
                            " AND lorvex_gone_life(absolute_path, file_system_id) <> 'away'",
                        sql::pathRangeBindings(standardized));
  });
}

}  // namespace lorvex
