/*
 * Gives each image a lasting id and turns an id back into the record that now stands for it, using
 * four tables: `image_id_counter`, `media_files`, `image_forwards` and `waiting_marks`. `issue`
 * advances a one-row counter, creating it past every id any table names if it has no row.
 * `assignMissing` and `collapseForwards` bring an earlier library into this form. `reissue` and
 * `forward` change what an id means, keeping every forward one hop. `find` and `findWaiting` read
 * that one hop. The writers expect the caller's transaction, so the counter and the rows it
 * numbers change together.
 */
#include "database/internal/image_ids.h"

#include <unordered_map>
#include <unordered_set>

#include "database/internal/record_life.h"
#include "database/internal/row_mappers.h"
#include "database/internal/search_query_compiler.h"
#include "database/internal/sql_paths.h"

namespace lorvex::image_ids {

namespace {

// Every id any table names: a counter made anew starts past all of them.
constexpr std::string_view kHighestNamed =
    "SELECT MAX(COALESCE((SELECT MAX(image_id) FROM media_files), 0), "
    "COALESCE((SELECT MAX(image_id) FROM waiting_marks), 0), "
    "COALESCE((SELECT MAX(MAX(image_id), MAX(to_image_id)) FROM image_forwards), 0))";

// The column order matches the indexes `rowOf` reads. The trailing space lets a WHERE clause be
// appended directly.
constexpr std::string_view kRowColumns =
    "SELECT id, image_id, absolute_path, content_sha256, missing, life FROM media_files ";

// `handedOn` is set when the row's life column is "handedOn": the row gave its marks to another
// record, so `find` prefers its forward.
struct Row {
  ImageRow image;
  bool handedOn = false;
};

Row rowOf(SQLiteRows& rows) {
  Row row;
  row.image.mediaFileID = rows.int64(0);
  row.image.imageID = rows.int64(1);
  row.image.path = rows.text(2);
  row.image.contentSHA256 = rows.optionalText(3);
  row.image.isMissing = rows.int64(4) != 0;
  row.handedOn = rows.text(5) == "handedOn";
  return row;
}

// The rows of the ids, by id (an id names one row at most).
std::unordered_map<std::int64_t, Row> rowsWithIDs(SQLiteConnection& connection,
                                                  const std::vector<std::int64_t>& imageIDs) {
  std::unordered_map<std::int64_t, Row> rows;
  // Splits the ids into slices of at most `kMaxBoundListLength` bound values and runs one query
  // per slice into the same map. A duplicate id simply yields the same row again.
  sql::forEachInListSlice(imageIDs, search::kMaxBoundListLength,
                          [&](const std::string& list, const SQLiteV3Bindings& bindings) {
                            connection.query(std::string(kRowColumns) + "WHERE image_id IN " + list, bindings,
                                             [&](SQLiteRows& found) {
                                               while (found.next()) {
                                                 Row row = rowOf(found);
                                                 rows.emplace(row.image.imageID, std::move(row));
                                               }
                                               return 0;
                                             });
                          });
  return rows;
}

// Where the forwards of the ids lead, by id.
std::unordered_map<std::int64_t, std::int64_t> forwardsOf(SQLiteConnection& connection,
                                                          const std::vector<std::int64_t>& imageIDs) {
  std::unordered_map<std::int64_t, std::int64_t> forwards;
  sql::forEachInListSlice(
      imageIDs, search::kMaxBoundListLength, [&](const std::string& list, const SQLiteV3Bindings& bindings) {
        // Each `image_id` has at most one forward, since `forward` writes it with INSERT OR
        // REPLACE, so `emplace` never meets a second one.
        connection.query("SELECT image_id, to_image_id FROM image_forwards WHERE image_id IN " + list,
                         bindings, [&](SQLiteRows& found) {
                           while (found.next()) forwards.emplace(found.int64(0), found.int64(1));
                           return 0;
                         });
      });
  return forwards;
}

}  // namespace

std::int64_t issue(SQLiteConnection& connection) {
  // RETURNING gives no row when the counter table is empty, and that is how a missing counter is
  // detected.
  const std::optional<std::int64_t> issued =
      connection.query("UPDATE image_id_counter SET last_issued = last_issued + 1 RETURNING last_issued", {},
                       rows::firstInt64);
  if (issued) return *issued;
  // The counter is created on first use past the highest id named anywhere. If that is 41, the
  // counter is stored as 42 and 42 is returned. On an empty library the COALESCEs give 0, so the
  // first id is 1.
  const std::int64_t first = connection.query(kHighestNamed, {}, rows::firstInt64OrZero) + 1;
  connection.execute("INSERT INTO image_id_counter (last_issued) VALUES (?)", {first});
  return first;
}

bool anyMissing(SQLiteConnection& connection) {
  return connection.query("SELECT 1 FROM media_files WHERE image_id IS NULL LIMIT 1", {}, rows::exists);
}

void assignMissing(SQLiteConnection& connection) {
  if (!anyMissing(connection)) return;
  // Row ids are unique: above the last id issued, each row's own is free.
  const std::int64_t base = connection.query("SELECT last_issued FROM image_id_counter", {}, rows::firstInt64)
                                .value_or(connection.query(kHighestNamed, {}, rows::firstInt64OrZero));
  // Each id-less row gets base + its row id. With base 100, rows 3 and 9 get 103 and 109, which
  // are distinct because row ids are.
  connection.execute("UPDATE media_files SET image_id = ? + id WHERE image_id IS NULL", {base});
  connection.execute("DELETE FROM image_id_counter");
  // The counter is rebuilt at the highest id now named (109 in the example), so the next `issue`
  // passes every id just assigned.
  connection.execute("INSERT INTO image_id_counter (last_issued) " + std::string(kHighestNamed));
}

void reissue(SQLiteConnection& connection, std::int64_t mediaFileID) {
  // `issue` runs while the bindings are built, before the UPDATE, so the counter has already
  // advanced when the row takes the id.
  connection.execute("UPDATE media_files SET image_id = ? WHERE id = ?", {issue(connection), mediaFileID});
  connection.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {mediaFileID});
}

