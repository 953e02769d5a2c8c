#include "database/internal/folder_follows.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/internal/indexing_jobs.h"
#include "database/internal/record_life.h"
#include "database/internal/row_mappers.h"
#include "database/internal/search_query_compiler.h"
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
      std::set<std::string> otherBytes;
      for (const std::string& path : follow.otherBytes) otherBytes.insert(text::standardizedPath(path));
      // The records whose bytes are not at their new places, by row, before they move.
      std::vector<std::pair<std::int64_t, std::string>> recordsOfOtherBytes;
      for (const std::string& path : otherBytes) {
        if (const auto id = connection_.query("SELECT id FROM media_files WHERE absolute_path = ?", {path},
                                              rows::firstInt64))
          recordsOfOtherBytes.emplace_back(*id, path);
      }
      moved = moveRecords(from, to, otherBytes, follow.found);
      movePlaces(from, to);
      // What stands at the new places of those that moved is another file.
      std::vector<std::string> placesOfOtherBytes;
      for (const auto& [id, formerPath] : recordsOfOtherBytes) {
        const std::optional<std::string> now =
            connection_.query("SELECT absolute_path FROM media_files WHERE id = ?", {id}, rows::firstText);
        if (now && *now != formerPath) placesOfOtherBytes.push_back(*now);
      }
      standForTheirBytes(placesOfOtherBytes);
      // A disk known by its mount point is another file system at another one: without this its
      // records would be away for ever at the new place (lorvex_gone_life).
      if (follow.found && follow.fileSystemID && follow.fileSystemID != follow.formerFileSystemID) {
        const auto former = follow.formerFileSystemID
                                ? SQLiteV3Binding(static_cast<std::int64_t>(*follow.formerFileSystemID))
                                : SQLiteV3Binding();
        connection_.execute(
            "UPDATE media_files SET file_system_id = ? WHERE " + sql::pathRangePredicate("absolute_path") +
                " AND (? IS NULL OR file_system_id IS NULL OR file_system_id = ?)",
            sql::prefixedBindings(sql::prefixedBindings({static_cast<std::int64_t>(*follow.fileSystemID)},
                                                        sql::pathRangeBindings(to)),
                                  {former, former}));
      }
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

std::vector<RecordRelocation> FolderFollows::moveRecords(const std::string& from, const std::string& to,
                                                         const std::set<std::string>& otherBytes,
                                                         bool found) {
  const SQLiteV3Bindings range = sql::pathRangeBindings(from);
  const std::string underFrom = sql::pathRangePredicate("absolute_path");
  const SQLiteV3Bindings moved = sql::movedPathBindings(from, to);
  // Where the two places overlap (a folder followed into a folder of its own old place), a record's
  // new path may be another's old one: every record steps onto a path no file has first, as the
  // path is unique; the records step two by two then, through a table of their new paths.
  if (to.starts_with(sql::folderPrefix(from)) || from.starts_with(sql::folderPrefix(to)))
    return moveOverlappingRecords(from, to, found);

  // A record already at the new place (another registered folder's, which saw the file first)
  // gives way to the one that comes with its folder when it stands for the same bytes and holds no
  // marks: it goes to the comer's old place, gone there. Any other keeps the place, and the comer
  // stays where it was, gone. Usually the new place holds none.
  const bool toHoldsRecords = connection_.query("SELECT 1 FROM media_files WHERE " + underFrom + " LIMIT 1",
                                                sql::pathRangeBindings(to), rows::exists);
  struct Blocked {
    std::int64_t id = 0;
    std::string path;
    std::int64_t there = 0;
    std::int64_t thereImage = 0;
    bool thereGivesWay = false;
  };
  const std::vector<Blocked> blocked =
      !toHoldsRecords
          ? std::vector<Blocked>{}
          : connection_.query(
                "SELECT media_files.id, media_files.absolute_path, there.id, there.image_id, "
                "(there.content_sha256 IS NULL OR media_files.content_sha256 IS NULL "
                "OR there.content_sha256 = media_files.content_sha256) AND there.life <> " +
                    std::string(record_life::kTrashing) +
                    " AND NOT "
                    "EXISTS (SELECT 1 FROM review_states WHERE review_states.media_file_id = there.id AND "
                    "(favorite <> 0 OR delete_candidate <> 0 OR notes IS NOT NULL)) FROM media_files JOIN "
                    "media_files AS there ON there.absolute_path = ? || substr(media_files.absolute_path, ?) "
                    "WHERE " +
                    sql::pathRangePredicate("media_files.absolute_path"),
                sql::prefixedBindings(moved, range), [](SQLiteRows& rows) {
                  std::vector<Blocked> found;
                  while (rows.next())
                    found.push_back({rows.int64(0), rows.text(1), rows.int64(2),
                                     rows.optionalInt64(3).value_or(0), rows.int64(4) != 0});
                  return found;
                });
  std::vector<std::int64_t> kept;
  std::vector<const Blocked*> givingWay;
  for (const Blocked& one : blocked) {
    if (one.thereGivesWay && !otherBytes.contains(one.path)) {
      connection_.execute("UPDATE media_files SET absolute_path = 'following:' || id WHERE id = ?",
                          {one.there});
      givingWay.push_back(&one);
      continue;
    }
    kept.push_back(one.id);
    connection_.execute(record_life::update(record_life::kLeftBehind, "id = ?"), {one.id});
  }
  std::string keptClause;
  SQLiteV3Bindings keptBindings;
  if (!kept.empty()) {
    keptClause = " AND id NOT IN " + sql::inListPlaceholders(kept.size());
    for (const std::int64_t id : kept) keptBindings.emplace_back(id);
  }
  // The moved records are told by the update itself: a second pass over a folder's every row (each
  // one looked up again for its image) cost as much as a third of the move.
  std::vector<RecordRelocation> relocations = connection_.query(
      "UPDATE media_files SET absolute_path = " + sql::movedPath("absolute_path") + " WHERE " + underFrom +
          keptClause + " RETURNING image_id, absolute_path",
      sql::prefixedBindings(sql::prefixedBindings(moved, range), keptBindings), [](SQLiteRows& rows) {
        std::vector<RecordRelocation> found;
        while (rows.next()) found.push_back({rows.optionalInt64(0).value_or(0), rows.text(1)});
        return found;
      });
  std::sort(
      relocations.begin(), relocations.end(),
      [](const RecordRelocation& one, const RecordRelocation& other) { return one.toPath < other.toPath; });
  for (const Blocked* one : givingWay) {
    connection_.execute("UPDATE media_files SET absolute_path = ?, life = " +
                            record_life::lifeAfter(record_life::kDisplaced) + " WHERE id = ?",
                        {one->path, one->there});
    relocations.push_back({one->thereImage, one->path});
  }
  // The folder was found: a record away with it is live again; the scan that follows tells which
  // of them are not there. (Apart from the move: a life set rewrites every browse index's entry.)
  // A folder making way for another is away still, and its records with it.
  connection_.execute(
      record_life::update(found ? record_life::kFolderFound : record_life::kFolderAway, underFrom),
      sql::pathRangeBindings(to));
  return relocations;
}

