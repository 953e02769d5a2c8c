// Marks that wait for their bytes once a new image took their image's name are no images: the
// folder counts none of them, and they go with their registered folder, and with their file when
// the Trash that held it was emptied and the scan that follows a launch met their bytes nowhere; a
// file put back from the Trash while the app was closed takes them back at that scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/library_service_test_library.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;

namespace fs = std::filesystem;

// The next launch, and the scan of every registered folder it runs.
void launchAndScan(LibraryServiceTestLibrary& library) {
  library.reopen();
  library.start();
  library.service->scanLibrary(library.service->restoreFolderAccess(), {}, {});
}

// Closed, the new image at b.png deleted, b.png put back from the Trash (its file renamed out as a
// file manager does, its info file removed) to `name`, then launched.
void putBackWhileClosed(LibraryServiceTestLibrary& library, const std::string& name) {
  fs::remove(library.photos + "/b.png");
  library.close();
  const fs::path trash = library.folder.path() / "data" / "Trash";
  fs::rename(trash / "files" / "b.png", library.photos + "/" + name);
  fs::remove(trash / "info" / "b.png.trashinfo");
  launchAndScan(library);
}

TEST(WaitingMarks, AreNoImagesAndGoWithTheirFolderOrTheirEmptiedTrash) {
  const ReviewState favorite{true, false, std::nullopt};
  struct Row {
    const char* name;
    std::function<void(LibraryServiceTestLibrary&)> act;
    std::vector<std::string> waitingAfter;  // the last paths of the marks still waiting
    // An image and its marks after, where the row puts b.png's file.
    std::optional<std::pair<std::string, ReviewState>> putBack = std::nullopt;
  };
  const Row rows[] = {
      {"the folder removed from the library",
       [](LibraryServiceTestLibrary& library) { library.service->unregisterFolder(library.photos); },
       {}},
      {"the Trash emptied, then a launch and its scan",
       [](LibraryServiceTestLibrary& library) {
         fs::remove_all(library.folder.path() / "data" / "Trash");
         launchAndScan(library);
       },
       {"a.png"}},
      {"put back to its name while the app was closed: its favourite back, not its delete mark",
       [](LibraryServiceTestLibrary& library) { putBackWhileClosed(library, "b.png"); },
       {"a.png"},
       std::pair{std::string("b.png"), favorite}},
      {"put back to another name while the app was closed",
       [](LibraryServiceTestLibrary& library) { putBackWhileClosed(library, "restored.png"); },
       {"a.png"},
       std::pair{std::string("restored.png"), favorite}},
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
    fs::remove(a);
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
      waiting.push_back(fs::path(marks.lastPath).filename());
    EXPECT_EQ(waiting, row.waitingAfter);
    if (row.putBack) {
      const std::optional<ImageRecord> back = library.record(library.photos + "/" + row.putBack->first);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->reviewState, row.putBack->second);
    }
  }
}

}  // namespace
}  // namespace lorvex
