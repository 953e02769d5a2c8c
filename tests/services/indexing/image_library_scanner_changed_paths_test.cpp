// The changed-path scan over a real library: scope, vanished paths, walked folders, hidden
// folders and moved files recognised by their content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/indexing/failing_indexing_store.h"
#include "services/indexing/image_library_scanner.h"
#include "services/indexing/scanner_test_library.h"

namespace lorvex {
namespace {

using testing::ScannerTestLibrary;

TEST(ChangedPathScanTest, OnlyPathsAtOrUnderARootAreLookedAt) {
  ScannerTestLibrary library;
  const std::string inside = library.writePNG("a/x.png");
  const std::string sibling = library.writePNG("ab/x.png");
  // "ab/x.png" begins with the same characters as the root "a", so a plain string-prefix test
  // would admit it. The expected count of one scanned file shows the root is matched by whole path
  // components, and "elsewhere.png" lies outside it altogether.
  const auto summary = library.scanner().scanChangedPaths({sibling, inside, library.photo("elsewhere.png")},
                                                          {library.photo("a")}, {}, {});
  EXPECT_EQ(summary.scannedFileCount, 1);
  // A stored false means the file has a record that is present. nullopt means no record was ever
  // written, which is what the out-of-scope sibling must give.
  EXPECT_EQ(library.storedMissing(inside), false);
  EXPECT_EQ(library.storedMissing(sibling), std::nullopt);
  const auto& snapshot = library.sink.snapshots.at(0);
  EXPECT_EQ(snapshot.mode, ImageLibraryIndexingMetricsMode::changedPaths);
  // All three reported paths are counted, not just the one in scope. Only one discovery pass runs
  // for the whole list.
  EXPECT_EQ(snapshot.changedPathCount, 3);
  EXPECT_EQ(snapshot.discoveryPassCount, 1);
}

TEST(ChangedPathScanTest, ARootWithATrailingSlashHoldsItsFilesOnly) {
  ScannerTestLibrary library;
  const std::string inside = library.writePNG("a/x.png");
  const std::string sibling = library.writePNG("ab/y.png");
  // Once the trailing slash is stripped, the root is "a", so "ab/y.png" must still be kept out and
  // only "a/x.png" scanned.
  const auto summary =
      library.scanner().scanChangedPaths({inside, sibling}, {library.photo("a") + "/"}, {}, {});
  EXPECT_EQ(summary.scannedFileCount, 1);
}

TEST(ChangedPathScanTest, VanishedPathsAreMarkedMissingWhateverTheirName) {
  ScannerTestLibrary library;
  const std::string file = library.writePNG("keep/x.png");
  const std::string underFolder = library.writePNG("gone/y.png");
  const std::string other = library.writePNG("keep/z.png");
  // Registered folders that are away: one whose disk is not mounted (its empty mount point left),
  // and one gone inside a folder that went with it. Their images are not gone.
  const std::string onDisk = library.writePNG("disk/w.png", "on the disk");
  const std::string inMoved = library.writePNG("moved/pics/v.png", "in the moved folder");
  // A full scan first gives every file a record, so the changed-path scan has something to mark
  // missing.
  library.scanner().scan({library.root()}, {}, {});
  std::filesystem::remove(file);
  std::filesystem::remove_all(library.photo("gone"));
  std::filesystem::remove(onDisk);
  std::filesystem::rename(library.photo("moved"), library.photo("elsewhere"));

  ImageLibraryScannerOptions away;
  // The callback names the unmounted disk and the moved-away "pics" folder. Records under these
  // paths are exempt from being marked missing, even when their paths are reported and absent.
  away.awayFolders = [&] {
    return std::vector<std::string>{library.photo("disk"), library.photo("moved/pics")};
  };
  // Nothing reported still exists, so no file is scanned. "gone" is a vanished folder, and its
  // vanishing marks the file beneath it missing even though that file was never named.
  const auto summary = library.scanner(away).scanChangedPaths(
      {file, library.photo("gone"), onDisk, library.photo("disk"), library.photo("moved")}, {library.root()},
      {}, {});
  EXPECT_EQ(summary.scannedFileCount, 0);
  EXPECT_EQ(library.storedMissing(file), true);
  EXPECT_EQ(library.storedMissing(underFolder), true);
  // "keep/z.png" still exists and was not reported, so its record is untouched.
  EXPECT_EQ(library.storedMissing(other), false);
  EXPECT_EQ(library.storedMissing(onDisk), false);
  EXPECT_EQ(library.storedMissing(inMoved), false);
}

TEST(ChangedPathScanTest, AReportedFolderIsWalkedAndWhatItLostBecomesMissing) {
  ScannerTestLibrary library;
  // Distinct content, so that no file is taken for a moved copy of another.
  const std::string kept = library.writePNG("set/a.png", "a");
  const std::string deleted = library.writePNG("set/b.png", "b");
  const std::string outside = library.writePNG("other/c.png", "c");
  library.scanner().scan({library.root()}, {}, {});
  std::filesystem::remove(deleted);
  std::filesystem::remove(outside);
  const std::string added = library.writePNG("set/new.png", "new");

  // Only "set" is walked. "a.png" is found unchanged and "new.png" is indexed, giving the count of
  // two, and the walk notices that "b.png" is no longer there.
  const auto summary = library.scanner().scanChangedPaths({library.photo("set")}, {library.root()}, {}, {});
  EXPECT_EQ(summary.scannedFileCount, 2);
  EXPECT_EQ(library.storedMissing(kept), false);
  EXPECT_EQ(library.storedMissing(added), false);
  EXPECT_EQ(library.storedMissing(deleted), true);
  // Not reported, so not looked at.
  EXPECT_EQ(library.storedMissing(outside), false);
  // Snapshot 1 belongs to this second scan, because snapshot 0 came from the full scan. Its single
  // unchanged skip is "set/a.png".
  EXPECT_EQ(library.sink.snapshots.at(1).unchangedSkipCount, 1);
}

TEST(ChangedPathScanTest, HiddenFoldersStayOutAsInAFullScan) {
  ScannerTestLibrary library;
  const std::string hiddenFile = library.writePNG(".cache/x.png");
  const std::string deepHidden = library.writePNG("a/.thumbs/y.png");
  const std::string dotName = library.writePNG("a/.z.png");
  const auto summary = library.scanner().scanChangedPaths(
      {hiddenFile, deepHidden, dotName, library.photo("a/.thumbs")}, {library.root()}, {}, {});
  EXPECT_EQ(summary.scannedFileCount, 0);
  EXPECT_EQ(library.storedMissing(hiddenFile), std::nullopt);
}

TEST(ChangedPathScanTest, RepeatedPathsAreHandledOnceAndNoBurstsRun) {
  ScannerTestLibrary library;
  const std::string file = library.writePNG("x.png");
  for (int i = 0; i < 5; ++i) library.writePNG("many/" + std::to_string(i) + ".png");
  // The link lives beside the temporary photos folder and points back at the library root, so
  // "x.png" reached through it is the same file as `file`. Building the name from the folder's own
  // name keeps it apart from other test runs.
  std::filesystem::create_symlink(library.root(),
                                  library.photo("../link-" + library.photos.path().filename().string()));
  const std::string throughLink = library.photos.path().parent_path().string() + "/link-" +
                                  library.photos.path().filename().string() + "/x.png";
  ImageLibraryScannerOptions options;
  // A chunk size of two would split the six files into several discovery chunks. The assertions
  // below check that discovery still finishes before any indexing starts.
  options.discoveryChunkSize = 2;
  testing::ProgressLog log;
  const auto summary = library.scanner(options).scanChangedPaths(
      {file, file, throughLink, library.photo("many")}, {library.root()}, log.handler(), {});
  // The link is removed before any assertion, because a failing ASSERT returns early and would
  // otherwise leave it outside the temporary folder.
  std::filesystem::remove(library.photos.path().parent_path() /
                          ("link-" + library.photos.path().filename().string()));
  // Six is "x.png" once, despite the duplicate and the path through the link, plus the five files
  // under "many".
  EXPECT_EQ(summary.scannedFileCount, 6);
  // Every file is queued before the first is indexed.
  ASSERT_EQ(log.reports.size(), 1u + 6u + 6u);
  // The first seven reports are all discovery reports: one opening report and six more, before the
  // six later ones.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(log.reports[i].phase, ImageLibraryIndexingPhase::discovering);
}

TEST(ChangedPathScanTest, AnEmptyListOpensAndCompletesAJob) {
  ScannerTestLibrary library;
  // Even an empty list runs one discovery pass and returns an all-zero summary, and no job is left
  // running.
  EXPECT_EQ(library.scanner().scanChangedPaths({}, {library.root()}, {}, {}), ImageLibraryScanSummary{});
  EXPECT_EQ(library.runningJobCount(), 0);
  EXPECT_EQ(library.sink.snapshots.at(0).discoveryPassCount, 1);
}

TEST(ChangedPathScanTest, AMovedFileIsRecognisedByItsContent) {
  ScannerTestLibrary library;
  const std::string original = library.writePNG("inbox/moved.png", "unique content one");
  const std::string copyKept = library.writePNG("inbox/copy.png", "shared content");
  // The two files have different bytes, so each can be matched by content on its own.
  library.scanner().scan({library.root()}, {}, {});

  std::filesystem::create_directories(library.photo("sorted"));
  const std::string destination = library.photo("sorted/moved.png");
  std::filesystem::rename(original, destination);
  const std::string secondCopy = library.photo("sorted/copy-2.png");
  std::filesystem::copy_file(copyKept, secondCopy);

  // Only the new paths are reported. The old path of the moved file is found through its content,
  // not because it was named.
  library.scanner().scanChangedPaths({destination, secondCopy}, {library.root()}, {}, {});
  // The record went with the file.
  EXPECT_EQ(library.storedMissing(original), std::nullopt);
  EXPECT_EQ(library.storedMissing(destination), false);
  // A copy whose first path still exists is not a move.
  EXPECT_EQ(library.storedMissing(copyKept), false);
  EXPECT_EQ(library.storedMissing(secondCopy), false);
}

// A folder the person removed from the library: its records, present or gone, hand nothing on to
// the files of the folders that stay, though these hold the same bytes.
TEST(ChangedPathScanTest, TheRecordsOfAFolderRemovedFromTheLibraryHandNothingOn) {
  // The loop runs twice, once with the archive file already recorded missing before its bytes
  // reach "live", and once with the file moved straight across.
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "its file deleted before" : "its file moved out");
    ScannerTestLibrary library;
    const std::string elsewhere = library.writePNG("archive/a.png", "same bytes");
    const std::string current = library.photo("live/a.png");
    std::filesystem::create_directories(library.photo("live"));
    // Both folders are scanned as roots, so the archive file gets a record to which a review state
    // can be attached.
    library.scanner().scan({library.photo("archive"), library.photo("live")}, {}, {});
    library.repository->updateReviewState(elsewhere, {true, true, std::nullopt});
    if (gone) {
      // The backup sits at the library top, outside both roots, so the bytes survive the deletion
      // and can be put in "live" afterwards.
      std::filesystem::copy_file(elsewhere, library.photo("backup.png"));
      std::filesystem::remove(elsewhere);
      library.scanner().scanChangedPaths({elsewhere}, {library.photo("archive"), library.photo("live")}, {},
                                         {});
      std::filesystem::rename(library.photo("backup.png"), current);
    } else {
      std::filesystem::rename(elsewhere, current);
    }

