// A move to the Trash killed at a point of it, then the next launch: the image ends as the Trash
// says, whatever the moment of the kill. The kill is the process's own SIGKILL at a fault point of
// the Trash mover, in a forked child that opened the library as the program does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "services/library_service_test_library.h"
#include "services/trash/file_manager_trash_mover.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;

enum class KillPoint { beforeTheRename, afterTheRename };

// The program's own Trash mover, killed before or after it renames the file into the Trash.
class KilledTrashMover final : public FileTrashMoving {
 public:
  explicit KilledTrashMover(KillPoint point) : point_(point) {}
  void moveToTrash(const std::string& path) const override {
    if (point_ == KillPoint::afterTheRename) mover_.moveToTrash(path);
    ::raise(SIGKILL);
  }

 private:
  KillPoint point_;
  FileManagerTrashMover mover_;
};

std::string bytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TrashMoveKillTest, AMoveKilledAroundItsRenameEndsAsTheTrashSaysAtTheNextLaunch) {
  const ReviewState deleteCandidate{false, true, std::nullopt};
  for (const KillPoint point : {KillPoint::beforeTheRename, KillPoint::afterTheRename}) {
    const bool reachedTheTrash = point == KillPoint::afterTheRename;
    SCOPED_TRACE(reachedTheTrash ? "killed after the rename" : "killed before the rename");
    LibraryServiceTestLibrary library;
    const std::string a = library.writeImage("a.png", "a cat");
    library.writeImage("b.png", "a dog");
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(a, deleteCandidate);
    const ImageFileInfo reviewed = library.record(a)->file;
    const std::string bytes = bytesOf(a);
    library.close();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      library.reopen();
      library.graph.dependencies.trashMover = std::make_shared<KilledTrashMover>(point);
      library.start().moveDeleteCandidatesToTrash({reviewed});
      ::_exit(3);  // the move was never killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_EQ(std::filesystem::exists(a), !reachedTheTrash);

    // The next launch, with a copy of the image's bytes made meanwhile under another name.
    library.reopen();
    library.start();
    const std::string copy = library.folder.writeFile("photos/copy.png", bytes);
    library.registerAndScan();
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM trash_moves_under_way"), 0);
    EXPECT_EQ(library.record(copy)->reviewState, ReviewState{});
    if (!reachedTheTrash) {
      EXPECT_EQ(library.record(a)->reviewState, deleteCandidate);
      EXPECT_FALSE(library.record(a)->isMissing);
      continue;
    }
    EXPECT_TRUE(library.record(a)->isMissing);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM trashed_media_files"), 1);
    // Put back where it was, as a file manager restores it: kept after all.
    std::filesystem::rename(library.folder / "data/Trash/files/a.png", a);
    library.registerAndScan();
    EXPECT_FALSE(library.record(a)->isMissing);
    EXPECT_EQ(library.record(a)->reviewState, ReviewState{});
    EXPECT_EQ(library.record(copy)->reviewState, ReviewState{});
  }
}

}  // namespace
}  // namespace lorvex