void forward(SQLiteConnection& connection, std::int64_t imageID, std::int64_t toMediaFileID) {
  const std::optional<std::int64_t> target =
      connection.query("SELECT image_id FROM media_files WHERE id = ? AND image_id IS NOT NULL",
                       {toMediaFileID}, rows::firstInt64);
  // Nothing is written when the target row is gone or has no id, or when it already carries
  // `imageID`: a forward to itself would be meaningless.
  if (!target || *target == imageID) return;
  connection.execute("INSERT OR REPLACE INTO image_forwards (image_id, to_image_id) VALUES (?, ?)",
                     {imageID, *target});
  // The images forwarded to this one are the target's now too: every forward stays one hop. One
  // that would lead to itself (the target was forwarded to this image before) goes: its image is
  // the target's own record.
  connection.execute("UPDATE image_forwards SET to_image_id = ? WHERE to_image_id = ?", {*target, imageID});
  // Example: with A→B stored, forwarding B to A's row inserts B→A and rewrites A→B to A→A, which
  // this DELETE removes.
  connection.execute("DELETE FROM image_forwards WHERE image_id = to_image_id");
}

void collapseForwards(SQLiteConnection& connection) {
  std::unordered_map<std::int64_t, std::int64_t> forwards;
  connection.query("SELECT image_id, to_image_id FROM image_forwards", {}, [&](SQLiteRows& rows) {
    while (rows.next()) forwards.emplace(rows.int64(0), rows.int64(1));
    return 0;
  });
  // With no forwards there is nothing to collapse, and the query for standing images is skipped.
  if (forwards.empty()) return;
  // The images a record stands for, among those the forwards lead to: a chain ended at the first of
  // them, as the lookup of an earlier form found it.
  std::unordered_set<std::int64_t> standing;
  connection.query("SELECT image_id FROM media_files WHERE life <> " + std::string(record_life::kHandedOn) +
                       " AND image_id IN (SELECT to_image_id FROM "
                       "image_forwards)",
                   {}, [&](SQLiteRows& rows) {
                     while (rows.next()) standing.insert(rows.int64(0));
                     return 0;
                   });
  // Each chain is walked once: every image on it learns its end as the walk returns.
  std::unordered_map<std::int64_t, std::int64_t> end;
  // Walks from each start until it reaches a standing image, an image whose end is already known,
  // an image with no forward, or an image seen before on this walk. Every image passed shares the
  // result.
  for (const auto& [start, first] : forwards) {
    if (end.contains(start)) continue;
    std::vector<std::int64_t> walked{start};
    std::unordered_set<std::int64_t> seen{start};
    std::int64_t at = first;
    std::optional<std::int64_t> known;
    for (;;) {
      if (standing.contains(at)) break;
      if (const auto found = end.find(at); found != end.end()) {
        known = found->second;
        break;
      }
      const auto next = forwards.find(at);
      // A repeat means a cycle. For 1→2→1, the walk pushes 2, meets 1 again and ends there, so
      // both 1 and 2 end at 1.
      if (next == forwards.end() || seen.contains(at)) break;
      walked.push_back(at);
      seen.insert(at);
      at = next->second;
    }
    const std::int64_t target = known.value_or(at);
    // Only `start` and images with a forward are pushed, so every key of `end` is in `forwards`
    // and `forwards.at` below cannot throw.
    for (const std::int64_t image : walked) end.emplace(image, target);
  }
  for (const auto& [image, target] : end) {
    // A forward whose chain returns to its own image (1 in the cycle example) is deleted. Forwards
    // whose end is unchanged (2→1) are not rewritten.
    if (target == image) {
      connection.execute("DELETE FROM image_forwards WHERE image_id = ?", {image});
    } else if (target != forwards.at(image)) {
      connection.execute("UPDATE image_forwards SET to_image_id = ? WHERE image_id = ?", {target, image});
    }
  }
}

