// The repository as the owner of its concerns: it builds the connection and one object per
// concern over it, and hands every operation to the object of its concern.
#include "database/sqlite_image_repository.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "database/internal/carried_marks.h"
#include "database/internal/folder_follows.h"
#include "database/internal/image_projection.h"
#include "database/internal/indexing_jobs.h"
#include "database/internal/library_search.h"
#include "database/internal/lost_header_library.h"
#include "database/internal/mark_handovers.h"
#include "database/internal/review_states.h"
#include "database/internal/scan_bookkeeping.h"
#include "database/internal/sql_paths.h"
#include "database/internal/sqlite_connection.h"
#include "database/internal/tag_concepts.h"
#include "database/internal/thumbnail_jobs.h"
#include "platform/log.h"

namespace lorvex {

// Members are built in order, each over the connections and the concerns it asks of others, and
// destroyed in reverse: the reader closes before the writer.
struct SQLiteImageRepositoryV3::Concerns {
  // The connection copies both observers and the reader then takes them by move; this only works
  // because `connection` is declared, and so built, before `reader`. `clockOf` is still safe to
  // call for the reader, since the clock pointer is never moved.
  explicit Concerns(SQLiteImageRepositoryV3Options options)
      : connection(options.statementObserver, options.searchProgressObserver, clockOf(options)),
        reader(std::move(options.statementObserver), std::move(options.searchProgressObserver),
               clockOf(options)) {}

  // Uses the clock given in the options, or the platform system clock when the options leave it
  // null. Both connections get the same clock.
  static platform::Clock& clockOf(const SQLiteImageRepositoryV3Options& options) {
    return options.clock != nullptr ? *options.clock : platform::systemClock();
  }

