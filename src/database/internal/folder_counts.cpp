// How many live and missing images lie at or under each registered folder, for the sidebar.
#include "database/internal/record_life.h"
#include "database/internal/scan_bookkeeping.h"
#include "database/internal/sql_paths.h"

namespace lorvex {

std::vector<RegisteredFolderImageCounts> ScanBookkeeping::folderImageCounts(
    const std::vector<std::string>& paths) {
  const std::vector<std::string> folders = sql::standardizedUniquePaths(paths);
  if (folders.empty()) return {};
  // The range form of the folder predicate lets SQLite walk the path index, which holds `missing`,
  // instead of reading every file of the library once per folder: only for the few missing files
  // are the record's life and its review row looked up. Marks that wait for their bytes are no
  // image of the folder. An image away (its disk unplugged) is the folder's still.
  const std::string away =
      "(SELECT life.life FROM media_files AS life WHERE life.id = m.id) = " + std::string(record_life::kAway);
  const std::string unmarked =
      "COALESCE((SELECT review.delete_candidate FROM review_states AS review WHERE review.media_file_id = "
      "m.id), 0) = 0";
  const std::string present = "CASE WHEN m.missing = 0 THEN 1 WHEN " + away + " THEN 1 ELSE 0 END";
  const std::string missing =
      "CASE WHEN m.missing = 0 THEN 0 WHEN " + away + " THEN 0 WHEN " + unmarked + " THEN 1 ELSE 0 END";
  const std::string sql = "SELECT SUM(" + present + "), SUM(" + missing + ") FROM media_files AS m WHERE " +
                          sql::pathRangePredicate("m.absolute_path");

  // Every folder counted in the same committed state, also while a scan commits image after image.
  return reader_.performRead([&] {
    std::vector<RegisteredFolderImageCounts> counts;
    counts.reserve(folders.size());
    for (const std::string& folder : folders) {
      const SQLiteV3Bindings range = sql::pathRangeBindings(folder);
      counts.push_back(reader_.query(sql, range, [&](SQLiteRows& rows) {
        RegisteredFolderImageCounts result{folder, 0, 0};
        if (rows.next()) {
          result.indexedImageCount = rows.int64(0);  // NULL (no file) reads 0
          result.missingImageCount = rows.int64(1);
        }
        return result;
      }));
    }
    return counts;
  });
}

}  // namespace lorvex
