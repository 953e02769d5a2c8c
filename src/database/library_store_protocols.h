// The library database as its callers see it, cut into abstract stores by what each flow needs:
// the scanner works through the indexing job and its queue (IndexingJobStore, with its batched
// forms in IndexingBatchStore) and the per-image rows a scan reads and writes
// (ImageIndexingRecordStore); the library service through the trash flow's lookups
// (ImageTrashStore), the thumbnail runs (ThumbnailJobStore), tag concepts (TagConceptStore) and the
// rest (ImageLibraryRepository, which includes the first two). SQLiteImageRepositoryV3 implements
// every one of them in the live program; tests put fakes or wrappers behind them to make a chosen
// step fail.
//
// Every operation is one unit of work in the database: it either happens whole or throws and
// leaves the library as it was. Paths are absolute and standardized by the implementation. A
// failure throws the implementation's error (SQLiteImageRepositoryV3Error in the live program);
// its what() is the text a failed scan reports.
//
// Thread safety: implementations serialise their own work (the live one holds the connection's
// lock for each call), so any thread may call them; a scan calls them from its one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/mark_handover.h"
#include "model/image_library_scan_summary.h"
#include "model/image_record.h"
#include "model/image_search_query.h"
#include "model/indexing_job.h"
#include "model/registered_folder.h"
#include "model/review_state.h"
#include "model/tag_concept.h"
#include "model/tag_suggestion.h"
#include "model/thumbnail_job.h"

namespace lorvex {

class IndexingBatchStore;

class IndexingJobStore {
 public:
  virtual ~IndexingJobStore() = default;

  // Records the roots as library roots and opens a running job over them with zero counts.
  virtual IndexingJobRecord startIndexingJob(const std::vector<std::string>& rootPaths) = 0;
  // The job as stored; throws a not-found error ("indexing job 7") for an unknown id.
  virtual IndexingJobRecord indexingJob(std::int64_t jobID) = 0;
  // The most recently updated running job with its claimed items put back to pending and its
  // counts recomputed; nothing when no job is running.
  virtual std::optional<IndexingJobRecord> resumeInterruptedIndexingJob() = 0;

  // Queues the file for the job, or sends its item back to pending when the size or modification
  // time differs from what was queued; an item with the same size and time stays as it is.
  virtual void enqueueIndexingQueueItems(std::int64_t jobID, const ImageFileInfo& file) = 0;
  // Claims the pending item with the newest modification time (ties by path); nothing when none.
  virtual std::optional<IndexingQueueItem> beginNextQueueItem(std::int64_t jobID) = 0;
  // The first `limit` items in the order beginNextQueueItem claims them, left pending.
  virtual std::vector<IndexingQueueItem> nextPendingQueueItems(std::int64_t jobID, std::size_t limit) = 0;
  // Stores the size and time the item's file has now, leaving its status.
  virtual void updateQueueItemFileInfo(std::int64_t jobID, std::int64_t itemID,
                                       const ImageFileInfo& file) = 0;
  // Finishes the item as indexed, carrying a message when something short of failure went wrong
  // (a thumbnail), and returns the job's progress.
  virtual ImageLibraryIndexingProgress completeIndexingQueueItem(
      std::int64_t jobID, std::int64_t itemID, const std::optional<std::string>& message) = 0;
  // Finishes the item as failed with the message and returns the job's progress.
  virtual ImageLibraryIndexingProgress failIndexingQueueItem(std::int64_t jobID, std::int64_t itemID,
                                                             const std::string& message) = 0;
  // Records a path that the walk could not read or cannot store (an unreadable folder, a name
  // that is not UTF-8) as a failed item of the job, so the scan's summary lists it. Recording the
  // same path again replaces the message.
  virtual void recordDiscoveryFailure(std::int64_t jobID, const std::string& path,
                                      const std::string& message) = 0;

  // Completes every running job older than `jobID` whose roots all lie at or under `rootPaths`:
  // the job walks all of those roots, so it does whatever they had left to do. Their queues go
  // with the next completion's clean-up. Only for a job that walks every file under `rootPaths`
  // (a full scan or its resumption), and only while no other process works on the library.
  virtual void closeIndexingJobsCoveredBy(std::int64_t jobID, const std::vector<std::string>& rootPaths) = 0;

