#include "services/indexing/image_library_scanner.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/file_attributes.h"
#include "platform/log.h"
#include "platform/regular_file.h"
#include "services/folders/canonical_folder_path.h"
#include "services/indexing/discovery_read_ahead.h"
#include "services/indexing/image_library_scan.h"
#include "services/indexing/png_file_discovery.h"
#include "services/indexing/scan_error_message.h"

namespace lorvex {

using Operation = ImageLibraryIndexingMetricOperation;

namespace {

// The failure of a full scan of a registered folder that is away, as of one whose path is gone.
const std::string kAwayRootMessage =
    "The registered folder is away (its path is gone or its disk is not mounted): ";

// Whether a full scan of `roots` meets every file of the library's folders: they hold every
// registered folder, and none of these is away.
bool holdsTheWholeLibrary(const MarkFollowing& following, const std::vector<std::string>& roots) {
  if (!following.libraryFolders || !following.awayFolders.empty()) return false;
  const std::vector<std::string> scanned = standardizedPaths(roots);
  return std::all_of(following.libraryFolders->begin(), following.libraryFolders->end(),
                     [&](const std::string& folder) { return owningRoot(folder, scanned) != nullptr; });
}

}  // namespace

ImageLibraryScanner::ImageLibraryScanner(IndexingJobStore& jobs, ImageIndexingRecordStore& records,
                                         GenerationMetadataParser parser, ImageLibraryScannerOptions options)
    : jobs_(jobs), records_(records), parser_(std::move(parser)), options_(options) {}

ImageFileInfo ImageLibraryScanner::fileInfo(const std::string& path) {
  return fileInfo(path, platform::fileAttributes(path));
}

ImageFileInfo ImageLibraryScanner::fileInfo(const std::string& path,
                                            const platform::FileAttributes& attributes) {
  std::optional<double> birthTime;
  if (attributes.birthNanoseconds) birthTime = static_cast<double>(*attributes.birthNanoseconds) / 1e9;
  return {path,
          attributes.size,
          attributes.modificationTime,
          platform::lastingIdentity(path, attributes),
          birthTime,
          platform::lastingFileSystemID(path, attributes)};
}

ImageFileInfo ImageLibraryScanner::discoveredFileInfo(const std::string& path) const {
  return options_.discoveredFileInfo ? options_.discoveredFileInfo(path) : fileInfo(path);
}

ImageLibraryScanSummary ImageLibraryScanner::scan(const std::vector<std::string>& roots,
                                                  const ProgressHandler& progress, std::stop_token stop) {
  const std::vector<std::string> rootPaths = canonicalPaths(roots);
  const IndexingJobRecord job = jobs_.startIndexingJob(rootPaths);
  Scan scan(*this, job.id, ImageLibraryIndexingMetricsMode::fullScan, rootPaths, 0, progress,
            std::move(stop));
  return reportingFailure(scan, [&] { return runFullScan(scan, rootPaths); });
}

std::optional<ImageLibraryScanSummary> ImageLibraryScanner::resumeInterruptedJob(
    const ProgressHandler& progress, std::stop_token stop) {
  const std::optional<IndexingJobRecord> job = jobs_.resumeInterruptedIndexingJob();
  if (!job) return std::nullopt;
  Scan scan(*this, job->id, ImageLibraryIndexingMetricsMode::resume, job->rootPaths, 0, progress,
            std::move(stop));
  return reportingFailure(scan, [&] {
    // A root that is gone or away (an unplugged disk, a deleted folder) would fail every launch's
    // resumption; its images keep their state until a scan can see the folder again. The files
    // not reached before the interruption find their review states as the interrupted scan would.
    std::vector<std::string> presentRoots;
    for (const auto& root : job->rootPaths) {
      if (platform::fileExists(root) && !scan.isAway(root)) {
        presentRoots.push_back(root);
      } else {
        scan.absentRoots.push_back(root);
        platform::logInfo("IndexingPerformance", "Resuming indexing job " + std::to_string(job->id) +
                                                     " without its root that is gone or away: " + root);
      }
    }
    return runFullScan(scan, presentRoots);
  });
}

ImageLibraryScanSummary ImageLibraryScanner::reportingFailure(
    Scan& scan, const std::function<ImageLibraryScanSummary()>& body) {
  try {
    return body();
  } catch (...) {
    if (options_.metricsSink != nullptr) {
      options_.metricsSink->record(scan.metrics.snapshot(
          ImageLibraryIndexingMetricsOutcome::failed(errorMessage(std::current_exception()))));
    }
    throw;
  }
}

ImageLibraryScanSummary ImageLibraryScanner::runFullScan(Scan& scan, const std::vector<std::string>& roots) {
  jobs_.closeIndexingJobsCoveredBy(scan.jobID, roots);
  for (int pass = 0; pass < 2; ++pass) {
    discoveryPass(scan, roots);
    processPendingQueueItems(scan, std::nullopt);
  }
  {
    TimedScanStep step(scan.metrics, Operation::markMissingIfNotSeen,
                       static_cast<std::int64_t>(roots.size()));
    keepAwayFoldersSeen(scan, roots);
    records_.markMissingIfNotSeen(scan.jobID, roots);
  }
  if (holdsTheWholeLibrary(scan.following, roots)) scan.following.wholeLibraryJob = scan.jobID;
  return completeJob(scan);
}

void ImageLibraryScanner::keepAwayFoldersSeen(Scan& scan, const std::vector<std::string>& folders) {
  for (const std::string& away : scan.following.awayFolders) {
    if (owningRoot(away, folders) != nullptr) records_.markSeenUnder(away, scan.jobID);
  }
}

namespace {

// Where each record the scan moved went: one relocation per image, to the path it came to last,
// in the order the images first moved.
std::vector<RecordRelocation> composedRelocations(const std::vector<std::vector<RecordRelocation>>& writes) {
  std::vector<RecordRelocation> relocations;
  std::unordered_map<ImageID, std::size_t> at;
  for (const std::vector<RecordRelocation>& write : writes) {
    for (const RecordRelocation& move : write) {
      const auto [found, added] = at.try_emplace(move.imageID, relocations.size());
      if (added) {
        relocations.push_back(move);
      } else {
        relocations[found->second].toPath = move.toPath;
      }
    }
  }
  return relocations;
}

}  // namespace

void ImageLibraryScanner::writeFilesLeftForLater(Scan& scan) {
  if (scan.later.empty()) return;
  scan.following.settling = true;
  for (const IndexingQueueItem& item : std::exchange(scan.later, {})) processQueueItem(scan, item);
}

ImageLibraryScanSummary ImageLibraryScanner::completeJob(Scan& scan) {
  writeFilesLeftForLater(scan);
  records_.followGoneRecords(scan.following);
  ImageLibraryScanSummary summary;
  {
    TimedScanStep step(scan.metrics, Operation::completeJob);
    summary = jobs_.completeIndexingJob(scan.jobID);
  }
  summary.relocations = composedRelocations(scan.following.relocations);
  summary.outdatedThumbnails = std::move(scan.outdatedThumbnails);
  for (ImageFileVersion& version : scan.following.outdatedThumbnails)
    summary.outdatedThumbnails.push_back(std::move(version));
  if (options_.metricsSink != nullptr) {
    options_.metricsSink->record(scan.metrics.snapshot(ImageLibraryIndexingMetricsOutcome::completed()));
  }
  return summary;
}

void ImageLibraryScanner::reportProgress(Scan& scan) {
  ImageLibraryIndexingProgress progress;
  {
    TimedScanStep step(scan.metrics, Operation::progressFetch);
    progress = jobs_.indexingJob(scan.jobID).progress;
  }
  progress.phase = ImageLibraryIndexingPhase::discovering;
  if (scan.progress) scan.progress(progress);
}

void ImageLibraryScanner::discoveryPass(Scan& scan, const std::vector<std::string>& roots) {
  reportProgress(scan);
  scan.metrics.discoveryPassCount += 1;
  scan.passCounter = 0;
  std::vector<std::string> scanRoots;
  scanRoots.reserve(roots.size());
  for (const auto& root : roots) scanRoots.push_back(canonicalFolderPath(root));
  for (const auto& root : scanRoots) {
    scan.metrics.discoveredFileObservationCount +=
        static_cast<std::int64_t>(discoverRoot(scan, root, scanRoots));
  }
}

std::size_t ImageLibraryScanner::discoverRoot(Scan& scan, const std::string& root,
                                              const std::vector<std::string>& scanRoots) {
  std::size_t found = 0;
  {
    // The walk's time the scan waited for: the walk itself runs ahead on its own thread.
    TimedScanStep step(scan.metrics, Operation::discoverEnumeration, 0);
    // An away folder may still be there, empty (the mount point of a disk that is not mounted):
    // walking it would find every image the library holds there gone. It fails as a root that is
    // gone does (a resumed job leaves both out before).
    if (scan.isAway(root)) throw platform::FileError(kAwayRootMessage + root, ENOENT);
    DiscoveryReadAhead walk(
        root, [this](const std::string& path) { return discoveredFileInfo(path); }, scan.stop, scanRoots);
    while (std::optional<DiscoveredEntry> entry = walk.next()) {
      // What lies in an away folder below the root (its empty mount point) is not its images.
      if (scan.isAway(entry->path)) continue;
      const std::uint64_t start = scan.metrics.now();
      if (entry->failure) {
        recordDiscoveryFailure(scan, entry->path, entry->message);
      } else if (enqueueDiscoveredFile(scan, std::move(*entry))) {
        step.count += 1;
      }
      step.exclude(scan.metrics.now() - start);
    }
    // A walk cut short by a stop must not count as complete.
    scan.throwIfStopRequested();
    // A file that vanished before it could be read is not one of the files found.
    found = static_cast<std::size_t>(step.count);
  }
  queueDiscoveredFiles(scan);
  return found;
}

bool ImageLibraryScanner::enqueueDiscoveredFile(Scan& scan, const std::string& path) {
  scan.throwIfStopRequested();
  DiscoveredEntry entry;
  entry.path = path;
  const std::uint64_t start = scan.metrics.now();
  try {
    entry.info = discoveredFileInfo(path);
  } catch (...) {
    entry.infoError = std::current_exception();
  }
  entry.infoNanoseconds = scan.metrics.now() - start;
  return enqueueDiscoveredFile(scan, std::move(entry));
}

bool ImageLibraryScanner::enqueueDiscoveredFile(Scan& scan, DiscoveredEntry entry) {
  scan.throwIfStopRequested();
  scan.metrics.record(Operation::discoverFileInfo, 1, entry.infoNanoseconds);
  ImageFileInfo& info = entry.info;
  if (entry.infoError) {
    try {
      std::rethrow_exception(entry.infoError);
    } catch (const platform::FileError& error) {
      if (isVanishedFileError(error)) {
        platform::logDebug("IndexingPerformance",
                           "Skipped a file that vanished after it was listed: " + entry.path);
        return false;
      }
      recordDiscoveryFailure(scan, entry.path, scanFailure(entry.path, entry.infoError).message);
      return true;
    }
  }
  if (jobs_.batches() != nullptr) {
    // One transaction per batch instead of one per file: on a rescan that finds nothing new,
    // the commits were nearly all of a scan's time.
    scan.discovered.push_back(std::move(info));
    if (scan.discovered.size() >= std::max<std::size_t>(1, options_.enqueueBatchSize))
      queueDiscoveredFiles(scan);
  } else {
    {
      TimedScanStep step(scan.metrics, Operation::enqueueFile);
      jobs_.enqueueIndexingQueueItems(scan.jobID, info);
    }
    reportProgress(scan);
  }
  scan.passCounter += 1;
  if (scan.runsBursts && scan.passCounter >= options_.discoveryChunkSize) {
    processPendingQueueItems(scan, options_.processingBurstSize);
    scan.passCounter = 0;
  }
  return true;
}

void ImageLibraryScanner::recordDiscoveryFailure(Scan& scan, const std::string& path,
                                                 const std::string& message) {
  scan.throwIfStopRequested();
  // The files found before it are queued first, as they were found first.
  queueDiscoveredFiles(scan);
  platform::logDebug("IndexingPerformance", "Discovery failure at " + path + ": " + message);
  jobs_.recordDiscoveryFailure(scan.jobID, path, message);
  records_.markSeenUnder(path, scan.jobID);
}

void ImageLibraryScanner::processPendingQueueItems(Scan& scan, std::optional<std::size_t> limit) {
  if (limit && *limit == 0) return;
  // Only files already queued can be claimed.
  queueDiscoveredFiles(scan);
  IndexingBatchStore* batches = jobs_.batches();
  const std::size_t claimSize = batches != nullptr ? std::max<std::size_t>(1, options_.claimBatchSize) : 1;
  std::size_t handed = 0;
  while (!limit || handed < *limit) {
    scan.throwIfStopRequested();
    const std::size_t wanted = limit ? std::min(claimSize, *limit - handed) : claimSize;
    std::vector<IndexingQueueItem> items;
    {
      TimedScanStep step(scan.metrics, Operation::beginNextQueueItem);
      if (batches != nullptr) {
        items = batches->beginNextQueueItems(scan.jobID, wanted);
      } else if (auto item = jobs_.beginNextQueueItem(scan.jobID)) {
        items.push_back(std::move(*item));
      }
      step.count = std::max<std::int64_t>(1, static_cast<std::int64_t>(items.size()));
    }
    if (items.empty()) return;
    scan.metrics.processedQueueItemCount += static_cast<std::int64_t>(items.size());
    if (batches != nullptr) {
      processClaimedItems(scan, *batches, items);
    } else {
      processQueueItem(scan, items.front());
    }
    handed += items.size();
  }
}

}  // namespace lorvex