  // The writing connection. Every concern below is built over it, and the repository's own
  // `connection_` refers to it.
  SQLiteConnection connection;
  // A second connection used only by the concerns that read: scan bookkeeping, search and tag
  // concepts. The repository's `reader_` refers to it.
  SQLiteConnection reader;
  // Each concern below is built with references to members declared above it. Moving one above a
  // member it takes would hand it a reference to an object not yet constructed.
  ThumbnailJobs thumbnails{connection};
  // Handovers are built over the thumbnail jobs, so thumbnails must come first.
  MarkHandovers handovers{connection, thumbnails};
  // Scan bookkeeping needs both connections plus the thumbnail and handover concerns.
  ScanBookkeeping files{connection, reader, thumbnails, handovers};
  // Indexing jobs rely on the scan bookkeeping for file state.
  IndexingJobs jobs{connection, files};
  // The projection draws on the jobs, the files and the handovers. It also holds the carried marks
  // set by `resumeCarryingMarks`.
  ImageProjection projection{connection, jobs, files, handovers};
  LibrarySearch search{connection, reader};
  // Review states work through the projection and the search.
  ReviewStates reviews{connection, projection, search};
  // Tag concepts read through `reader` and write through `connection`, and they see the
  // projection.
  TagConcepts concepts{connection, reader, projection};
  // Folder follows need only the writing connection.
  FolderFollows follows{connection};
};

// `connection_` and `reader_` are references into `concerns_`, so they stay valid only as long as
// `concerns_` lives.
SQLiteImageRepositoryV3::SQLiteImageRepositoryV3(const std::filesystem::path& databaseFile,
                                                 SQLiteImageRepositoryV3Options options)
    : concerns_(std::make_unique<Concerns>(std::move(options))),
      connection_(concerns_->connection),
      reader_(concerns_->reader) {
  // Opening and migrating happen only after every concern exists. Concerns built earlier hold
  // references to connections that are not yet open.
  openAndMigrate(databaseFile.string());
}

// Defaulted here, where `Concerns` is a complete type, so that `std::unique_ptr<Concerns>` can
// destroy it.
SQLiteImageRepositoryV3::~SQLiteImageRepositoryV3() = default;

// ---- Marks carried over from a damaged library --------------------------------------------------

namespace {

// Uses the `error_code` overload of remove, so a failure is logged rather than thrown. A note that
// is already gone counts as no error.
void removeCarriedMarksNote(const std::filesystem::path& databaseFile) {
  std::error_code error;
  // The note's path is derived from the library file itself.
  std::filesystem::remove(SQLiteImageRepositoryV3::carriedMarksNotePath(databaseFile), error);
  if (error) platform::logError("Database", "The note of a set-aside library stays: " + error.message());
}

}  // namespace

// The first line of the note names the set-aside library, a file in the same folder as this one.
// With no note there is nothing to carry and the method returns at once.
void SQLiteImageRepositoryV3::resumeCarryingMarks(const std::string& path) {
  std::string name;
  {
    // The stream sits in its own block so the note is closed before it can be removed further
    // down.
    std::ifstream note(carriedMarksNotePath(path));
    if (!note) return;
    // Only the first line is read here. The scanned roots that may follow it are read by
    // `noteFoldersScanned`.
    std::getline(note, name);
  }
  // Example: with the library at /lib/db.sqlite and the name old.sqlite, this gives
  // /lib/old.sqlite.
  const std::filesystem::path setAside = std::filesystem::path(path).parent_path() / name;
  // An empty name or one holding '/' could point somewhere other than a file beside the library.
  // The note is dropped so that the next start does not meet it again.
  if (name.empty() || name.find('/') != std::string::npos) {
    platform::logError("Database",
                       "The note of a set-aside library names no file beside the library: " + name);
    removeCarriedMarksNote(path);
    return;
  }
  // The salvage reads the set-aside file before any lock on this library is taken.
  const LibrarySalvage salvage = salvageSetAsideLibrary(setAside);
  // True when the salvage holds at least one review state, or a concept with at least one image
  // assignment. Concepts with no assignments do not count.
  carriedMarksFound_ =
      !salvage.reviewStates.empty() || std::ranges::any_of(salvage.concepts, [](const auto& concept_) {
        return !concept_.assignments.empty();
      });
  // Restoring concepts and setting the carried marks both happen under the writing connection's
  // lock.
  auto guard = connection_.lock();
  // Stays empty if the restore throws, so the carried marks then hold review states only.
  std::set<std::int64_t> conceptIDs;
  try {
    // Returns the IDs of the concepts written into this library. These ids go with the salvage
    // into `CarriedMarks`.
    conceptIDs = restoreTagConcepts(connection_, salvage);
  } catch (const SQLiteImageRepositoryV3Error& error) {
    // The review states are carried all the same.
    platform::logError("Database", "Tag concepts of the set-aside library could not be restored: " +
                                       error.localizedDescription());
  }
  // From here on the projection holds the carried marks, as a shared pointer to a value that is
  // never changed.
  concerns_->projection.carryMarks(std::make_shared<const CarriedMarks>(salvage, conceptIDs));
}

// Clears the carried marks, then deletes the note so they are not resumed on the next start.
void SQLiteImageRepositoryV3::stopCarryingMarks() {
  {
    // The check and the clearing sit under one lock, so two callers cannot both see marks and both
    // clear them.
    auto guard = connection_.lock();
    // Without carried marks there is no note to remove, and it is left alone.
    if (!concerns_->projection.carriedMarks()) return;
    concerns_->projection.carryMarks(nullptr);
  }
  // Runs after the lock is released. The note path is taken from the writing connection's path.
  removeCarriedMarksNote(connection_.path());
}

// Reads under the lock how many carried marks the projection has handed out so far.
std::int64_t SQLiteImageRepositoryV3::carriedMarkCount() {
  auto guard = connection_.lock();
  return concerns_->projection.carriedMarksGiven();
}

namespace {

// A root per line of the note, after the set-aside file's name; a line break or "%" in a path is
// written as "%0A" or "%25".
std::string escapedNoteLine(const std::string& path) {
  // Example: the path 50%\nx is written as 50%25%0Ax, so a root never breaks a line of the note.
  std::string line;
  // Only '%' and line breaks are escaped. Every other byte passes through as is.
  for (const char c : path) line += c == '%' ? "%25" : c == '\n' ? "%0A" : std::string(1, c);
  return line;
}

// Reverses `escapedNoteLine`. Example: a%25b%0Ac becomes a%b, a line break, then c.
std::string unescapedNoteLine(const std::string& line) {
  std::string path;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // `compare` with a count past the end only looks at the bytes that remain, so a trailing "%2"
    // does not match and is kept as written.
    if (line.compare(i, 3, "%25") == 0 || line.compare(i, 3, "%0A") == 0) {
      // The third character tells the two escapes apart: '5' means "%25", and anything else here
      // means "%0A".
      path += line[i + 2] == '5' ? '%' : '\n';
      // Skips the two characters just consumed. The loop's `++i` then moves past the escape.
      i += 2;
    } else {
      // A '%' not followed by 25 or 0A is kept unchanged.
      path += line[i];
    }
  }
  return path;
}

}  // namespace