  // Completes the job: its counts recomputed from its queue, and its summary with the failures
  // in path order.
  virtual ImageLibraryScanSummary completeIndexingJob(std::int64_t jobID) = 0;

  // The batched forms of this store's per-item operations; nothing when it has none, and the
  // scanner then takes every item on its own.
  virtual IndexingBatchStore* batches() { return nullptr; }
};

// A claimed queue item whose file the library holds unchanged, with the size and time it has now.
struct UnchangedQueueItem {
  std::int64_t itemID = 0;
  ImageFileInfo file;
};

// What queueing one discovered file did.
struct QueuedDiscoveredFile {
  // The job's progress right after the file was queued.
  ImageLibraryIndexingProgress progress;
  // The job's progress right after the file was completed as unchanged; nothing when its item
  // was left as it was or waits in the queue.
  std::optional<ImageLibraryIndexingProgress> completion;
};

// The disk as a scan sees it, lent to the library while it writes the scan's files so that marks
// follow them (database/mark_handover.h).
class FileLookout {
 public:
  virtual ~FileLookout() = default;
  // The regular file at the path, with its size, time and identity; nothing when none is there.
  virtual std::optional<ImageFileInfo> fileAt(const std::string& path) const = 0;
  // The SHA-256 (64 lower-case hex digits) of the file at the path; nothing when it cannot be read.
  virtual std::optional<std::string> contentAt(const std::string& path) const = 0;
  // Whether a folder is at the path.
  virtual bool holdsFolder(const std::string& path) const {
    (void)path;
    return false;
  }
  // Whether the two paths lie on two mounts of one file system (a clone of a disk that keeps its id
  // mounted beside it, or the same disk twice): a file of one identity at both is two files.
  virtual bool onTwoMountsOfOneFileSystem(const std::string& path, const std::string& other) const {
    (void)path;
    (void)other;
    return false;
  }
};

// What a scan lends the library while it writes its files, so that each file keeps or takes the
// marks the hand-over rule gives it in the transaction that writes it (database/mark_handover.h),
// and what the library tells back. One per scan; only the scan's thread uses it.
struct MarkFollowing {
  // How the scan sees the disk; without it the library takes what it holds for the truth.
  const FileLookout* disk = nullptr;
  // The folders of the library (standardized): a record elsewhere hands nothing on. Nothing: every
  // record is the library's.
  std::optional<std::vector<std::string>> libraryFolders;
  // Registered folders that are away now (the path gone, or the disk it was read on not mounted
  // there), standardized: their records go with their files when these turn up elsewhere by their
  // identity (a folder moved and registered at its new place), but hand nothing on by bytes alone
  // (a backup copy elsewhere is not the file), and are not marked missing.
  std::vector<std::string> awayFolders;
  // The end of the scan: nothing is left for later.
  bool settling = false;
  // The job of a full scan of every registered folder, none of them away: at its end, the marks
  // waiting for a file that a launch before it began found the Trash no longer holding go, unless
  // it met their bytes (ImageTrashStore::noteWaitingMarksGoneFromTheTrash).
  std::optional<std::int64_t> wholeLibraryJob;

  // Told back by the library, in the order it wrote them:
  // the records it moved or whose marks another took, each write's together (a swap is one).
  std::vector<std::vector<RecordRelocation>> relocations;
  // Files, with the content they held before, whose thumbnail may show the file that took their
  // place (a record moved onto a path whose file had the same size and time).
  std::vector<ImageFileVersion> outdatedThumbnails;
  // The files it wrote nothing for, to be written again at the end of the scan (settling), the
  // content each was read with, and its birth where its file system keeps one.
  std::vector<std::string> later;
  std::vector<std::string> laterContents;
  std::vector<std::optional<double>> laterBornAt;
  // The places in `later` by content, made at the end of the scan.
  std::unordered_map<std::string, std::vector<std::size_t>> laterByContent;
  // Records whose path took new bytes while they kept their marks, with the file they stood for
  // before: that file may turn up at another path later in the scan.
  std::vector<MarkHolder> departed;
  // The folders a moved file came from and went to that the library has looked at, each pair once
  // ("from\nto"): whether the folder itself moved, and took along what it held of gone records.
  std::set<std::string> followedFolders;
  // The lookups of the records around each file written, and their time.
  std::int64_t lookups = 0;
  std::uint64_t lookupNanoseconds = 0;

