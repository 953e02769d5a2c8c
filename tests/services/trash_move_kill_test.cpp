// A move to the Trash killed at a point of it, then what the person or the system did before the
// next launch, then that launch: the image ends as the Trash says, whatever the moment of the kill.
// The kill is the process's own SIGKILL at a fault point of the Trash mover, in a forked child that
// opened the library as the program does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "platform/log.h"
#include "platform/scoped_environment_variable.h"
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

std::int64_t changeTimeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

// Writes `probe` until its change time is past the image's: the file system's clock has moved on,
// however coarse it is, so a rename now shows in the image's change time as a person's restore,
// long after the image was written, does.
void letTheFileClockPass(const std::string& image, const std::string& probe) {
  const std::int64_t written = changeTimeOf(image);
  do {
    std::ofstream(probe) << "tick";
  } while (changeTimeOf(probe) <= written);
  std::filesystem::remove(probe);
}

// Where the image lives: beside the home Trash, or on another mount, whose Trash is at its top.
// /dev/shm is a separate tmpfs on most systems; rows on another mount are skipped where it is not.
enum class Place { homeMount, otherMount };

// What happened between the kill and the next launch.
enum class Meanwhile {
  nothing,
  restoredFromTheTrash,  // the desktop's restore: the file renamed back, its info file removed
  modeChanged,           // chmod: its change time moves as a rename's does
  linked,                // a second name made elsewhere: the same
  trashEmptied,
  folderRenamed,
  folderRemoved,
};

struct KillCase {
  const char* name;
  KillPoint point;
  Place place;
  Meanwhile meanwhile;
  // TZ of the next launch; the move ran at UTC ("XST-9": nine hours east of it).
  const char* relaunchZone;
  bool trashedAtLaunch;  // the launch knows the image as a trashed one
  // After a scan, the image is live with its delete mark. A file back at its path before the launch
  // keeps it, whether the move renamed it or not: nothing tells, and a mark kept is seen again.
  bool markKept;
  bool undecided;  // the launch cannot tell where the file went, and says so in the log
};

const KillCase kKillCases[] = {
    {"killed before the rename", KillPoint::beforeTheRename, Place::homeMount, Meanwhile::nothing, nullptr,
     false, true, false},
    {"killed after the rename", KillPoint::afterTheRename, Place::homeMount, Meanwhile::nothing, nullptr,
     true, false, false},
    {"restored from the Trash before the launch", KillPoint::afterTheRename, Place::homeMount,
     Meanwhile::restoredFromTheTrash, nullptr, false, true, false},
    {"killed before the rename, its mode changed", KillPoint::beforeTheRename, Place::homeMount,
     Meanwhile::modeChanged, nullptr, false, true, false},
    {"killed before the rename, linked", KillPoint::beforeTheRename, Place::homeMount, Meanwhile::linked,
     nullptr, false, true, false},
    {"killed before the rename on another mount whose folder was renamed", KillPoint::beforeTheRename,
     Place::otherMount, Meanwhile::folderRenamed, nullptr, false, true, false},
    {"launched in another time zone", KillPoint::afterTheRename, Place::homeMount, Meanwhile::nothing,
     "XST-9", true, false, false},
    {"the Trash emptied before the launch", KillPoint::afterTheRename, Place::homeMount,
     Meanwhile::trashEmptied, nullptr, true, false, false},
    {"on another mount whose folder was renamed", KillPoint::afterTheRename, Place::otherMount,
     Meanwhile::folderRenamed, nullptr, true, false, false},
    {"on another mount whose folder was removed", KillPoint::afterTheRename, Place::otherMount,
     Meanwhile::folderRemoved, nullptr, true, false, false},
};