// Adds `scannedRoots` to the roots already listed in the note. Once every registered root has been
// scanned, carrying ends. Otherwise the note is rewritten with the union. Example: registered {A,
// B}, the note lists A, and B is scanned now, so carrying stops.
void SQLiteImageRepositoryV3::noteFoldersScanned(const std::vector<std::string>& scannedRoots,
                                                 const std::vector<std::string>& registeredRoots) {
  {
    // Holds the lock while reading and rewriting the note, so two scans do not overwrite each
    // other's roots.
    auto guard = connection_.lock();
    // Only a library that is carrying marks has a note to update.
    if (!concerns_->projection.carriedMarks()) return;
    const std::filesystem::path note = carriedMarksNotePath(connection_.path());
    std::string text;
    std::set<std::string> scanned;
    {
      std::ifstream stored(note);
      std::string line;
      // A missing or empty note leaves nothing to rewrite.
      if (!std::getline(stored, line)) return;
      // The set-aside file's name is kept as the first line of the rewritten text.
      text = line + "\n";
      while (std::getline(stored, line)) scanned.insert(unescapedNoteLine(line));
    }
    // Roots are standardized the same way on both sides, so a spelling difference does not make a
    // root look unscanned.
    for (const std::string& root : sql::standardizedUniquePaths(scannedRoots)) scanned.insert(root);
    // If there are no registered roots, `all_of` is true and carrying ends at once.
    const auto registered = sql::standardizedUniquePaths(registeredRoots);
    const bool everyFolderScanned =
        std::all_of(registered.begin(), registered.end(),
                    [&](const std::string& root) { return scanned.contains(root); });
    // While a registered root is still unscanned, the grown set is saved so the next scan starts
    // from it.
    if (!everyFolderScanned) {
      // The `std::set` writes the roots sorted and without duplicates.
      for (const std::string& root : scanned) text += escapedNoteLine(root) + "\n";
      // Writes the note's new text through `replaceCarriedMarksNote`. A `std::system_error` from
      // it is caught and logged.
      try {
        replaceCarriedMarksNote(note, text);
      } catch (const std::system_error& error) {
        // The folders scanned now count again at their next scan.
        platform::logError("Database",
                           std::string("The note of a set-aside library stays as it was: ") + error.what());
      }
      // The return leaves while the lock is still held, so the `stopCarryingMarks` call below is
      // never reached.
      return;
    }
  }
  // Reached only when every registered root is scanned. It runs after the block's guard is
  // released, because `stopCarryingMarks` takes the lock itself.
  stopCarryingMarks();
}

// Meant to run once at start, before thumbnail jobs are claimed.
void SQLiteImageRepositoryV3::prepareForThisProcess() {
  // Jobs left claimed by an earlier process go back to pending so they can be claimed again.
  concerns_->thumbnails.returnInterruptedThumbnailJobsToPending();
}

// ---- Indexing jobs and their queue --------------------------------------------------------------

