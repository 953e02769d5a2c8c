// The facade's scans after a registered folder was renamed: its images are found at the new place
// and no longer at the old one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "services/image_library_service.h"
#include "services/library_service_test_library.h"
#include "support/scratch_mounts.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;

constexpr int kImageCount = 6;

// Every live image of the library, whatever folder it is in.
std::vector<std::string> livePaths(LibraryServiceTestLibrary& library) {
  ImageSearchQuery query;
  query.limit = 1000;
  std::vector<std::string> paths;
  for (const ImageRecord& record : library.service->searchImages(query, {}))
    paths.push_back(record.file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> expectedPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (int i = 0; i < kImageCount; ++i) paths.push_back(folder + "/" + std::to_string(i) + ".png");
  return paths;
}

// The library as it stands after its photo folder was indexed and then renamed within its parent;
// the folder's new path.
std::string indexAndRename(LibraryServiceTestLibrary& library) {
  for (int i = 0; i < kImageCount; ++i) library.writeImage(std::to_string(i) + ".png");
  library.start();
  library.registerAndScan();
  const std::string renamed = library.folder / "photos 2024";
  std::filesystem::rename(library.photos, renamed);
  return renamed;
}

TEST(ImageLibraryServiceRenamedFolder, EverySyncFindsTheImagesOnceAtTheNewPlace) {
  struct Case {
    const char* name;
    std::function<void(ImageLibraryService&, const std::string& renamed)> sync;
  };
  const std::vector<Case> cases{
      {"manual sync", [](ImageLibraryService& service,
                         const std::string&) { service.scanLibrary(service.restoreFolderAccess(), {}, {}); }},
      {"single-folder sync",
       [](ImageLibraryService& service, const std::string& renamed) {
         service.syncRegisteredFolder(renamed, {}, {});
       }},
      {"background sync",  // the roots come from the pass's restore, the scan is of changed paths
       [](ImageLibraryService& service, const std::string& renamed) {
         service.scanChangedPaths({renamed}, service.restoreFolderAccess(), {}, {});
       }},
      {"sidebar first",  // another call found the move before the scan
       [](ImageLibraryService& service, const std::string& renamed) {
         service.registeredFolderSummaries();
         service.syncRegisteredFolder(renamed, {}, {});
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    LibraryServiceTestLibrary library;
    const std::string renamed = indexAndRename(library);
    test.sync(*library.service, renamed);
    EXPECT_EQ(livePaths(library), expectedPaths(renamed));
    // Each record went with its file: none is left behind at the old place.
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files WHERE missing = 1"), 0);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), kImageCount);
    // Once handled, the old place is not marked again: a file that comes back there is kept.
    library.writeImage("0.png");
    library.service->scanLibrary({library.photos, renamed}, {}, {});
    EXPECT_EQ(livePaths(library).size(), kImageCount + 1u);
  }
}

// The program ends in the middle of following a renamed folder (a kill, a power loss), with marks
// on its images; the next launch finds every image once, at the new place, with its marks. Each
// row ends the program at one point of the follow: right after the folder was found at its new
// place, inside the library's transaction that moves the records, after that transaction, and
// after the folder list was written.
TEST(ImageLibraryServiceRenamedFolder, AFollowEndedByAKillIsFinishedByTheNextLaunch) {
  const ReviewState both{true, true, std::nullopt};
  const struct Row {
    const char* name;
    const char* killedAt;  // a step of the follow; "" for right after it, "transaction" for inside
  } rows[] = {
      {"killed once the folder was found at its new place", ""},
      {"killed inside the transaction that moves the records", "transaction"},
      {"killed after the records moved, before the list was written", "recordsMoved"},
      {"killed after the list was written, before its note was dropped", "listSaved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    for (int i = 0; i < kImageCount; ++i) library.writeImage(std::to_string(i) + ".png");
    library.start();
    library.registerAndScan();
    library.service->updateReviewState(library.photos + "/1.png", both);
    library.service->updateReviewState(library.photos + "/4.png", ReviewState{false, false, "kept"});
    const std::string renamed = library.folder / "photos 2024";
    std::filesystem::rename(library.photos, renamed);

    const std::string step = row.killedAt;
    if (step == "transaction") {
      library.execute(
          "CREATE TEMP TRIGGER killed BEFORE INSERT ON folder_follows BEGIN SELECT RAISE(ABORT, 'killed'); "
          "END");
    } else if (!step.empty()) {
      library.close();
      library.followStep = [step](std::string_view at) {
        if (at == step) throw std::runtime_error("killed");
      };
      // The launch finds the folder renamed, and ends where the row says.
      EXPECT_THROW(library.reopen(), std::runtime_error);
      library.followStep = nullptr;
    }
    if (step.empty() || step == "transaction") {
      try {
        library.service->restoreFolderAccess();
        EXPECT_TRUE(step.empty());
      } catch (const std::exception&) {
        EXPECT_EQ(step, "transaction");
      }
    }
    // The next launch, and its catch-up scan.
    library.reopen();
    ImageLibraryService& service = library.start();
    service.scanLibrary(service.restoreFolderAccess(), {}, {});

    EXPECT_EQ(livePaths(library), expectedPaths(renamed));
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), kImageCount);
    EXPECT_EQ(library.record(renamed + "/1.png")->reviewState, both);
    EXPECT_EQ(library.record(renamed + "/4.png")->reviewState, (ReviewState{false, false, "kept"}));
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM folder_follows"), 0);
    EXPECT_EQ(service.registeredFolderList().at(0).path, renamed);
  }
}

// A registered folder on a disk (as root, through loop devices; FAT and exFAT through FUSE; the
// check of folders away has more rows of disks): each row registers m1/pics of disk d with three
// images, two of them marked, changes the disks as the row says and looks again as the row's program
// does; the folder is one row at its place then, and the marks are on their images there. Followed
// to another place, no image is read again (none is indexed anew). A row that cannot run says so.
TEST(ImageLibraryServiceFolderOnADisk, TheFolderAndItsMarksFollowItsDisk) {
  enum class Look { live, relaunch, registerIt };
  const ReviewState both{true, true, std::nullopt}, favorite{true, false, std::nullopt};
  const struct Row {
    const char* name;
    const char* kind;    // of disk d: "" (ext4), "exfat" or "fat"
    const char* change;  // shell lines over the disks (ScratchMounts)
    Look look;
    const char* at;         // where the folder is then
    bool available = true;  // false: away, its images with it
    bool readsNothing = true;
    const char* otherImages = nullptr;  // written over the images at m1/pics after the change
  } rows[] = {
      {"moved with mount --move while open", "", "mount --move m1 m2", Look::live, "m2/pics"},
      {"exFAT mounted at another path while closed", "exfat", "umount m1 && on d m2", Look::relaunch,
       "m2/pics"},
      {"another FAT disk with the same names at its path", "fat", "umount m1 && disk g fat && on g m1",
       Look::relaunch, "m1/pics", false, true, "another"},
      {"copied to a new disk at its path, registered again", "",
       "disk n && on n m2 && cp -a m1/pics/. m2/pics/ && umount m1 && umount m2 && on n m1", Look::registerIt,
       "m1/pics", true, false},
  };
  if (!testing::ScratchMounts::available()) GTEST_SKIP() << "cannot make and mount a disk image here";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (*row.kind != 0 && !testing::ScratchMounts::fuseAvailable()) {
      std::cout << "SKIP " << row.name << ": no FUSE, exfatprogs, exfat-fuse, dosfstools or fusefat here\n";
      continue;
    }
    testing::ScratchMounts disks;
    ASSERT_TRUE(disks.run(std::string("disk d ") + row.kind + " && on d m1"));
    LibraryServiceTestLibrary library;
    const auto writeImages = [&](const std::string& folder, const std::string& prompt) {
      for (const char* name : {"a.png", "b.png", "c.png"}) {
        // Its bytes alone: a FUSE disk keeps no permissions to copy.
        const std::string staged = library.writeImage(name, prompt + " " + name);
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc)
            << std::ifstream(staged).rdbuf();
        std::filesystem::remove(staged);
      }
    };
    library.photos = disks / "m1/pics";
    writeImages(library.photos, "a cat");
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(library.photos + "/a.png", both);
    service.updateReviewState(library.photos + "/b.png", favorite);
    library.clock.advance(1000);  // an image indexed from now on is indexed later than these

    ASSERT_TRUE(disks.run(row.change));
    if (row.otherImages) writeImages(library.photos, row.otherImages);
    const std::string at = disks / row.at;
    switch (row.look) {
      case Look::live:
        service.scanLibrary(service.restoreFolderAccess(), {}, {});
        break;
      case Look::relaunch:
        library.reopen();
        library.start().scanLibrary(library.service->restoreFolderAccess(), {}, {});
        break;
      case Look::registerIt:
        library.reopen();
        library.start().registerFolders({at});
        library.service->scanLibrary(library.service->restoreFolderAccess(), {}, {});
        break;
    }
    const std::vector<RegisteredFolderSummary> folders = library.service->registeredFolderList();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].path, at);
    EXPECT_EQ(folders[0].state,
              row.available ? RegisteredFolderAccessState::available : RegisteredFolderAccessState::missing);
    EXPECT_EQ(library.record(at + "/a.png")->reviewState, both);
    EXPECT_EQ(library.record(at + "/b.png")->reviewState, favorite);
    EXPECT_EQ(library.record(at + "/a.png")->isMissing, !row.available);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), 3);
    if (row.readsNothing) {
      EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files WHERE indexed_at > " +
                              std::to_string(LibraryServiceTestLibrary::kStart + 500)),
                0);
    }
  }
}

// A disk mounted between the caller's last look for folders that are away and the start of the
// watch is no change to the watch: its start tells the caller once, so that the disk is looked at.
TEST(ImageLibraryServiceMountWatch, ItsStartTellsTheCallerToLookOnce) {
  LibraryServiceTestLibrary library;
  ImageLibraryService& service = library.start();
  std::atomic<int> told = 0;
  service.watchMounts([&told] { ++told; });
  EXPECT_EQ(told.load(), 1);
  service.stopWatchingMounts();
}

}  // namespace
}  // namespace lorvex