std::vector<std::optional<ImageRow>> find(SQLiteConnection& connection,
                                          const std::vector<std::int64_t>& imageIDs) {
  // Duplicates in `imageIDs` share one map entry, but the output still has one slot per input, in
  // input order.
  const std::unordered_map<std::int64_t, Row> own = rowsWithIDs(connection, imageIDs);
  // The images no record of their own stands for go one hop on.
  std::vector<std::int64_t> elsewhere;
  for (const std::int64_t imageID : imageIDs) {
    const auto found = own.find(imageID);
    if (found == own.end() || found->second.handedOn) elsewhere.push_back(imageID);
  }
  std::unordered_map<std::int64_t, std::int64_t> forwards;
  std::unordered_map<std::int64_t, Row> targets;
  // When every id has a live row of its own, both follow-up queries are skipped.
  if (!elsewhere.empty()) {
    forwards = forwardsOf(connection, elsewhere);
    std::vector<std::int64_t> targetIDs;
    targetIDs.reserve(forwards.size());
    for (const auto& [image, target] : forwards) targetIDs.push_back(target);
    targets = rowsWithIDs(connection, targetIDs);
  }
  std::vector<std::optional<ImageRow>> images;
  images.reserve(imageIDs.size());
  for (const std::int64_t imageID : imageIDs) {
    const auto found = own.find(imageID);
    if (found != own.end() && !found->second.handedOn) {
      images.push_back(found->second.image);
      continue;
    }
    // Only one hop is taken: a target that is itself handed on falls through to the id's own row.
    if (const auto forward = forwards.find(imageID); forward != forwards.end()) {
      if (const auto target = targets.find(forward->second);
          target != targets.end() && !target->second.handedOn) {
        images.push_back(target->second.image);
        continue;
      }
    }
    // A record handed on before forwards were kept, or one whose taker is gone too: the record itself.
    images.push_back(found != own.end() ? std::optional<ImageRow>(found->second.image) : std::nullopt);
  }
  return images;
}

std::optional<WaitingImage> findWaiting(SQLiteConnection& connection, std::int64_t imageID) {
  // `ORDER BY image_id = ? DESC` ranks marks under the image's own id before those under its
  // forward's id. Ties go to the lowest `waiting_marks.id`.
  return connection.query(
      "SELECT id, last_path FROM waiting_marks WHERE image_id = ? OR image_id = (SELECT to_image_id FROM "
      "image_forwards WHERE image_id = ?) ORDER BY image_id = ? DESC, id LIMIT 1",
      {imageID, imageID, imageID}, [](SQLiteRows& rows) -> std::optional<WaitingImage> {
        if (!rows.next()) return std::nullopt;
        return WaitingImage{rows.int64(0), rows.text(1)};
      });
}

}  // namespace lorvex::image_ids