IndexingJobRecord SQLiteImageRepositoryV3::startIndexingJob(const std::vector<std::string>& rootPaths) {
  // Each method in this section hands its arguments unchanged to the indexing-jobs concern.
  return concerns_->jobs.startIndexingJob(rootPaths);
}
IndexingJobRecord SQLiteImageRepositoryV3::indexingJob(std::int64_t jobID) {
  return concerns_->jobs.indexingJob(jobID);
}
std::optional<IndexingJobRecord> SQLiteImageRepositoryV3::latestIndexingJobID() {
  return concerns_->jobs.latestIndexingJobID();
}
std::optional<IndexingJobRecord> SQLiteImageRepositoryV3::latestRunningIndexingJob() {
  return concerns_->jobs.latestIndexingJobID();
}
std::optional<IndexingJobRecord> SQLiteImageRepositoryV3::resumeInterruptedIndexingJob() {
  return concerns_->jobs.resumeInterruptedIndexingJob();
}
void SQLiteImageRepositoryV3::enqueueIndexingQueueItems(std::int64_t jobID, const ImageFileInfo& file) {
  concerns_->jobs.enqueueIndexingQueueItems(jobID, file);
}
std::optional<IndexingQueueItem> SQLiteImageRepositoryV3::beginNextQueueItem(std::int64_t jobID) {
  return concerns_->jobs.beginNextQueueItem(jobID);
}
std::vector<IndexingQueueItem> SQLiteImageRepositoryV3::nextPendingQueueItems(std::int64_t jobID,
                                                                              std::size_t limit) {
  return concerns_->jobs.nextPendingQueueItems(jobID, limit);
}
void SQLiteImageRepositoryV3::updateQueueItemFileInfo(std::int64_t jobID, std::int64_t itemID,
                                                      const ImageFileInfo& file) {
  concerns_->jobs.updateQueueItemFileInfo(jobID, itemID, file);
}
ImageLibraryIndexingProgress SQLiteImageRepositoryV3::completeIndexingQueueItem(
    std::int64_t jobID, std::int64_t itemID, const std::optional<std::string>& failureMessage) {
  return concerns_->jobs.completeIndexingQueueItem(jobID, itemID, failureMessage);
}
ImageLibraryIndexingProgress SQLiteImageRepositoryV3::failIndexingQueueItem(std::int64_t jobID,
                                                                            std::int64_t itemID,
                                                                            const std::string& message) {
  return concerns_->jobs.failIndexingQueueItem(jobID, itemID, message);
}
void SQLiteImageRepositoryV3::recordDiscoveryFailure(std::int64_t jobID, const std::string& path,
                                                     const std::string& message) {
  concerns_->jobs.recordDiscoveryFailure(jobID, path, message);
}
IndexingQueueItem SQLiteImageRepositoryV3::indexingQueueItem(std::int64_t itemID, std::int64_t jobID) {
  return concerns_->jobs.indexingQueueItem(itemID, jobID);
}
void SQLiteImageRepositoryV3::closeIndexingJobsCoveredBy(std::int64_t jobID,
                                                         const std::vector<std::string>& rootPaths) {
  concerns_->jobs.closeIndexingJobsCoveredBy(jobID, rootPaths);
}
ImageLibraryScanSummary SQLiteImageRepositoryV3::completeIndexingJob(std::int64_t jobID) {
  return concerns_->jobs.completeIndexingJob(jobID);
}
IndexingQueueCounterDeltas SQLiteImageRepositoryV3::queueItemCounterDeltas(IndexingQueueItemStatus status,
                                                                           bool hasFailureMessage) {
  // Static: it works on the status and flag alone and touches no connection.
  return IndexingJobs::queueItemCounterDeltas(status, hasFailureMessage);
}
std::vector<QueuedDiscoveredFile> SQLiteImageRepositoryV3::enqueueIndexingQueueItemBatch(
    std::int64_t jobID, const std::vector<ImageFileInfo>& files, const UnchangedFileTest& isUnchanged) {
  // `isUnchanged` is passed through for the jobs concern to call per file.
  return concerns_->jobs.enqueueIndexingQueueItemBatch(jobID, files, isUnchanged);
}
std::vector<IndexingQueueItem> SQLiteImageRepositoryV3::beginNextQueueItems(std::int64_t jobID,
                                                                            std::size_t limit) {
  return concerns_->jobs.beginNextQueueItems(jobID, limit);
}
std::vector<ImageLibraryIndexingProgress> SQLiteImageRepositoryV3::completeUnchangedQueueItems(
    std::int64_t jobID, const std::vector<UnchangedQueueItem>& items) {
  return concerns_->jobs.completeUnchangedQueueItems(jobID, items);
}
std::vector<ImageLibraryIndexingProgress> SQLiteImageRepositoryV3::projectQueueItems(
    std::int64_t jobID, const std::vector<QueueItemProjection>& items,
    const FileStillAsReadTest& isStillAsRead, MarkFollowing* following) {
  // Goes to the projection rather than the jobs concern. `following` may be null and is passed on
  // as given.
  return concerns_->projection.projectQueueItems(jobID, items, isStillAsRead, following);
}

