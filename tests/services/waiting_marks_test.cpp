// Marks that wait for their bytes once a new image took their image's name are no images: the
// folder counts none of them, and they go with their registered folder, and with their file when
// the Trash that held it was emptied and the scan after the next launch met their bytes nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/library_service_test_library.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;

// The next launch, and the scan of every registered folder it runs.
void launchAndScan(LibraryServiceTestLibrary& library) {
  library.reopen();
  library.start();
  library.service->scanLibrary(library.service->restoreFolderAccess(), {}, {});
}

TEST(WaitingMarks, AreNoImagesAndGoWithTheirFolderOrTheirEmptiedTrash) {
  struct Row {
    const char* name;
    std::function<void(LibraryServiceTestLibrary&)> act;
    std::vector<std::string> waitingAfter;  // the last paths of the marks still waiting
    const char* favoriteAt = nullptr;       // where b's file is back, with its favourite alone
  };
  const Row rows[] = {
      {"the folder removed from the library",
       [](LibraryServiceTestLibrary& library) { library.service->unregisterFolder(library.photos); },
       {}},
      {"the Trash emptied, then a launch and its scan",
       [](LibraryServiceTestLibrary& library) {
         std::filesystem::remove_all(library.folder.path() / "data" / "Trash");
         launchAndScan(library);
       },
       {"a.png"}},
      {"the new b deleted, b put back from the Trash while the app was closed, then a launch",
       [](LibraryServiceTestLibrary& library) {
         const std::filesystem::path trash = library.folder.path() / "data" / "Trash";
         std::filesystem::remove(library.photos + "/b.png");
         library.close();
         std::filesystem::rename(trash / "files" / "b.png", library.photos + "/b.png");
         std::filesystem::remove(trash / "info" / "b.png.trashinfo");
         launchAndScan(library);
       },
       {"a.png"},
       "b.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    const std::string a = library.writeImage("a.png", "alpha"), b = library.writeImage("b.png", "bravo");
    library.start();
    const std::vector<std::string> roots = library.registerAndScan();
    // a, a favourite, deleted; b, a delete candidate too, moved to the Trash; new images at both names.
    library.service->updateReviewState(a, {true, false, std::nullopt});
    library.service->updateReviewState(b, {true, true, std::nullopt});
    std::filesystem::remove(a);
    library.service->scanLibrary(roots, {}, {});
    ASSERT_EQ(library.service->moveDeleteCandidatesToTrash({library.record(b)->file}).trashedPaths.size(),
              1u);
    library.writeImage("a.png", "new alpha");
    library.writeImage("b.png", "new bravo");
    library.service->scanLibrary(roots, {}, {});
    ASSERT_EQ(library.graph.database->waitingMarks().size(), 2u);
    EXPECT_EQ(library.graph.database->folderImageCounts({library.photos}),
              (std::vector<RegisteredFolderImageCounts>{{library.photos, 2, 0}}));

    row.act(library);
    std::vector<std::string> waiting;
    for (const WaitingMarks& marks : library.graph.database->waitingMarks())
      waiting.push_back(std::filesystem::path(marks.lastPath).filename());
    EXPECT_EQ(waiting, row.waitingAfter);
    if (row.favoriteAt) {
      EXPECT_EQ(library.record(library.photos + "/" + row.favoriteAt).value_or(ImageRecord{}).reviewState,
                (ReviewState{true, false, std::nullopt}));
    }
  }
}

}  // namespace
}  // namespace lorvex