  // What the library told back up to now; put back when a transaction that added to it rolls back.
  struct Told {
    std::size_t relocations = 0, outdatedThumbnails = 0, later = 0;
    std::vector<MarkHolder> departed;
    std::set<std::string> followedFolders;
  };
  Told told() const {
    return {relocations.size(), outdatedThumbnails.size(), later.size(), departed, followedFolders};
  }
  void forget(const Told& since) {
    relocations.resize(since.relocations);
    outdatedThumbnails.resize(since.outdatedThumbnails);
    later.resize(since.later);
    laterContents.resize(std::min(laterContents.size(), since.later));
    laterBornAt.resize(std::min(laterBornAt.size(), since.later));
    departed = since.departed;
    followedFolders = since.followedFolders;
  }
};

// A claimed queue item's new projection: the record indexing its file produced.
struct QueueItemProjection {
  std::int64_t itemID = 0;
  // The file as it was read for the record; its size and time replace the queued ones first when
  // `fileChangedSinceQueued`.
  bool fileChangedSinceQueued = false;
  ImageRecord record;
  // Something short of failure that went wrong (a thumbnail); the item still counts as indexed.
  std::optional<std::string> completionMessage;
};

// Whether what the library holds for a file (nothing when the file is not in it) shows the file
// unchanged, so that it needs no indexing.
using UnchangedFileTest =
    std::function<bool(const std::optional<IndexedImageFileState>& stored, const ImageFileInfo& file)>;

// Whether a file is still at its path as it was read for its record (the same size and
// modification time), asked at the moment the record is written.
using FileStillAsReadTest = std::function<bool(const ImageFileInfo& file)>;

// Batched forms of the per-item operations, for scans that find most files unchanged: each has
// exactly the effect of the per-item calls it stands for, made one after another, in far fewer
// transactions. Same thread safety and errors as the per-item operations.
class IndexingBatchStore {
 public:
  virtual ~IndexingBatchStore() = default;

  // For each file in order, enqueueIndexingQueueItems; then, in file order, each file whose item
  // became pending and that `isUnchanged` accepts with the library's state of its path (the path
  // standardized) is marked observed and completed without a message, as completeUnchangedQueueItems
  // does. A path given twice is queued twice and completed by neither. One transaction, after
  // which the write-ahead log is checkpointed when a completion brought the job's processed count
  // to a multiple of the checkpoint interval. One answer per file; throws with none of the files
  // queued.
  virtual std::vector<QueuedDiscoveredFile> enqueueIndexingQueueItemBatch(
      std::int64_t jobID, const std::vector<ImageFileInfo>& files, const UnchangedFileTest& isUnchanged) = 0;
  // Claims up to `limit` pending items, as that many beginNextQueueItem calls would claim them
  // (newest modification time first, ties by path), in one transaction; fewer when fewer wait.
  virtual std::vector<IndexingQueueItem> beginNextQueueItems(std::int64_t jobID, std::size_t limit) = 0;
  // indexedFileState of each path, in the order given.
  virtual std::vector<std::optional<IndexedImageFileState>> indexedFileStates(
      const std::vector<std::string>& paths) = 0;
  // For each item in order, markObserved(file) and then completeIndexingQueueItem without a
  // message, in one transaction. The transaction ends after the item whose completion brings the
  // job's processed count to a multiple of the write-ahead log's checkpoint interval; the log is
  // checkpointed then, as after a single completion, and the items after that one are left for
  // the next call. Returns the job's progress after each item it finished (a prefix of `items`,
  // never empty unless `items` is). Throws with none of this call's items finished.
  virtual std::vector<ImageLibraryIndexingProgress> completeUnchangedQueueItems(
      std::int64_t jobID, const std::vector<UnchangedQueueItem>& items) = 0;
  // For each item in order: updateQueueItemFileInfo when its file changed since it was queued,
  // upsertRecord(record, jobID, following) and completeIndexingQueueItem(completionMessage), in one
  // transaction. An item whose writes fail ends the call: the items before it are committed (the
  // transaction is rolled back and written again without it), and it and the ones after it are
  // left as they were, for the caller to take on their own. The transaction also ends after the
  // item whose completion brings the job's processed count to a multiple of the checkpoint
  // interval (the log is checkpointed then, as after a single completion, once a write that waits
  // has gone first), after the item in hand once another thread waits for the writer, and after
  // the item that finds it has written images for 60 ms. Returns the job's progress after each
  // item it finished (a prefix of `items`); throws with none finished when the transaction as a
  // whole fails. An item the hand-over leaves for later (MarkFollowing::later) is finished without
  // being written or completed: it stays claimed.
  //
  // With `isStillAsRead`, an item is written only when it holds for the item's file, asked inside
  // the transaction just before the item's writes: the call ends before the first item whose file
  // is gone or changed since it was read, as before an item that failed. A record written for a
  // file that a rename took away meanwhile would stand for a path that no longer exists, while the
  // marks stayed with the records of the place the file went back to.
  virtual std::vector<ImageLibraryIndexingProgress> projectQueueItems(
      std::int64_t jobID, const std::vector<QueueItemProjection>& items,
      const FileStillAsReadTest& isStillAsRead, MarkFollowing* following = nullptr) = 0;
};

class ImageIndexingRecordStore {
 public:
  virtual ~ImageIndexingRecordStore() = default;