// ---- Thumbnail jobs and thumbnail references ----------------------------------------------------

void SQLiteImageRepositoryV3::releaseCachedMemory() {
  // Frees cached memory on both connections, writer first.
  connection_.releaseCachedMemory();
  reader_.releaseCachedMemory();
}

void SQLiteImageRepositoryV3::enqueueMissingThumbnailJobs(ThumbnailJobPriority priority) {
  // Each method in this section hands its arguments unchanged to the thumbnail-jobs concern.
  concerns_->thumbnails.enqueueMissingThumbnailJobs(priority);
}
void SQLiteImageRepositoryV3::enqueueThumbnailJobs(const std::vector<std::string>& paths,
                                                   ThumbnailJobPriority priority) {
  concerns_->thumbnails.enqueueThumbnailJobs(paths, priority);
}
std::optional<ThumbnailJobRecord> SQLiteImageRepositoryV3::claimNextThumbnailJob(double now) {
  // The time is given by the caller, not read from the repository's clock.
  return concerns_->thumbnails.claimNextThumbnailJob(now);
}
void SQLiteImageRepositoryV3::completeThumbnailJob(const ThumbnailJobRecord& job,
                                                   std::string_view thumbnailKey) {
  concerns_->thumbnails.completeThumbnailJob(job, thumbnailKey);
}
void SQLiteImageRepositoryV3::failThumbnailJob(const ThumbnailJobRecord& job, std::string_view message,
                                               double nextRetryAt) {
  // `nextRetryAt` is passed through as given.
  concerns_->thumbnails.failThumbnailJob(job, message, nextRetryAt);
}
void SQLiteImageRepositoryV3::dropThumbnailJob(const ThumbnailJobRecord& job) {
  concerns_->thumbnails.dropThumbnailJob(job);
}
std::vector<ThumbnailJobRecord> SQLiteImageRepositoryV3::failedThumbnailJobs() {
  return concerns_->thumbnails.failedThumbnailJobs();
}
std::set<std::string> SQLiteImageRepositoryV3::liveThumbnailKeys() {
  return concerns_->thumbnails.liveThumbnailKeys();
}
void SQLiteImageRepositoryV3::clearThumbnailKeys(const std::set<std::string>& cacheFileNames) {
  concerns_->thumbnails.clearThumbnailKeys(cacheFileNames);
}
bool SQLiteImageRepositoryV3::isThumbnailNamedByAnother(std::string_view thumbnailKey,
                                                        std::string_view ownerPath) {
  return concerns_->thumbnails.isThumbnailNamedByAnother(thumbnailKey, ownerPath);
}
void SQLiteImageRepositoryV3::clearThumbnailKeysForMediaFiles(const std::vector<std::int64_t>& mediaFileIDs) {
  concerns_->thumbnails.clearThumbnailKeysForMediaFiles(mediaFileIDs);
}

// ---- Media file scan bookkeeping, folder counts, event checkpoints ------------------------------

