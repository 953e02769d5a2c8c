// Media file scan bookkeeping: keeps media_files in step with the disk between projections (what a
// scan asks and records about files), and what the folders of the library hold (image counts per
// folder, the last file-system event id seen for each root). Rows are never deleted: a file that
// vanished is marked missing and keeps its review state. Paths are standardized first.
//
// Thread safety: every public operation takes the connection's lock for its whole unit of work,
// except storedFiles and observeStoredFiles, which run inside the caller's locked transaction.
// folderImageCounts reads on the reader connection (one read transaction), everything else on the
// writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/internal/sqlite_connection.h"
#include "database/library_store_protocols.h"
#include "database/mark_handover.h"
#include "model/image_record.h"
#include "model/registered_folder.h"

namespace lorvex {

class MarkHandovers;
class ThumbnailJobs;

// The columns of one media_files row that an observation compares and writes.
struct StoredMediaFile {
  std::int64_t id = 0;
  std::int64_t fileSize = 0;
  double modificationTime = 0;
  std::int64_t projectionRevision = 0;
  bool missing = false;
  std::optional<std::uint64_t> identity;
  bool marksAwaitIdentity = false;  // IndexedImageFileState::marksAwaitIdentity
  MarkHolder::Life life = MarkHolder::Life::live;
  std::optional<std::int64_t> fileSystemID;  // media_files.file_system_id
  bool bornKnown = false;                    // media_files.born_at is known
};

class ScanBookkeeping {
 public:
  ScanBookkeeping(SQLiteConnection& connection, SQLiteConnection& reader, ThumbnailJobs& thumbnails,
                  MarkHandovers& handovers)
      : connection_(connection), reader_(reader), thumbnails_(thumbnails), handovers_(handovers) {}

  std::optional<IndexedImageFileState> indexedFileState(std::string_view path);
  // indexedFileState of each path, in the order given, at most 400 paths per statement.
  std::vector<std::optional<IndexedImageFileState>> indexedFileStates(const std::vector<std::string>& paths);
  bool hasFilesNeedingReprojection(const std::vector<std::string>& paths);
  void markObserved(const ImageFileInfo& file, std::int64_t jobID);
  void markSeenAfterFailure(std::string_view path, std::int64_t jobID);
  void markSeenUnder(std::string_view path, std::int64_t jobID);
  void markContentChanged(std::string_view path);
  void markMissingIfNotSeen(std::int64_t jobID, const std::vector<std::string>& rootPaths);
  void markMissing(const std::vector<std::string>& paths);
  void markTrashedPathsMissing(const std::vector<std::string>& paths);
  void noteTrashMoveUnderWay(const TrashMoveUnderWay& move);
  void forgetTrashMoveUnderWay(std::string_view path);
  std::vector<TrashMoveUnderWay> trashMovesUnderWay();
  std::optional<std::string> recordLife(std::string_view path);
  std::vector<WaitingMarks> waitingMarks();
  std::vector<WaitingMarksInTheTrash> waitingMarksInTheTrash();
  void noteWaitingMarksGoneFromTheTrash(const std::vector<std::int64_t>& ids);
  void forgetWaitingMarksUnder(const std::string& folder, const std::vector<std::string>& stillRegistered);
  static std::optional<std::string> owningRootPath(std::string_view path,
                                                   const std::vector<std::string>& rootPaths);

  // The rows of the standardized paths, by path. The caller holds the lock.
  std::unordered_map<std::string, StoredMediaFile> storedFiles(const std::vector<std::string>& paths);
  // markObserved of each file whose row is given, for the job; the caller holds a transaction.
  void observeStoredFiles(std::int64_t jobID,
                          const std::vector<std::pair<StoredMediaFile, const ImageFileInfo*>>& files);

  // At the end of a scan: the marked records that went missing since the last such call, whose marks
  // a copy of their bytes may take (MarkHandovers::followGone); and at the end of a full scan of every
  // registered folder, the marks noted gone from the Trash before it began that it did not meet.
  void followGoneRecords(const MarkFollowing& following);

  // folder_counts.cpp
  std::vector<RegisteredFolderImageCounts> folderImageCounts(const std::vector<std::string>& paths);
  // event_checkpoints.cpp
  std::optional<RegisteredFolderEventCheckpoint> lastFSEventID(const std::vector<std::string>& rootPaths);
  void saveLastFSEventID(const std::vector<std::string>& rootPaths, std::uint64_t eventID);
  static std::optional<std::uint64_t> decodeStoredEventID(const std::optional<std::string>& stored);

 private:
  void noteGone(const std::vector<std::int64_t>& goneIDs);

  SQLiteConnection& connection_;
  SQLiteConnection& reader_;
  ThumbnailJobs& thumbnails_;
  MarkHandovers& handovers_;
};

}  // namespace lorvex