    ImageLibraryScannerOptions removed;
    // From here on only "live" belongs to the library. The archive's records no longer count as
    // candidates for a moved file.
    removed.libraryFolders = [&] { return std::vector<std::string>{library.photo("live")}; };
    library.scanner(removed).scanChangedPaths({current}, {library.photo("live")}, {}, {});
    // The new record starts from the default review state, while the archive's record keeps the
    // state set earlier, so nothing was handed on.
    EXPECT_EQ(library.repository->imageRecord(current)->reviewState, ReviewState{});
    EXPECT_EQ(library.repository->imageRecord(elsewhere)->reviewState,
              (ReviewState{true, true, std::nullopt}));
    EXPECT_EQ(library.storedMissing(current), false);
  }
}

// A changed path in a folder that cannot be entered is that folder's failure, as the full scan
// tells it: the folder once, in the walk's words with the system's name of the error.
TEST(ChangedPathScanTest, APathInAFolderThatCannotBeEnteredIsThatFoldersFailure) {
  ScannerTestLibrary library;
  const std::string deep = library.writeFolderTooDeepToName("deep");
  ImageRecord record;
  record.file = {deep + "/kept.png", 10, 1000};
  // The record is written straight into the repository, without a scan, so that a known file
  // already sits under the folder that cannot be entered.
  library.repository->upsertRecord(record, std::nullopt);

  // The full scan's failures are the reference that the changed-path scan must reproduce exactly.
  const auto full = library.scanner().scan({library.root()}, {}, {});
  const auto changed =
      library.scanner().scanChangedPaths({record.file.path, deep + "/new.png"}, {library.root()}, {}, {});
  // The folder is removed through the shell before the assertions, so an early ASSERT return
  // leaves nothing behind.
  ASSERT_EQ(std::system(("rm -rf '" + library.photo("deep") + "'").c_str()), 0);
  ASSERT_EQ(full.failedFileCount, 1);
  EXPECT_EQ(changed.failures, full.failures);
  // A failure to enter the folder does not count as the file being gone, so its record stays
  // present.
  EXPECT_EQ(library.storedMissing(record.file.path), false);
}