bool separateSharedMemoryMount(const std::string& folder) {
  struct stat shm {};
  struct stat here {};
  return ::stat("/dev/shm", &shm) == 0 && ::stat(folder.c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
         ::access("/dev/shm", W_OK) == 0;
}

// The Trash of the mount /dev/shm is: the shared sticky one when it is there, else the user's own.
std::string sharedMemoryTrash() {
  const std::string uid = std::to_string(::getuid());
  struct stat shared {};
  if (::lstat("/dev/shm/.Trash", &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
    return "/dev/shm/.Trash/" + uid;
  return "/dev/shm/.Trash-" + uid;
}

TEST(TrashMoveKillTest, AMoveKilledAroundItsRenameEndsAsTheTrashSaysAtTheNextLaunch) {
  const ReviewState deleteCandidate{false, true, std::nullopt};
  for (const KillCase& row : kKillCases) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    std::optional<testing::TemporaryFolder> otherMount;
    std::string trash = library.folder / "data/Trash";
    std::string name = "a.png";
    bool trashExisted = true;
    if (row.place == Place::otherMount) {
      if (!separateSharedMemoryMount(library.folder.path())) {
        std::cout << "skipped: no separate writable /dev/shm mount\n";
        continue;
      }
      otherMount.emplace("/dev/shm");
      library.photos = otherMount->makeFolder("pictures");
      trash = sharedMemoryTrash();
      trashExisted = std::filesystem::exists(trash);
      name = otherMount->path().filename().string() + ".png";  // no other run's item takes its name
    }
    const std::string a = library.photos + "/" + name;
    const std::string staged = library.writeImage("staged.png", "a cat");
    std::filesystem::copy_file(staged, a);
    std::filesystem::remove(staged);
    library.writeImage("b.png", "a dog");
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(a, deleteCandidate);
    const ImageFileInfo reviewed = library.record(a)->file;
    const std::string bytes = bytesOf(a);
    library.close();
    // The move is noted at the clock's time; the Trash dates it by the system's.
    library.clock.setNow(platform::systemClock().now());
    letTheFileClockPass(a, library.folder / "probe");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TZ", "UTC0", 1);
      ::tzset();
      library.reopen();
      library.graph.dependencies.trashMover = std::make_shared<KilledTrashMover>(row.point);
      library.start().moveDeleteCandidatesToTrash({reviewed});
      ::_exit(3);  // the move was never killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const bool renamed = row.point == KillPoint::afterTheRename;
    ASSERT_EQ(std::filesystem::exists(a), !renamed);
    const std::string item = trash + "/files/" + name;
    const std::string info = trash + "/info/" + name + ".trashinfo";
    ASSERT_EQ(std::filesystem::exists(item), renamed);

    switch (row.meanwhile) {
      case Meanwhile::nothing:
        break;
      case Meanwhile::restoredFromTheTrash:
        std::filesystem::rename(item, a);
        std::filesystem::remove(info);
        break;
      case Meanwhile::modeChanged:
        std::filesystem::permissions(a, std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::remove);
        break;
      case Meanwhile::linked:
        std::filesystem::create_hard_link(a, library.photos + " link.png");
        break;
      case Meanwhile::trashEmptied:
        std::filesystem::remove(item);
        std::filesystem::remove(info);
        break;
      case Meanwhile::folderRenamed:
        std::filesystem::rename(library.photos, library.photos + " renamed");
        break;
      case Meanwhile::folderRemoved:
        std::filesystem::remove_all(library.photos);
        break;
    }

    // The next launch.
    {
      std::mutex mutex;
      bool cannotTell = false;
      const platform::LogSink previous =
          platform::setLogSink([&](platform::LogLevel, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex);
            cannotTell = cannotTell || (category == "Trash" && message.find(a) != std::string_view::npos &&
                                        message.find("cannot tell") != std::string_view::npos);
          });
      std::optional<testing::ScopedEnvironmentVariable> zone;
      if (row.relaunchZone != nullptr) zone.emplace("TZ", row.relaunchZone);
      ::tzset();
      library.reopen();
      zone.reset();
      ::tzset();
      platform::setLogSink(previous);
      EXPECT_EQ(cannotTell, row.undecided);
    }
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM trash_moves_under_way"), 0);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files WHERE life = 'trashed'"),
              row.trashedAtLaunch ? 1 : 0);
    // A folder renamed meanwhile is followed by the launch: the image's record is at its new place.
    const std::string recorded =
        row.meanwhile == Meanwhile::folderRenamed ? library.photos + " renamed/" + name : a;
    ASSERT_TRUE(library.record(recorded));
    EXPECT_EQ(library.record(recorded)->isMissing, row.trashedAtLaunch);
    if (row.place == Place::otherMount) {
      std::filesystem::remove(item);
      std::filesystem::remove(info);
      if (!trashExisted) {
        for (const char* folder : {"/files", "/info", ""}) ::rmdir((trash + folder).c_str());
      }
      continue;
    }
    // Gone as a file deleted outside the program is: what its marks do then is the scan's to say.
    if (row.undecided) continue;

    // A scan, with a copy of the image's bytes made meanwhile under another name.
    library.start();
    const std::string copy = library.folder.writeFile("photos/copy.png", bytes);
    library.registerAndScan();
    EXPECT_EQ(library.record(copy)->reviewState, ReviewState{});
    EXPECT_EQ(library.record(a)->isMissing, !std::filesystem::exists(a));
    if (std::filesystem::exists(a)) {
      EXPECT_EQ(library.record(a)->reviewState, row.markKept ? deleteCandidate : ReviewState{});
    }
    if (!std::filesystem::exists(item)) continue;
    // Put back where it was, as a file manager restores it: kept after all.
    std::filesystem::rename(item, a);
    library.registerAndScan();
    EXPECT_FALSE(library.record(a)->isMissing);
    EXPECT_EQ(library.record(a)->reviewState, ReviewState{});
    EXPECT_EQ(library.record(copy)->reviewState, ReviewState{});
  }
}

}  // namespace
}  // namespace lorvex