  // What the library holds for the file, missing or not; nothing when it is not in the library.
  virtual std::optional<IndexedImageFileState> indexedFileState(std::string_view path) = 0;
  // The file was seen by the job as it is and is present (its identity on disk, when known, kept).
  virtual void markObserved(const ImageFileInfo& file, std::int64_t jobID) = 0;
  // A file that failed to index stays present and counts as seen by the job.
  virtual void markSeenAfterFailure(std::string_view path, std::int64_t jobID) = 0;
  // Every present file at or under the path counts as seen by the job: a folder that could not
  // be read keeps its images as they were instead of losing them to the missing marking.
  virtual void markSeenUnder(std::string_view path, std::int64_t jobID) = 0;
  // Writes the whole projection of one image for the job (a scan always names its job). With
  // `following`, the file keeps or takes the marks the hand-over rule gives it in the same
  // transaction (database/mark_handover.h), and may be left for later, unwritten.
  virtual void upsertRecord(const ImageRecord& record, std::optional<std::int64_t> jobID,
                            MarkFollowing* following = nullptr) = 0;
  // The file at the path no longer holds the content the library read from it, though its size and
  // modification time did not change: its record is projected again at its next scan.
  virtual void markContentChanged(std::string_view path) = 0;
  // Every present file at or under each path becomes missing (see followGoneRecords).
  virtual void markMissing(const std::vector<std::string>& paths) = 0;
  // Every file at or under the paths that the job did not see becomes missing, as markMissing; no
  // paths, nothing.
  virtual void markMissingIfNotSeen(std::int64_t jobID, const std::vector<std::string>& paths) = 0;
  // At the end of a scan, once every path was seen: each record with marks that went missing since
  // the last call hands them to another name of its file that stays, or to a copy of its bytes that
  // came after them (database/mark_handover.h).
  virtual void followGoneRecords(const MarkFollowing& following) = 0;
};

// Marks that stepped aside for a new image at their path, waiting for their bytes.
struct WaitingMarks {
  std::string lastPath;  // the path their file had (it follows its folder)
  std::string life;      // the life their record had: "missing", "handedOn" or "trashed"
  ReviewState state;

  friend bool operator==(const WaitingMarks&, const WaitingMarks&) = default;
};

// Marks of an image the program moved to the Trash that wait for their file (WaitingMarks with
// life "trashed"), with what finds the file in the Trash.
struct WaitingMarksInTheTrash {
  std::int64_t id = 0;
  std::string lastPath;
  std::optional<std::uint64_t> identity;      // the file's lasting identity, when known
  std::optional<std::uint64_t> fileSystemID;  // the file system it was read on, when known

  friend bool operator==(const WaitingMarksInTheTrash&, const WaitingMarksInTheTrash&) = default;
};

// An image whose file was about to be moved to the Trash when the program last ran (see
// ImageTrashStore::noteTrashMoveUnderWay).
struct TrashMoveUnderWay {
  std::string path;
  double startedAt = 0;  // seconds since 1970
  // The file's lasting identity just before the move: the file to look for in the Trash. Nothing
  // where it was not known, and in a note an earlier version wrote.
  std::optional<std::uint64_t> identity = std::nullopt;