std::vector<RecordRelocation> FolderFollows::moveOverlappingRecords(const std::string& from,
                                                                    const std::string& to, bool found) {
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
      connection_.execute(record_life::update(record_life::kLeftBehind, "id = ?"), {id});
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
      "following_records.id = media_files.id), life = " +
      record_life::lifeAfter(found ? record_life::kFolderFound : record_life::kFolderAway) +
      " WHERE id IN (SELECT id FROM following_records)");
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
      "review_states ON review_states.media_file_id = media_files.id WHERE life IN " +
          std::string(record_life::kLiveOrAway) + " AND " + sql::pathRangePredicate("absolute_path") +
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

void FolderFollows::holdOtherBytes(const std::vector<std::string>& paths) {
  const std::vector<std::string> standardized = sql::standardizedUniquePaths(paths);
  if (standardized.empty()) return;
  connection_.performLockedTransaction([&] { standForTheirBytes(standardized); });
}

void FolderFollows::standForTheirBytes(const std::vector<std::string>& paths) {
  // Gone, its bytes elsewhere: the scan's hand-over gives the file there a record of its own and
  // sets the marks aside for their bytes. The revision makes the scan read the file even where its
  // size and time are those the record holds.
  sql::forEachInListSlice(
      paths, search::kMaxBoundListLength, [&](const std::string& inList, SQLiteV3Bindings bindings) {
        connection_.execute(record_life::update(record_life::kOtherBytesAtItsPlace,
                                                "absolute_path IN " + inList, "projection_revision = 0"),
                            bindings);
      });
}

void FolderFollows::markAway(const std::string& folder) {
  const std::string standardized = text::standardizedPath(folder);
  if (standardized.empty()) return;
  connection_.performLockedTransaction([&] {
    connection_.execute(
        record_life::update(record_life::kFolderAway, sql::pathRangePredicate("absolute_path")),
        sql::pathRangeBindings(standardized));
  });
}

void FolderFollows::markFound(const std::string& folder) {
  const std::string standardized = text::standardizedPath(folder);
  if (standardized.empty()) return;
  connection_.performLockedTransaction([&] {
    // `missing` first: the path index holds it, so the rows of a folder with nothing away are not read.
    connection_.execute(record_life::update(record_life::kFileSystemBack,
                                            "missing = 1 AND " + sql::pathRangePredicate("absolute_path")),
                        sql::pathRangeBindings(standardized));
  });
}

}  // namespace lorvex