TEST(ChangedPathScanTest, AFailedChangedPathScanIsResumedAsAFullScanOfItsRoots) {
  ScannerTestLibrary library;
  const std::string reported = library.writePNG("a.png");
  const std::string unreported = library.writePNG("b.png");
  // Both store roles pass through the failing wrapper. Its first begin-next call throws, which
  // stops the changed-path scan after its job has been opened.
  testing::FailingIndexingStore failing(library.store, library.store);
  failing.beginNext.failOnCall = 1;
  EXPECT_THROW(library.scannerOver(failing, failing).scanChangedPaths({reported}, {library.root()}, {}, {}),
               std::runtime_error);
  const auto resumed = library.scanner().resumeInterruptedJob({}, {});
  ASSERT_TRUE(resumed.has_value());
  // Resuming walks the whole root, not just the reported path, which is why the unreported "b.png"
  // is also indexed.
  EXPECT_EQ(resumed->indexedImageCount, 2);
  EXPECT_EQ(library.storedMissing(unreported), false);
}

// A link to a file is indexed under its target only when the target lies in the scanned folders,
// whichever scan finds it: a full walk, a changed folder or the changed link itself. A target
// outside them would be a row that no folder shows and no scan of the folders marks missing.
TEST(ChangedPathScanTest, ALinkCountsOnlyWhenItsTargetLiesInTheScannedFolders) {
  using Scan = std::function<void(ScannerTestLibrary&, const std::vector<std::string>& links)>;
  const struct {
    const char* name;
    Scan scan;
  } scans[] = {
      {"full scan",
       [](ScannerTestLibrary& library, const auto&) { library.scanner().scan({library.root()}, {}, {}); }},
      {"changed folder",
       [](ScannerTestLibrary& library, const auto&) {
         library.scanner().scanChangedPaths({library.photo("links")}, {library.root()}, {}, {});
       }},
      {"changed links",
       [](ScannerTestLibrary& library, const auto& links) {
         library.scanner().scanChangedPaths(links, {library.root()}, {}, {});
       }},
  };
  for (const auto& scan : scans) {
    SCOPED_TRACE(scan.name);
    ScannerTestLibrary library;
    testing::TemporaryFolder elsewhere;
    const std::string inside = library.writePNG("kept/inside.png");
    const std::string hidden = library.writePNG(".cache/hidden.png");
    // This target lies in a temporary folder outside the library, so no scan of the library's root
    // reaches it except through a link.
    const std::string outside = elsewhere.writeFile("outside.png", testing::pngWithPrompt("a dog"));
    std::vector<std::string> links;
    for (const auto& [name, target] : {std::pair{"to-inside.png", inside}, std::pair{"to-hidden.png", hidden},
                                       std::pair{"to-outside.png", outside}}) {
      links.push_back(library.photo(std::string("links/") + name));
      // Calling this on every pass is harmless, because create_directories does nothing when the
      // folder already exists.
      std::filesystem::create_directories(library.photo("links"));
      std::filesystem::create_symlink(target, links.back());
    }

    scan.scan(library, links);

    EXPECT_EQ(library.storedMissing(inside), false);
    EXPECT_EQ(library.storedMissing(hidden), std::nullopt);
    EXPECT_EQ(library.storedMissing(outside), std::nullopt);
    // No link is ever stored under its own path, whichever way of scanning is used.
    for (const auto& link : links) EXPECT_EQ(library.storedMissing(link), std::nullopt) << link;
    // The only row is the one for "inside.png". The hidden and outside targets added none.
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), 1);
    // Every variant must close its job, including those that skipped links.
    EXPECT_EQ(library.runningJobCount(), 0);
  }
}

}  // namespace
}  // namespace lorvex