  friend bool operator==(const TrashMoveUnderWay&, const TrashMoveUnderWay&) = default;
};

class ImageTrashStore {
 public:
  virtual ~ImageTrashStore() = default;
  // The record stored under the path, missing or not; nothing when it is not in the library.
  virtual std::optional<ImageRecord> imageRecord(std::string_view path) = 0;
  // The images at or under each path become missing and lose their thumbnail keys, and are known
  // as trashed: no other file takes their review state, and one put back at its path is seen
  // again without its delete-candidate mark. A move of the image to the Trash that was under way
  // ends with it.
  virtual void markTrashedPathsMissing(const std::vector<std::string>& paths) = 0;
  // Before the image's file is renamed into the Trash: the move of the file at `move.path` is under
  // way from `move.startedAt` on, and the image hands its marks to no other file meanwhile (as a
  // trashed one). A kill before markTrashedPathsMissing leaves it listed by trashMovesUnderWay.
  virtual void noteTrashMoveUnderWay(const TrashMoveUnderWay& move) = 0;
  // The move did not happen: the file stayed where it was, or reached no Trash.
  virtual void forgetTrashMoveUnderWay(std::string_view path) = 0;
  // The moves noted and not ended, in path order.
  virtual std::vector<TrashMoveUnderWay> trashMovesUnderWay() = 0;
  // The content the image's delete-candidate mark was given on (for a mark older than the library's
  // keeping of it, the content the library read); nothing when neither is known.
  virtual std::optional<std::string> deleteCandidateContent(std::string_view path) = 0;
  // Of these paths, the delete candidates whose content, as the library last read it, is not the
  // content their mark was given on; in the order given.
  virtual std::vector<std::string> deleteCandidatesMarkedOnOtherContent(
      const std::vector<std::string>& paths) = 0;
  // The file at the path holds other content than the library read from it: its record is
  // projected again at its next scan.
  virtual void markContentChanged(std::string_view path) = 0;
  // The marks of images moved to the Trash that wait for their file, in id order, not yet known
  // gone from it; and noting those the Trash holds no more (emptied, or the file deleted from it, or
  // put back while the program was closed). Noted marks go at the end of the next full scan of
  // every registered folder that does not meet their bytes (MarkFollowing::wholeLibraryJob): a file
  // put back is met first, and takes them back.
  virtual std::vector<WaitingMarksInTheTrash> waitingMarksInTheTrash() = 0;
  virtual void noteWaitingMarksGoneFromTheTrash(const std::vector<std::int64_t>& ids) = 0;
};

class ThumbnailJobStore {
 public:
  virtual ~ThumbnailJobStore() = default;
  // A job for every live image without a thumbnail (kept when its file is unchanged).
  virtual void enqueueMissingThumbnailJobs(ThumbnailJobPriority priority) = 0;
  virtual void enqueueThumbnailJobs(const std::vector<std::string>& paths, ThumbnailJobPriority priority) = 0;
  // Claims the next job that is due at `now` (seconds since 1970); nothing when none is ready.
  virtual std::optional<ThumbnailJobRecord> claimNextThumbnailJob(double now) = 0;
  // Stores the thumbnail for the image when its file is still the job's version; ends the job.
  virtual void completeThumbnailJob(const ThumbnailJobRecord& job, std::string_view thumbnailPath) = 0;
  // Puts the job back with one more retry, the error text and the earliest retry time.
  virtual void failThumbnailJob(const ThumbnailJobRecord& job, std::string_view message,
                                double nextRetryAt) = 0;
  // Ends the job without a thumbnail: its file is gone. A file that comes back gets a new job
  // from the next enqueue, since it has no thumbnail.
  virtual void dropThumbnailJob(const ThumbnailJobRecord& job) = 0;
  virtual std::set<std::string> liveThumbnailKeys() = 0;
  // Clears every thumbnail key whose file name is one of `cacheFileNames`.
  virtual void clearThumbnailKeys(const std::set<std::string>& cacheFileNames) = 0;
  // Whether an image other than the one at `ownerPath` names the thumbnail file `thumbnailKey`,
  // missing or not (an empty `ownerPath` excepts none): such a file is not removed.
  virtual bool isThumbnailNamedByAnother(std::string_view thumbnailKey, std::string_view ownerPath) = 0;
};

class TagConceptStore {
 public:
  virtual ~TagConceptStore() = default;
  // Concepts without images are listed too: a concept just made must be found.
  virtual std::vector<TagConcept> searchTagConcepts(const std::optional<std::string>& text,
                                                    std::int64_t limit) = 0;
  virtual std::vector<TagConceptAlias> tagConceptAliases(std::int64_t conceptID) = 0;
  virtual std::vector<TagConceptManualAssignment> tagConceptImageAssignments(
      const std::vector<std::string>& imagePaths) = 0;
  virtual TagConcept createTagConcept(std::string_view displayName) = 0;
  virtual TagConcept renameTagConcept(std::int64_t conceptID, std::string_view displayName) = 0;
  virtual void addTagConceptAlias(std::int64_t conceptID, std::string_view tag) = 0;
  virtual void removeTagConceptAlias(std::int64_t conceptID, std::string_view tag) = 0;
  virtual void assignImagesToTagConcept(std::int64_t conceptID,
                                        const std::vector<std::string>& imagePaths) = 0;
  virtual void unassignImagesFromTagConcept(std::int64_t conceptID,
                                            const std::vector<std::string>& imagePaths) = 0;
};

// A registered folder found at another place than the one its records lie under (its disk mounted
// elsewhere, the folder renamed, or chosen there by the person): `from` and `to` are standardized
// folder paths, `bookmarkData` the folder list's record of the folder at `to`. Only these three are
// noted for a kill; the rest is applied with the move.
struct FolderFollow {
  std::string from;
  std::string to;
  std::vector<std::uint8_t> bookmarkData;
  // False: the folder is not at `to`, which is no place on disk: a folder that is away makes way
  // there for another registered folder found at its path (two disks of one name), its records
  // away still.
  bool found = true;
  // The records (their paths under `from`) whose new places hold other bytes than they stand for:
  // they stand for their bytes there, gone, for the next scan to give the file a record of its own
  // and to set their marks aside for their bytes.
  std::vector<std::string> otherBytes = {};
  // The lasting ids of the folder's file system before and now (a disk known by its mount point
  // has another at another one): the moved records of the one take the other.
  std::optional<std::uint64_t> formerFileSystemID = std::nullopt;
  std::optional<std::uint64_t> fileSystemID = std::nullopt;

