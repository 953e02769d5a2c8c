// The facade's scans after a registered folder was renamed: its images are found at the new place
// and no longer at the old one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/image_library_service.h"
#include "services/library_service_test_library.h"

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
      {"background sync",  // the roots come from one call, the scan is of changed paths
       [](ImageLibraryService& service, const std::string& renamed) {
         const RegisteredFolderRoots roots = service.registeredFolderRoots();
         service.scanChangedPaths({renamed}, roots.availableRootURLs, {}, {});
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

}  // namespace
}  // namespace lorvex
