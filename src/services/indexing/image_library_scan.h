// The working state of one scan of ImageLibraryScanner, shared by the files that implement its
// modes and its item processing, and the timing of its steps. Nothing of it outlives the call.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/text/paths.h"
#include "platform/file_attributes.h"
#include "platform/mounts.h"
#include "platform/regular_file.h"
#include "services/folders/canonical_folder_path.h"
#include "services/indexing/content_hash_ahead.h"
#include "services/indexing/image_library_scanner.h"
#include "services/indexing/png_file_discovery.h"

namespace lorvex {

// Each path with its symbolic links resolved (as given when it does not exist), in order.
inline std::vector<std::string> canonicalPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> canonical;
  canonical.reserve(paths.size());
  for (const auto& path : paths) canonical.push_back(canonicalFolderPath(path));
  return canonical;
}

inline std::vector<std::string> standardizedPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> standardized;
  standardized.reserve(paths.size());
  for (const auto& path : paths) standardized.push_back(text::standardizedPath(path));
  return standardized;
}

struct ImageLibraryScanner::Scan {
  Scan(const ImageLibraryScanner& scanner, std::int64_t jobID, ImageLibraryIndexingMetricsMode mode,
       std::vector<std::string> rootPaths, std::int64_t changedPathCount, const ProgressHandler& progress,
       std::stop_token stop)
      : jobID(jobID),
        metrics(jobID, mode, rootPaths, changedPathCount, scanner.options_.clock),
        progress(progress),
        stop(std::move(stop)),
        lookout(scanner) {
    const ImageLibraryScannerOptions& options = scanner.options_;
    if (options.contentHasher != nullptr) hashAhead.emplace(*options.contentHasher);
    following.disk = &lookout;
    // Where their records say, not where a link now at the path leads: that is another folder.
    if (options.libraryFolders) following.libraryFolders = standardizedPaths(options.libraryFolders());
    if (options.awayFolders) following.awayFolders = standardizedPaths(options.awayFolders());
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // The disk as the library sees it through the scan: attributes as the scan reads them, bytes as
  // it hashes them.
  struct Lookout final : FileLookout {
    explicit Lookout(const ImageLibraryScanner& scanner) : scanner(scanner) {}
    std::optional<ImageFileInfo> fileAt(const std::string& path) const override {
      const std::optional<platform::FileAttributes> found = platform::readFileAttributes(path);
      if (!found || found->kind != platform::FileKind::regularFile) return std::nullopt;
      return ImageLibraryScanner::fileInfo(path, *found);
    }
    std::optional<std::string> contentAt(const std::string& path) const override {
      return scanner.comparedContent(path);
    }
    bool holdsFolder(const std::string& path) const override {
      const std::optional<platform::FileAttributes> found = platform::readFileAttributes(path);
      return found && found->kind == platform::FileKind::directory;
    }
    bool onTwoMountsOfOneFileSystem(const std::string& path, const std::string& other) const override {
      const std::optional<platform::Mount> mount = platform::currentMountHolding(path);
      const std::optional<platform::Mount> otherMount = platform::currentMountHolding(other);
      if (!mount || !otherMount || mount->mountPoint == otherMount->mountPoint) return false;
      const std::optional<std::uint64_t> fileSystem = platform::lastingFileSystemIDAt(path);
      return fileSystem && fileSystem == platform::lastingFileSystemIDAt(other);
    }
    const ImageLibraryScanner& scanner;
  };

  // Whether `path` lies at or under a registered folder that is away.
  bool isAway(std::string_view path) const {
    return !following.awayFolders.empty() && owningRoot(path, following.awayFolders) != nullptr;
  }
  // Whether an away folder lies at or under `path`: marking `path` missing would mark its images.
  bool holdsAwayFolder(const std::string& path) const {
    const std::vector<std::string> folder{path};
    for (const std::string& away : following.awayFolders) {
      if (owningRoot(away, folder) != nullptr) return true;
    }
    return false;
  }

  // Throws ScanCancelledError once the caller has asked the scan to stop. Called between files
  // only: what has been written for a file is then complete, and the job stays running.
  void throwIfStopRequested() const {
    if (stop.stop_requested()) throw ScanCancelledError();
  }

  std::int64_t jobID;
  ImageLibraryIndexingMetricsCollector metrics;
  const ProgressHandler& progress;
  const std::stop_token stop;
  // Files queued since the walk began or since the last processing burst.
  std::size_t passCounter = 0;
  // Whether queueing runs processing bursts (not in a changed-path scan).
  bool runsBursts = true;
  const Lookout lookout;
  // What the library needs to keep marks with their files as the scan writes them, and tells back.
  MarkFollowing following;
  // Claimed items the library left unwritten until every path was seen.
  std::vector<IndexingQueueItem> later;
  // Files whose content changed under the same size and time, for the summary.
  std::vector<ImageFileVersion> outdatedThumbnails;
  // Each new or changed image is written before the next one is read.
  bool writesEachImageAlone = false;
  // Hashes the next queued file while the current one is written; absent without a hasher.
  std::optional<ContentHashAhead> hashAhead;
  // Files of the current burst's later items that the library does not hold as queued: the first
  // candidates for hashing ahead, before the items still pending.
  std::vector<std::string> claimedAhead;
  // Roots of a resumed job that are gone: its queued files there are failures, not missing.
  std::vector<std::string> absentRoots;
  // Files found by the walk and not yet queued (batched stores only), in the order found.
  std::vector<ImageFileInfo> discovered;
};

// Gone between being listed and being read: generators write a temporary file and rename it.
inline bool isVanishedFileError(const platform::FileError& error) {
  return error.errorNumber() == ENOENT || error.errorNumber() == ENOTDIR;
}

// Times one step into the scan's metrics, recorded when it goes out of scope, also when the step
// throws. `count` may be changed before then.
class TimedScanStep {
 public:
  TimedScanStep(ImageLibraryIndexingMetricsCollector& metrics, ImageLibraryIndexingMetricOperation operation,
                std::int64_t count = 1)
      : count(count), metrics_(metrics), operation_(operation), start_(metrics.now()) {}
  ~TimedScanStep() {
    // What was left out was timed by another clock (the library's own): never below nothing.
    const std::uint64_t elapsed = metrics_.now() - start_;
    metrics_.record(operation_, count, elapsed > excluded_ ? elapsed - excluded_ : 0);
  }
  TimedScanStep(const TimedScanStep&) = delete;
  TimedScanStep& operator=(const TimedScanStep&) = delete;

  // Leaves `nanoseconds` spent on other recorded steps out of this one.
  void exclude(std::uint64_t nanoseconds) { excluded_ += nanoseconds; }

  std::int64_t count;

 private:
  ImageLibraryIndexingMetricsCollector& metrics_;
  ImageLibraryIndexingMetricOperation operation_;
  std::uint64_t start_;
  std::uint64_t excluded_ = 0;
};

}  // namespace lorvex