  friend bool operator==(const FolderFollow&, const FolderFollow&) = default;
};

// A file the library holds under a folder, as it last saw it.
struct RecordedFile {
  std::string path;
  std::int64_t fileSize = 0;
  double modificationTime = 0;
  std::optional<std::string> contentSHA256;

  friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

// The library's side of following a registered folder to its new place. The folder list (kept
// apart, in the settings) and the records are two stores: the move of the records is written with
// a note of the list's new record in one transaction, and the note is forgotten once the list on
// disk names the new place, so that a kill at any point leaves the records at the place the list
// names or a note that brings the list to them.
class RegisteredFolderFollowStore {
 public:
  static constexpr std::size_t kEveryRecordedFile = static_cast<std::size_t>(INT64_MAX);

  virtual ~RegisteredFolderFollowStore() = default;
  // In one transaction: every record at or under `follow.from` to the same place under `follow.to`
  // (with its marks, concepts and thumbnail; one away there is live again, for the scan to
  // confirm), the marks waiting for their bytes there, the folder's event position and running
  // jobs' roots; and the note of `follow`, replacing any of the same `from`. A record whose new
  // path another record holds stays at its old one, missing. No records: only the note. Returns
  // the records that moved, in path order, for the views that show them.
  virtual std::vector<RecordRelocation> followFolder(const FolderFollow& follow) = 0;
  // The notes not yet forgotten, oldest first.
  virtual std::vector<FolderFollow> unsavedFolderFollows() = 0;
  // Forgets the note of the folder followed from `from`; nothing when there is none.
  virtual void forgetFolderFollow(const std::string& from) = 0;
  // The live records at or under the folder whose file is at its path (they are "live" or "away":
  // a registered folder that is away keeps its records so), at most `limit` (kEveryRecordedFile:
  // all): those with marks first, then by path. What a folder whose bookmark does not prove it is
  // compared with.
  virtual std::vector<RecordedFile> recordedFilesUnder(const std::string& folder, std::size_t limit) = 0;
  // Every live record at or under the folder becomes away: the registered folder is not to be
  // found (its disk unplugged, another folder at its path). A scan that sees the files again makes
  // them live.
  virtual void markFolderAway(const std::string& folder) = 0;
  // The registered folder is found again: its records away are live again where their file system
  // is mounted as it was (not those of a disk unplugged inside it). A scan confirms each file.
  virtual void markFolderFound(const std::string& folder) = 0;
  // The files at these records' paths hold other bytes than they stand for (a disk that keeps no
  // identities, another disk of its kind at the place): each stands for its bytes from now on,
  // gone, and is read again by the next scan, which gives the file there a record of its own and
  // sets the marks aside for their bytes.
  virtual void recordsHoldOtherBytes(const std::vector<std::string>& paths) = 0;
};

class ImageLibraryRepository : public ImageTrashStore, public ThumbnailJobStore {
 public:
  // Throws SearchCancelledError once `stop` is requested.
  virtual std::vector<ImageRecord> searchImages(const ImageSearchQuery& query, std::stop_token stop) = 0;
  virtual std::vector<TagSuggestion> tagSuggestions(const std::optional<std::string>& text,
                                                    std::int64_t limit) = 0;
  virtual std::vector<ModelSuggestion> modelSuggestions(const std::optional<std::string>& text,
                                                        std::int64_t limit) = 0;
  // All or nothing, but for picked images it may not write; see
  // SQLiteImageRepositoryV3::updateReviewStates.
  virtual std::vector<PickedImageWrite> updateReviewStates(const std::vector<ReviewStateUpdate>& updates) = 0;
  // What became of each entry, in the order given; see
  // SQLiteImageRepositoryV3::restoreDeleteCandidateStates.
  virtual std::vector<RestoredDeleteCandidate> restoreDeleteCandidateStates(
      const std::vector<DeleteCandidateStateRestore>& restores) = 0;
  // The file of the record each image (ImageRecord::imageID) is now, in the order given; nothing
  // for one no record stands for any more.
  virtual std::vector<std::optional<RecordedImageFile>> filesOfImages(
      const std::vector<std::int64_t>& imageIDs) = 0;
  virtual std::vector<RegisteredFolderImageCounts> folderImageCounts(
      const std::vector<std::string>& paths) = 0;
  // `folder` left the library: the marks waiting for their bytes at or under it go, but for those
  // at or under a folder of `stillRegistered`.
  virtual void forgetWaitingMarksUnder(const std::string& folder,
                                       const std::vector<std::string>& stillRegistered) = 0;
  // The images at or under each path become missing (a registered folder that is no longer there);
  // their thumbnail keys stay.
  virtual void markMissing(const std::vector<std::string>& paths) = 0;
  // Whether a live image at or under the paths was indexed by an older projection.
  virtual bool hasFilesNeedingReprojection(const std::vector<std::string>& paths) = 0;
  // The smallest stored event id of the roots; nothing when a root has none. The ids are the inotify
  // monitor's own (nextFolderEventID), not file-system event ids.
  virtual std::optional<RegisteredFolderEventCheckpoint> lastFSEventID(
      const std::vector<std::string>& rootPaths) = 0;
  virtual void saveLastFSEventID(const std::vector<std::string>& rootPaths, std::uint64_t eventID) = 0;
  // The most recently updated unfinished indexing job.
  virtual std::optional<IndexingJobRecord> latestRunningIndexingJob() = 0;
  // Gives back the memory the library's connections keep for reuse (their page caches), after a
  // piece of work much larger than what follows it; nothing by default.
  virtual void releaseCachedMemory() {}
  // Marks read back from a damaged library that was set aside: how many images took theirs so far,
  // and the folders scanned in full, until every registered one was (SQLiteImageRepositoryV3).
  // Nothing by default.
  virtual std::int64_t carriedMarkCount() { return 0; }
  virtual void noteFoldersScanned(const std::vector<std::string>& /*scannedRoots*/,
                                  const std::vector<std::string>& /*registeredRoots*/) {}
};

}  // namespace lorvex
