// A registered folder followed to its new place (RegisteredFolderFollowStore): its records, the
// marks waiting under it, its event position and the running jobs' roots move to the same places
// under the new path in one transaction, with a note of the folder list's new record that stays
// until the list on disk names the new place. Also what a folder found by its place alone is
// compared with (its recorded files), and the records of a folder that is away.
//
// Thread safety: every operation takes the writer connection's lock for its whole unit of work.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "database/internal/sqlite_connection.h"
#include "database/library_store_protocols.h"

namespace lorvex {

class FolderFollows {
 public:
  explicit FolderFollows(SQLiteConnection& connection) : connection_(connection) {}

  std::vector<RecordRelocation> follow(const FolderFollow& follow);
  std::vector<FolderFollow> unsaved();
  void forget(const std::string& from);
  std::vector<RecordedFile> recordedFilesUnder(const std::string& folder, std::size_t limit);
  void markAway(const std::string& folder);
  void markFound(const std::string& folder);
  void holdOtherBytes(const std::vector<std::string>& paths);

 private:
  // The records at or under `from` to the same places under `to`, live again there when the folder
  // is `found` (away else); the caller holds a transaction. `otherBytes`: records whose new places
  // hold other bytes, which take no place of another record.
  std::vector<RecordRelocation> moveRecords(const std::string& from, const std::string& to,
                                            const std::set<std::string>& otherBytes, bool found);
  // The same where one place lies inside the other.
  std::vector<RecordRelocation> moveOverlappingRecords(const std::string& from, const std::string& to,
                                                       bool found);
  // The records at these paths stand for their bytes, gone (holdOtherBytes); in the caller's
  // transaction.
  void standForTheirBytes(const std::vector<std::string>& paths);
  // The folder's paths that name places of other tables (waiting marks, event positions, roots).
  void movePlaces(const std::string& from, const std::string& to);

  SQLiteConnection& connection_;
};

}  // namespace lorvex