std::optional<IndexedImageFileState> SQLiteImageRepositoryV3::indexedFileState(std::string_view path) {
  // Each method in this section hands its arguments unchanged to the scan-bookkeeping concern,
  // which reads through both connections.
  return concerns_->files.indexedFileState(path);
}
std::vector<std::optional<IndexedImageFileState>> SQLiteImageRepositoryV3::indexedFileStates(
    const std::vector<std::string>& paths) {
  // Passed through as one call for the whole list of paths.
  return concerns_->files.indexedFileStates(paths);
}
bool SQLiteImageRepositoryV3::hasFilesNeedingReprojection(const std::vector<std::string>& paths) {
  return concerns_->files.hasFilesNeedingReprojection(paths);
}
void SQLiteImageRepositoryV3::markObserved(const ImageFileInfo& file, std::int64_t jobID) {
  concerns_->files.markObserved(file, jobID);
}
void SQLiteImageRepositoryV3::markSeenAfterFailure(std::string_view path, std::int64_t jobID) {
  concerns_->files.markSeenAfterFailure(path, jobID);
}
void SQLiteImageRepositoryV3::markSeenUnder(std::string_view path, std::int64_t jobID) {
  concerns_->files.markSeenUnder(path, jobID);
}
void SQLiteImageRepositoryV3::markContentChanged(std::string_view path) {
  concerns_->files.markContentChanged(path);
}
void SQLiteImageRepositoryV3::markMissingIfNotSeen(std::int64_t jobID,
                                                   const std::vector<std::string>& rootPaths) {
  concerns_->files.markMissingIfNotSeen(jobID, rootPaths);
}
void SQLiteImageRepositoryV3::markMissing(const std::vector<std::string>& paths) {
  concerns_->files.markMissing(paths);
}
void SQLiteImageRepositoryV3::followGoneRecords(const MarkFollowing& following) {
  concerns_->files.followGoneRecords(following);
}
void SQLiteImageRepositoryV3::markTrashedPathsMissing(const std::vector<std::string>& paths) {
  concerns_->files.markTrashedPathsMissing(paths);
}
void SQLiteImageRepositoryV3::noteTrashMoveUnderWay(const TrashMoveUnderWay& move) {
  concerns_->files.noteTrashMoveUnderWay(move);
}
void SQLiteImageRepositoryV3::forgetTrashMoveUnderWay(std::string_view path) {
  concerns_->files.forgetTrashMoveUnderWay(path);
}
std::vector<TrashMoveUnderWay> SQLiteImageRepositoryV3::trashMovesUnderWay() {
  return concerns_->files.trashMovesUnderWay();
}
std::optional<std::string> SQLiteImageRepositoryV3::recordLife(std::string_view path) {
  return concerns_->files.recordLife(path);
}
std::vector<WaitingMarks> SQLiteImageRepositoryV3::waitingMarks() {
  return concerns_->files.waitingMarks();
}
std::vector<WaitingMarksInTheTrash> SQLiteImageRepositoryV3::waitingMarksInTheTrash() {
  return concerns_->files.waitingMarksInTheTrash();
}
void SQLiteImageRepositoryV3::noteWaitingMarksGoneFromTheTrash(const std::vector<std::int64_t>& ids) {
  concerns_->files.noteWaitingMarksGoneFromTheTrash(ids);
}
void SQLiteImageRepositoryV3::forgetWaitingMarksUnder(const std::string& folder,
                                                      const std::vector<std::string>& stillRegistered) {
  concerns_->files.forgetWaitingMarksUnder(folder, stillRegistered);
}
std::optional<std::string> SQLiteImageRepositoryV3::owningRootPath(
    std::string_view path, const std::vector<std::string>& rootPaths) {
  // Static: it matches the path against the given roots only and reads no database.
  return ScanBookkeeping::owningRootPath(path, rootPaths);
}
std::vector<RegisteredFolderImageCounts> SQLiteImageRepositoryV3::folderImageCounts(
    const std::vector<std::string>& paths) {
  return concerns_->files.folderImageCounts(paths);
}
std::optional<RegisteredFolderEventCheckpoint> SQLiteImageRepositoryV3::lastFSEventID(
    const std::vector<std::string>& rootPaths) {
  return concerns_->files.lastFSEventID(rootPaths);
}
void SQLiteImageRepositoryV3::saveLastFSEventID(const std::vector<std::string>& rootPaths,
                                                std::uint64_t eventID) {
  concerns_->files.saveLastFSEventID(rootPaths, eventID);
}
std::optional<std::uint64_t> SQLiteImageRepositoryV3::decodeStoredEventID(
    const std::optional<std::string>& stored) {
  // Static: it decodes the stored text and reads no database.
  return ScanBookkeeping::decodeStoredEventID(stored);
}

// ---- Registered folders followed to their new place ----------------------------------------------

