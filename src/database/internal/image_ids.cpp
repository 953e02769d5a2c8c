#include "database/internal/image_ids.h"

#include <unordered_map>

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

// A chain of forwards longer than this is taken for a loop, which no write makes.
constexpr int kMaxForwards = 64;

constexpr std::string_view kRowColumns =
    "SELECT id, image_id, absolute_path, content_sha256, missing, life FROM media_files ";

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

std::optional<Row> rowWithID(SQLiteConnection& connection, std::int64_t imageID) {
  return connection.query(std::string(kRowColumns) + "WHERE image_id = ?", {imageID},
                          [](SQLiteRows& rows) -> std::optional<Row> {
                            if (!rows.next()) return std::nullopt;
                            return rowOf(rows);
                          });
}

// Where the image's forwards lead, from a row that no longer stands for it (or none).
std::optional<ImageRow> followForwards(SQLiteConnection& connection, std::int64_t imageID,
                                       const std::optional<Row>& own) {
  std::int64_t at = imageID;
  for (int hop = 0; hop < kMaxForwards; ++hop) {
    const std::optional<std::int64_t> next =
        connection.query("SELECT to_image_id FROM image_forwards WHERE image_id = ?", {at}, rows::firstInt64);
    if (!next) break;
    at = *next;
    if (std::optional<Row> row = rowWithID(connection, at); row && !row->handedOn) return row->image;
  }
  // A record handed on before forwards were kept, or one whose taker is gone too: the record itself.
  if (own) return own->image;
  return std::nullopt;
}

}  // namespace

std::int64_t issue(SQLiteConnection& connection) {
  const std::optional<std::int64_t> issued =
      connection.query("UPDATE image_id_counter SET last_issued = last_issued + 1 RETURNING last_issued", {},
                       rows::firstInt64);
  if (issued) return *issued;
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
  connection.execute("UPDATE media_files SET image_id = ? + id WHERE image_id IS NULL", {base});
  connection.execute("DELETE FROM image_id_counter");
  connection.execute("INSERT INTO image_id_counter (last_issued) " + std::string(kHighestNamed));
}

void reissue(SQLiteConnection& connection, std::int64_t mediaFileID) {
  connection.execute("UPDATE media_files SET image_id = ? WHERE id = ?", {issue(connection), mediaFileID});
  connection.execute("DELETE FROM delete_candidate_contents WHERE media_file_id = ?", {mediaFileID});
}

void forward(SQLiteConnection& connection, std::int64_t imageID, std::int64_t toMediaFileID) {
  connection.execute(
      "INSERT OR REPLACE INTO image_forwards (image_id, to_image_id) SELECT ?, image_id FROM media_files "
      "WHERE id = ? AND image_id IS NOT NULL AND image_id <> ?",
      {imageID, toMediaFileID, imageID});
}

std::vector<std::optional<ImageRow>> find(SQLiteConnection& connection,
                                          const std::vector<std::int64_t>& imageIDs) {
  std::unordered_map<std::int64_t, Row> rows;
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
  std::vector<std::optional<ImageRow>> images;
  images.reserve(imageIDs.size());
  for (const std::int64_t imageID : imageIDs) {
    const auto own = rows.find(imageID);
    if (own != rows.end() && !own->second.handedOn) {
      images.push_back(own->second.image);
    } else {
      images.push_back(followForwards(connection, imageID,
                                      own != rows.end() ? std::optional<Row>(own->second) : std::nullopt));
    }
  }
  return images;
}

}  // namespace lorvex::image_ids
