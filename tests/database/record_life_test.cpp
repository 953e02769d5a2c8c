// Each operation that changes records' lives, met by a record of every life at once: the lives it
// changes, the one it gives, and the lives it leaves alone. A folder whose disk is elsewhere is one
// whose records' file system is not the one at their paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/library_rows.h"
#include "database/support/repository_connection.h"
#include "platform/file_attributes.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

// Each case creates one record per entry, in this order. A Row's after string lists their lives in
// the same order, and each record's file name is its starting life.
const std::vector<std::string> kLives{"live", "missing", "handedOn", "away", "trashing", "trashed"};

using Paths = std::vector<std::string>;

TEST(RecordLife, EachOperationChangesTheLivesItNamesAndLeavesTheRest) {
  const struct Row {
    const char* event;
    bool diskElsewhere;
    std::function<void(SQLiteImageRepositoryV3&, const std::string& folder, const Paths&)> apply;
    std::string after;  // the lives of the records of kLives, in that order
  } rows[] = {
      {"its file gone", false, [](auto& library, auto& folder, auto&) { library.markMissing({folder}); },
       "missing missing handedOn missing trashing trashed"},
      {"its file gone, its disk elsewhere", true,
       [](auto& library, auto& folder, auto&) { library.markMissing({folder}); },
       "away missing handedOn away trashing trashed"},
      {"its file seen at its path", false,
       [](auto& library, auto&, auto& paths) {
         for (const std::string& path : paths) library.markObserved({path, 100, 1'700'000'000.0}, 1);
       },
       "live live live live trashing live"},
      {"its folder away", false, [](auto& library, auto& folder, auto&) { library.markFolderAway(folder); },
       "away missing handedOn away trashing trashed"},
      {"its folder found, its disk there", false,
       [](auto& library, auto& folder, auto&) { library.markFolderFound(folder); },
       "live missing handedOn live trashing trashed"},
      {"its folder found, its disk elsewhere", true,
       [](auto& library, auto& folder, auto&) { library.markFolderFound(folder); },
       "live missing handedOn away trashing trashed"},
      {"other bytes at its place", false,
       [](auto& library, auto&, auto& paths) { library.recordsHoldOtherBytes(paths); },
       "missing missing handedOn missing trashing trashed"},
      {"its move to the Trash begun", false,
       [](auto& library, auto&, auto& paths) {
         for (const std::string& path : paths) library.noteTrashMoveUnderWay({path, 1.0});
       },
       "trashing trashing trashing trashing trashing trashed"},
      {"its move to the Trash failed", false,
       [](auto& library, auto&, auto& paths) {
         for (const std::string& path : paths) library.forgetTrashMoveUnderWay(path);
       },
       "live missing handedOn away live trashed"},
      {"its move to the Trash done", false,
       [](auto& library, auto& folder, auto&) { library.markTrashedPathsMissing({folder}); },
       "trashed missing handedOn away trashed trashed"},
  };
  // here is the temporary folder's lasting file-system id, or empty when the platform gives none.
  // A record stored with here + 1 stands on a different disk from the one at its path.
  testing::TemporaryFolder directory;
  const std::optional<std::uint64_t> here = platform::lastingFileSystemIDHolding(directory.path().string());
  SQLiteImageRepositoryV3 library{directory.file(kLibraryDatabaseFileName)};
  auto& connection = testing::connectionOf(library);
  int folders = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    // A row that needs another disk cannot be built without an id to offset, so it is skipped
    // rather than failed.
    if (row.diskElsewhere && !here) {
      std::puts("SKIP: the temporary folder's file system has no lasting id to tell another disk from");
      continue;
    }
    // The counter gives each row its own folder, pics1, pics2 and so on. Folder-wide operations
    // therefore reach only that row's six records.
    const std::string folder = directory / ("pics" + std::to_string(++folders));
    std::filesystem::create_directory(folder);
    Paths paths;
    for (const std::string& life : kLives) {
      paths.push_back(folder + "/" + life + ".png");
      // The record is inserted with defaults, and its life and file_system_id are then set by SQL
      // under the connection's lock, so it starts in exactly the named life. With no id,
      // file_system_id is bound as NULL.
      const std::int64_t id = testing::insertMediaFile(library, {.path = paths.back()});
      const SQLiteV3Binding fileSystem =
          here ? SQLiteV3Binding(static_cast<std::int64_t>(*here) + (row.diskElsewhere ? 1 : 0))
               : SQLiteV3Binding();
      connection.withLock([&] {
        connection.execute("UPDATE media_files SET life = ?, file_system_id = ? WHERE id = ?",
                           {life, fileSystem, id});
      });
    }
    // Operations that take a folder act on every record under it, while those that take paths are
    // called once per record.
    row.apply(library, folder, paths);
    std::string after;
    for (const std::string& path : paths)
      (after += after.empty() ? "" : " ") += testing::mediaFileColumn(library, path, "life");
    EXPECT_EQ(after, row.after);
  }
}

}  // namespace
}  // namespace lorvex