std::vector<RecordRelocation> SQLiteImageRepositoryV3::followFolder(const FolderFollow& follow) {
  // Each method in this section goes to the folder-follows concern, whose method names are shorter
  // than the ones here.
  return concerns_->follows.follow(follow);
}
std::vector<FolderFollow> SQLiteImageRepositoryV3::unsavedFolderFollows() {
  return concerns_->follows.unsaved();
}
void SQLiteImageRepositoryV3::forgetFolderFollow(const std::string& from) {
  concerns_->follows.forget(from);
}
std::vector<RecordedFile> SQLiteImageRepositoryV3::recordedFilesUnder(const std::string& folder,
                                                                      std::size_t limit) {
  // `limit` is passed through unchanged.
  return concerns_->follows.recordedFilesUnder(folder, limit);
}
void SQLiteImageRepositoryV3::markFolderAway(const std::string& folder) {
  concerns_->follows.markAway(folder);
}
void SQLiteImageRepositoryV3::markFolderFound(const std::string& folder) {
  concerns_->follows.markFound(folder);
}
void SQLiteImageRepositoryV3::recordsHoldOtherBytes(const std::vector<std::string>& paths) {
  concerns_->follows.holdOtherBytes(paths);
}

// ---- Per-image indexing projection --------------------------------------------------------------

void SQLiteImageRepositoryV3::upsertRecord(const ImageRecord& record, std::optional<std::int64_t> jobID,
                                           MarkFollowing* following) {
  // `jobID` may be empty and `following` may be null. Both are passed on as given.
  concerns_->projection.upsertRecord(record, jobID, following);
}
std::int64_t SQLiteImageRepositoryV3::mediaFileID(std::string_view path) {
  // Resolved by the projection, which writes through the writing connection.
  return concerns_->projection.mediaFileID(path);
}

// ---- Search, record hydration and suggestions ---------------------------------------------------

std::vector<ImageRecord> SQLiteImageRepositoryV3::searchImages(const ImageSearchQuery& query,
                                                               std::stop_token stop) {
  // The stop token is moved on to the search so a running search can be asked to stop.
  return concerns_->search.searchImages(query, std::move(stop));
}
std::optional<ImageRecord> SQLiteImageRepositoryV3::imageRecord(std::string_view path) {
  // Hands the path unchanged to the search concern.
  return concerns_->search.imageRecord(path);
}
std::optional<std::string> SQLiteImageRepositoryV3::deleteCandidateContent(std::string_view path) {
  // Unlike the methods around it, this one does not go through the search concern. It locks the
  // writing connection and calls the free function over it.
  auto guard = connection_.lock();
  return lorvex::deleteCandidateContent(connection_, path);
}
std::vector<std::string> SQLiteImageRepositoryV3::deleteCandidatesMarkedOnOtherContent(
    const std::vector<std::string>& paths) {
  return concerns_->search.deleteCandidatesMarkedOnOtherContent(paths);
}
std::vector<ImageRecord> SQLiteImageRepositoryV3::selectRecords(std::string_view join, std::string_view where,
                                                                const SQLiteV3Bindings& bindings,
                                                                ImageSearchSortV3 sort, std::int64_t limit,
                                                                std::int64_t offset) {
  // The join and where fragments are passed through with their bindings as given.
  return concerns_->search.selectRecords(join, where, bindings, sort, limit, offset);
}
std::vector<TagSuggestion> SQLiteImageRepositoryV3::tagSuggestions(const std::optional<std::string>& text,
                                                                   std::int64_t limit) {
  // `text` may be empty and is passed through as is, along with `limit`.
  return concerns_->search.tagSuggestions(text, limit);
}
std::vector<ModelSuggestion> SQLiteImageRepositoryV3::modelSuggestions(const std::optional<std::string>& text,
                                                                       std::int64_t limit) {
  return concerns_->search.modelSuggestions(text, limit);
}

// ---- Review states ------------------------------------------------------------------------------

void SQLiteImageRepositoryV3::updateReviewState(std::string_view path, const ReviewState& state) {
  // Hands the path and state unchanged to the review-states concern, which works through the
  // projection and the search.
  concerns_->reviews.updateReviewState(path, state);
}
std::vector<PickedImageWrite> SQLiteImageRepositoryV3::updateReviewStates(
    const std::vector<ReviewStateUpdate>& updates) {
  // Each method in this section hands its arguments unchanged to the review-states concern.
  return concerns_->reviews.updateReviewStates(updates);
}
std::vector<RestoredDeleteCandidate> SQLiteImageRepositoryV3::restoreDeleteCandidateStates(
    const std::vector<DeleteCandidateStateRestore>& restores) {
  return concerns_->reviews.restoreDeleteCandidateStates(restores);
}
std::vector<std::optional<RecordedImageFile>> SQLiteImageRepositoryV3::filesOfImages(
    const std::vector<std::int64_t>& imageIDs) {
  return concerns_->reviews.filesOfImages(imageIDs);
}

// ---- Tag concepts -------------------------------------------------------------------------------

std::vector<TagConcept> SQLiteImageRepositoryV3::searchTagConcepts(const std::optional<std::string>& text,
                                                                   std::int64_t limit, bool includeEmpty) {
  // Hands `text`, `limit` and `includeEmpty` unchanged to the tag-concepts concern.
  return concerns_->concepts.searchTagConcepts(text, limit, includeEmpty);
}
std::vector<TagConcept> SQLiteImageRepositoryV3::searchTagConcepts(const std::optional<std::string>& text,
                                                                   std::int64_t limit) {
  // The two-argument overload always includes empty concepts.
  return concerns_->concepts.searchTagConcepts(text, limit, /*includeEmpty=*/true);
}
std::vector<TagConceptAlias> SQLiteImageRepositoryV3::tagConceptAliases(std::int64_t conceptID) {
  // Each method in this section hands its arguments unchanged to the tag-concepts concern.
  return concerns_->concepts.tagConceptAliases(conceptID);
}
std::vector<TagConceptManualAssignment> SQLiteImageRepositoryV3::manualTagConceptAssignments(
    const std::vector<std::string>& imagePaths) {
  return concerns_->concepts.manualTagConceptAssignments(imagePaths);
}
std::vector<TagConceptManualAssignment> SQLiteImageRepositoryV3::tagConceptImageAssignments(
    const std::vector<std::string>& imagePaths) {
  // Calls the same concept method as `manualTagConceptAssignments` above.
  return concerns_->concepts.manualTagConceptAssignments(imagePaths);
}
TagConcept SQLiteImageRepositoryV3::createTagConcept(std::string_view displayName) {
  // Each method in this section hands its arguments unchanged to the tag-concepts concern.
  return concerns_->concepts.createTagConcept(displayName);
}
TagConcept SQLiteImageRepositoryV3::renameTagConcept(std::int64_t conceptID, std::string_view displayName) {
  return concerns_->concepts.renameTagConcept(conceptID, displayName);
}
void SQLiteImageRepositoryV3::addTagConceptAlias(std::int64_t conceptID, std::string_view tag) {
  concerns_->concepts.addTagConceptAlias(conceptID, tag);
}
void SQLiteImageRepositoryV3::removeTagConceptAlias(std::int64_t conceptID, std::string_view tag) {
  concerns_->concepts.removeTagConceptAlias(conceptID, tag);
}
void SQLiteImageRepositoryV3::assignImagesToTagConcept(std::int64_t conceptID,
                                                       const std::vector<std::string>& imagePaths) {
  // Hands the concept ID and image paths unchanged to the tag-concepts concern.
  concerns_->concepts.assignImagesToTagConcept(conceptID, imagePaths);
}
void SQLiteImageRepositoryV3::unassignImagesFromTagConcept(std::int64_t conceptID,
                                                           const std::vector<std::string>& imagePaths) {
  concerns_->concepts.unassignImagesFromTagConcept(conceptID, imagePaths);
}
std::string SQLiteImageRepositoryV3::validatedTagConceptName(std::string_view name) {
  // Static: it checks the name alone and needs no connection.
  return TagConcepts::validatedTagConceptName(name);
}
std::optional<std::string> SQLiteImageRepositoryV3::normalizedConceptSearchText(
    const std::optional<std::string>& text) {
  // Static: it needs no connection, and an empty `text` is passed on as is.
  return TagConcepts::normalizedConceptSearchText(text);
}

}  // namespace lorvex
