/*
 * Tests FreedesktopTrash, which moves files into a freedesktop-style trash as directed by a
 * TrashEnvironment. The fixture fills that environment with a temporary home trash, the current
 * uid, renameWithoutReplacing and a manual clock. Tests copy the environment and swap its rename
 * and sync callbacks to record the order of steps, to inject failures, or to kill a forked child
 * at a chosen moment. Each then checks files/ and info/ on disk. Other tests cover the escaping of
 * Path, the local-time DeletionDate, the choice of a top-directory trash, XDG_DATA_HOME, and
 * finding an item again after its folder is renamed.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "platform/file_attributes.h"
#include "platform/regular_file.h"
#include "support/temporary_folder.h"

namespace lorvex::platform {
namespace {

// Reads the whole file as raw bytes, so contents and info-file texts can be compared exactly,
// including non-UTF-8 names.
std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Uses lstat, so a symbolic link counts as present even when its target is missing, and the link
// itself is what is tested.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
// bits. The result of lstat is not checked, so a missing path reads as 0 from the zeroed struct.
mode_t permissions(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class TrashTest : public ::testing::Test {
 protected:
  // Builds a fresh environment on each call, so a test can change its copy without affecting later
  // calls. sync is left unset here, and moveKilledAt falls back to fsync in that case.
  TrashEnvironment environment() {
    TrashEnvironment environment;
    environment.homeTrashDirectory = folder_ / "data/Trash";
    environment.uid = ::getuid();
    environment.rename = renameWithoutReplacing;
    environment.clock = &clock_;
    return environment;
  }
  std::string homeTrash() { return folder_ / "data/Trash"; }

  testing::TemporaryFolder folder_;
  // A fixed time, so that every DeletionDate in a test can be rebuilt with
  // trashInfoDeletionDate(1'700'000'000.0).
  ManualClock clock_{1'700'000'000.0};
};

TEST_F(TrashTest, MovesTheFileIntoTheHomeTrashWithItsInfoFile) {
  const std::string file = folder_.writeFile("Pictures/día 1/image #1.png", "pixels");
  FreedesktopTrash trash(environment());

  const std::string trashed = trash.moveToTrash(file);

  EXPECT_EQ(trashed, homeTrash() + "/files/image #1.png");
  EXPECT_FALSE(exists(file));
  EXPECT_EQ(readText(trashed), "pixels");
  // Path is the escaped absolute source path. For example, "día 1" becomes d%C3%ADa%201 because í
  // is the UTF-8 bytes C3 AD, and "#" becomes %23.
  const std::string expectedPath =
      escapeTrashInfoPath(folder_.path().string()) + "/Pictures/d%C3%ADa%201/image%20%231.png";
  EXPECT_EQ(readText(homeTrash() + "/info/image #1.png.trashinfo"),
            "[Trash Info]\nPath=" + expectedPath +
                "\nDeletionDate=" + trashInfoDeletionDate(1'700'000'000.0) + "\n");
  // The trash did not exist: it is created private to the user.
  EXPECT_EQ(permissions(homeTrash()), 0700u);
  EXPECT_EQ(permissions(homeTrash() + "/files"), 0700u);
  EXPECT_EQ(permissions(homeTrash() + "/info"), 0700u);
}

TEST_F(TrashTest, AHomeTrashThatIsALinkToAFolderIsUsed) {
  const std::string moved = folder_.makeFolder("elsewhere/Trash");
  std::filesystem::create_directories(folder_ / "data");
  // The home trash path itself is a symbolic link to a folder elsewhere. The returned path keeps
  // the link's spelling, while the bytes land in the linked folder.
  std::filesystem::create_directory_symlink(moved, homeTrash());
  const std::string file = folder_.writeFile("Pictures/a.png", "pixels");
  FreedesktopTrash trash(environment());

  EXPECT_EQ(trash.moveToTrash(file), homeTrash() + "/files/a.png");
  EXPECT_FALSE(exists(file));
  EXPECT_EQ(readText(moved + "/files/a.png"), "pixels");
  EXPECT_TRUE(exists(moved + "/info/a.png.trashinfo"));
}

TEST_F(TrashTest, TakenNamesGetANumberBeforeTheExtension) {
  FreedesktopTrash trash(environment());
  const std::string first = trash.moveToTrash(folder_.writeFile("a/photo.png", "1"));
  const std::string second = trash.moveToTrash(folder_.writeFile("b/photo.png", "2"));
  // A file left in files/ without an info file still holds its name: nothing is replaced.
  folder_.writeFile("data/Trash/files/photo.3.png", "stray");
  const std::string third = trash.moveToTrash(folder_.writeFile("c/photo.png", "3"));
  const std::string noExtension = trash.moveToTrash(folder_.writeFile("d/README", "r"));
  const std::string noExtensionAgain = trash.moveToTrash(folder_.writeFile("e/README", "r2"));

  EXPECT_EQ(first, homeTrash() + "/files/photo.png");
  EXPECT_EQ(second, homeTrash() + "/files/photo.2.png");
  // The order of candidate names is photo.png, photo.2.png, then photo.3.png (held by the stray
  // file), then photo.4.png.
  EXPECT_EQ(third, homeTrash() + "/files/photo.4.png");
  // A name without an extension takes the number at the end: README, then README.2.
  EXPECT_EQ(noExtensionAgain, homeTrash() + "/files/README.2");
  EXPECT_EQ(readText(second), "2");
  EXPECT_EQ(readText(third), "3");
  EXPECT_EQ(readText(homeTrash() + "/files/photo.3.png"), "stray");
  EXPECT_NE(readText(homeTrash() + "/info/photo.2.png.trashinfo").find("/b/photo.png\n"), std::string::npos);
  EXPECT_FALSE(exists(homeTrash() + "/info/photo.3.png.trashinfo"));
  EXPECT_TRUE(exists(homeTrash() + "/info/photo.4.png.trashinfo"));
  EXPECT_EQ(noExtension, homeTrash() + "/files/README");
}

TEST_F(TrashTest, ARefusedRenameIsAFailureOfThatItemAndLeavesItInPlace) {
  auto crossDevice = environment();
  // Every rename reports EXDEV, as when the trash is on another file system. The move must fail
  // rather than fall back to copying.
  crossDevice.rename = [](const std::string&, const std::string&) { return EXDEV; };
  const std::string file = folder_.writeFile("photos/x.png", "data");
  try {
    FreedesktopTrash(crossDevice).moveToTrash(file);
    ADD_FAILURE() << "moved";
  } catch (const FileError& error) {
    EXPECT_EQ(error.errorNumber(), EXDEV);
    EXPECT_NE(std::string(error.what()).find("without copying"), std::string::npos) << error.what();
  }
  EXPECT_EQ(readText(file), "data");
  // The info file had to be written before the rename was tried, so its absence shows that it was
  // removed after the failure.
  EXPECT_FALSE(exists(homeTrash() + "/info/x.png.trashinfo"));
  EXPECT_FALSE(exists(homeTrash() + "/files/x.png"));

  // The next item goes through normally.
  const std::string other = folder_.writeFile("photos/y.png", "y");
  EXPECT_EQ(FreedesktopTrash(environment()).moveToTrash(other), homeTrash() + "/files/y.png");
}

// What a descriptor stands for, as the kernel names it.
std::string pathOfDescriptor(int fd) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

// A crash right after the rename must not leave an item in files/ without its info file, which
// file managers would never show: the info file and its folder reach the disk first.
TEST_F(TrashTest, TheInfoFileAndItsFolderAreSyncedBeforeTheItemMoves) {
  // Records every sync and rename in call order. Both callbacks still perform the real operation,
  // so the move completes normally.
  std::vector<std::string> steps;
  auto recording = environment();
  recording.sync = [&](int fd) {
    steps.push_back("sync " + pathOfDescriptor(fd));
    return ::fsync(fd);
  };
  recording.rename = [&](const std::string& from, const std::string& to) {
    steps.push_back("rename " + to);
    return renameWithoutReplacing(from, to);
  };
  const std::string file = folder_.writeFile("photos/x.png", "data");
  EXPECT_EQ(FreedesktopTrash(recording).moveToTrash(file), homeTrash() + "/files/x.png");
  EXPECT_EQ(steps, (std::vector<std::string>{"sync " + homeTrash() + "/info/x.png.trashinfo",
                                             "sync " + homeTrash() + "/info",
                                             "rename " + homeTrash() + "/files/x.png"}));
}

TEST_F(TrashTest, AFailedSyncLeavesTheItemInPlaceAndNoInfoFile) {
  struct Case {
    const char* name;
    // Counts calls to sync, so case 1 fails the first sync (the info file) and case 2 fails the
    // second (the info folder).
    int failingCall;  // 1: the info file, 2: the info folder
  };
  for (const Case& test : {Case{"info file", 1}, Case{"info folder", 2}}) {
    SCOPED_TRACE(test.name);
    int calls = 0;
    bool renamed = false;
    auto failing = environment();
    // Returns EIO instead of syncing on the chosen call. The error must surface as a
    // TrashUnavailableError carrying that number.
    failing.sync = [&](int fd) { return ++calls == test.failingCall ? EIO : ::fsync(fd); };
    failing.rename = [&](const std::string& from, const std::string& to) {
      renamed = true;
      return renameWithoutReplacing(from, to);
    };
    const std::string file = folder_.writeFile("photos/x.png", "data");
    try {
      FreedesktopTrash(failing).moveToTrash(file);
      ADD_FAILURE() << "moved";
    } catch (const TrashUnavailableError& error) {
      EXPECT_EQ(error.errorNumber(), EIO);
    }
    EXPECT_FALSE(renamed);
    EXPECT_EQ(readText(file), "data");
    EXPECT_FALSE(exists(homeTrash() + "/info/x.png.trashinfo"));
    EXPECT_FALSE(exists(homeTrash() + "/files/x.png"));
  }
}

// Runs a move in a child process that is killed (SIGKILL) at `moment` of the move; returns once
// it is dead.
void moveKilledAt(TrashEnvironment environment, const std::string& file, const std::string& moment) {
  const auto kill = [] { ::kill(::getpid(), SIGKILL); };
  int syncs = 0;
  std::function<int(int)> sync = environment.sync;
  if (!sync) sync = [](int fd) { return ::fsync(fd); };
  environment.sync = [&](int fd) {
    // Kills at the first sync, which is the info file's, so the info file exists but has not been
    // synced.
    if (moment == "before the info file is synced" && ++syncs == 1) kill();
    return sync(fd);
  };
  environment.rename = [&](const std::string& from, const std::string& to) {
    if (moment == "before the item moves") kill();
    const int error = renameWithoutReplacing(from, to);
    if (moment == "after the item moved") kill();
    return error;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      FreedesktopTrash(environment).moveToTrash(file);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << moment;
}

// A move killed between writing the info file and renaming the item leaves an info file that file
// managers list without a file; the next start or move removes it when this program wrote it, and
// never another program's, nor one whose text has changed since.
TEST_F(TrashTest, AKilledMoveLeavesNoInfoFileOfItsOwnBehind) {
  // Each case names where the kill happens and how the leftover is met afterwards. In the last
  // case the item already reached files/, so its info file must stay.
  const struct {
    const char* moment;
    bool nextIsAMove;  // else the next start
    bool rewritten;    // another program has written the info file since
    bool itemInTrash;
  } cases[] = {
      {"before the info file is synced", false, false, false},
      {"before the item moves", true, false, false},
      {"before the item moves", false, true, false},
      {"after the item moved", false, false, true},
  };
  auto recording = environment();
  // Setting a pending-moves folder is what lets the trash recognise its own unfinished moves. Each
  // case ends by checking that this folder is left empty.
  recording.pendingMovesDirectory = folder_ / "library/TrashMoves";
  const std::string info = homeTrash() + "/info/x.png.trashinfo";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.moment) + (c.nextIsAMove ? ", then a move" : "") +
                 (c.rewritten ? ", rewritten" : ""));
    // Clears the trash between cases, so each case starts without info files from the previous
    // one.
    std::filesystem::remove_all(homeTrash());
    const std::string file = folder_.writeFile("photos/x.png", "data");
    moveKilledAt(recording, file, c.moment);
    ASSERT_TRUE(exists(info));  // what the kill left
    EXPECT_EQ(exists(homeTrash() + "/files/x.png"), c.itemInTrash);
    if (c.rewritten)
      folder_.writeFile("data/Trash/info/x.png.trashinfo", "[Trash Info]\nPath=/other/x.png\n");
    // Another program's info file without its item.
    folder_.writeFile("data/Trash/info/foreign.png.trashinfo", "[Trash Info]\nPath=/elsewhere/foreign.png\n");

    if (c.nextIsAMove) {
      EXPECT_EQ(FreedesktopTrash(recording).moveToTrash(folder_.writeFile("photos/z.png", "z")),
                homeTrash() + "/files/z.png");
    } else {
      FreedesktopTrash(recording).removeOrphanedInfoFiles();
    }
    // The killed move's info file survives only if its item reached the trash or another program
    // rewrote it. The source file still holds the data whenever the item was not moved.
    EXPECT_EQ(exists(info), c.itemInTrash || c.rewritten);
    EXPECT_EQ(readText(c.itemInTrash ? homeTrash() + "/files/x.png" : file), "data");
    EXPECT_TRUE(exists(homeTrash() + "/info/foreign.png.trashinfo"));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "library/TrashMoves"));
  }
}

// A clean-up while another move is under way (another thread, or process) leaves that move alone.
TEST_F(TrashTest, TheCleanUpLeavesAMoveUnderWayAlone) {
  auto recording = environment();
  recording.pendingMovesDirectory = folder_ / "library/TrashMoves";
  // Starts at 99, so a clean-up that never ran cannot pass as having removed nothing.
  std::size_t removedMeanwhile = 99;
  auto moving = recording;
  moving.rename = [&](const std::string& from, const std::string& to) {
    // The clean-up runs inside rename, when the info file is written and synced but the item has
    // not yet moved, and that info file must be left alone.
    removedMeanwhile = FreedesktopTrash(recording).removeOrphanedInfoFiles();
    return renameWithoutReplacing(from, to);
  };
  const std::string file = folder_.writeFile("photos/x.png", "data");
  EXPECT_EQ(FreedesktopTrash(moving).moveToTrash(file), homeTrash() + "/files/x.png");
  EXPECT_EQ(removedMeanwhile, 0u);
  EXPECT_TRUE(exists(homeTrash() + "/info/x.png.trashinfo"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "library/TrashMoves"));
}

TEST_F(TrashTest, MissingItemsAndBadPathsFail) {
  FreedesktopTrash trash(environment());
  try {
    trash.moveToTrash(folder_ / "absent.png");
    ADD_FAILURE();
  } catch (const FileError& error) {
    EXPECT_EQ(error.errorNumber(), ENOENT);
    // The message joins a fixed prefix with the system's text for ENOENT.
    EXPECT_STREQ(error.what(), "Unable to move the item to the Trash: No such file or directory");
  }
  EXPECT_THROW(trash.moveToTrash(""), FileError);
  // Neither an empty path nor one ending in "." names an item that can be moved.
  EXPECT_THROW(trash.moveToTrash(folder_ / "."), FileError);
}

TEST_F(TrashTest, TrashesASymbolicLinkItselfAndKeepsLongNamesWithinTheLimit) {
  FreedesktopTrash trash(environment());
  const std::string target = folder_.writeFile("real.png", "real");
  const std::string link = folder_ / "link.png";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // The link itself is moved. Its target keeps its contents in place.
  EXPECT_EQ(trash.moveToTrash(link), homeTrash() + "/files/link.png");
  EXPECT_EQ(readText(target), "real");

  // longName is 200 + 20 + 4 = 224 bytes, with the 0xC3 bytes forming no valid UTF-8. utf8Long is
  // 240 + 4 + 4 = 248 bytes. A name plus ".trashinfo" must fit in 255 bytes, which caps a trashed
  // name at 245, so utf8Long must be shortened.
  const std::string longName = std::string(200, 'a') + std::string(20, '\xc3') + ".png";  // not UTF-8: bytes
  const std::string utf8Long = std::string(240, 'b') + "\xc3\xa9\xc3\xa9.png";
  for (const auto& name : {longName, utf8Long}) {
    const std::string trashed = trash.moveToTrash(folder_.writeFile(name, "n"));
    const std::string trashedName = std::filesystem::path(trashed).filename();
    EXPECT_LE(trashedName.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_TRUE(exists(homeTrash() + "/info/" + trashedName + ".trashinfo"));
  }
  // A shortened UTF-8 name is not cut inside a character.
  const std::string again = trash.moveToTrash(folder_.writeFile("x/" + utf8Long, "n"));
  const std::string name = std::filesystem::path(again).filename();
  // The second item with this long name is numbered. The byte just before ".2.png" must not be
  // 0xC3, the lead byte of é, which would be left without its second byte.
  EXPECT_EQ(name.substr(name.size() - 6), ".2.png");
  EXPECT_NE(static_cast<unsigned char>(name[name.size() - 7]), 0xc3);
}

TEST_F(TrashTest, TopDirectoryTrashPrefersAStickySharedFolder) {
  FreedesktopTrash trash(environment());
  const std::string uid = std::to_string(::getuid());

  const std::string plain = folder_.makeFolder("volume1");
  // Without a shared .Trash folder, the private .Trash-<uid> folder is created at the top with
  // mode 0700 and files/ and info/ inside.
  EXPECT_EQ(trash.topDirectoryTrash(plain), plain + "/.Trash-" + uid);
  EXPECT_EQ(permissions(plain + "/.Trash-" + uid), 0700u);
  EXPECT_TRUE(exists(plain + "/.Trash-" + uid + "/files"));
  EXPECT_TRUE(exists(plain + "/.Trash-" + uid + "/info"));

  const std::string sticky = folder_.makeFolder("volume2/.Trash");
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  // A sticky shared .Trash holds a per-user folder named by the uid alone.
  EXPECT_EQ(trash.topDirectoryTrash(folder_ / "volume2"), sticky + "/" + uid);

  // Without the sticky bit anyone could tamper with the shared folder: it is not used.
  const std::string notSticky = folder_.makeFolder("volume3/.Trash");
  ASSERT_EQ(::chmod(notSticky.c_str(), 0777), 0);
  EXPECT_EQ(trash.topDirectoryTrash(folder_ / "volume3"), folder_ / "volume3/.Trash-" + uid);

  // Nor is a symbolic link to a sticky folder.
  folder_.makeFolder("volume4");
  ASSERT_EQ(::symlink(sticky.c_str(), (folder_ / "volume4/.Trash").c_str()), 0);
  EXPECT_EQ(trash.topDirectoryTrash(folder_ / "volume4"), folder_ / "volume4/.Trash-" + uid);

  // A file where the private folder should be makes the file system unusable.
  folder_.makeFolder("volume5");
  folder_.writeFile("volume5/.Trash-" + uid, "not a folder");
  // Trashing on that file system is refused with a FileError, rather than choosing some other
  // folder.
  EXPECT_THROW(trash.topDirectoryTrash(folder_ / "volume5"), FileError);
}

TEST(TrashInfoTest, EscapesEveryByteOutsideThePlainSet) {
  EXPECT_EQ(escapeTrashInfoPath("/home/u/a-b_c.d!~*'()/x.png"), "/home/u/a-b_c.d!~*'()/x.png");
  EXPECT_EQ(escapeTrashInfoPath("/a b/100%/é#?&=\n"), "/a%20b/100%25/%C3%A9%23%3F%26%3D%0A");
  // Bytes that are not valid UTF-8 are escaped one at a time, like any other byte.
  EXPECT_EQ(escapeTrashInfoPath(std::string("/\xff\x01", 3)), "/%FF%01");
}

TEST(TrashInfoTest, DeletionDateIsLocalTime) {
  // TZ is saved and restored around the test, and tzset is called after each change so the
  // local-time conversion uses the new zone.
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(trashInfoDeletionDate(0), "1970-01-01T00:00:00");
  // The fraction .9 is dropped rather than rounded, so the seconds stay at :20.
  EXPECT_EQ(trashInfoDeletionDate(1'700'000'000.9), "2023-11-14T22:13:20");
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // In POSIX notation "JST-9" means nine hours ahead of UTC, so 22:13:20 becomes 07:13:20 on the
  // next day.
  EXPECT_EQ(trashInfoDeletionDate(1'700'000'000.0), "2023-11-15T07:13:20");
  if (saved != nullptr) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(TrashEnvironmentTest, HomeTrashFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_HOME", "/somewhere/data", 1);
  EXPECT_EQ(defaultTrashEnvironment().homeTrashDirectory, "/somewhere/data/Trash");
  // A relative value is not a valid XDG setting and is ignored.
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_NE(defaultTrashEnvironment().homeTrashDirectory, "relative/data/Trash");
  // The fallback is .local/share/Trash under the home folder.
  EXPECT_TRUE(defaultTrashEnvironment().homeTrashDirectory.ends_with("/.local/share/Trash"));
  if (saved != nullptr) {
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace lorvex::platform

namespace lorvex::platform {
namespace {

// A file on another mount than the home trash goes to the trash at the top of its own mount, with
// a Path relative to that top. /dev/shm is a separate tmpfs on most systems; the test skips where
// it is not, and removes what it created.
TEST(TrashTopDirectoryTest, AFileOnAnotherMountGoesToThatMountsTrash) {
  // The test needs /dev/shm to be on a different device from the temporary folder and writable.
  // Otherwise the file would not leave the home trash's mount.
  struct stat shm {};
  struct stat tmp {};
  testing::TemporaryFolder folder;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no separate writable /dev/shm mount";
  }
  const std::string uid = std::to_string(::getuid());
  const std::string topTrash = "/dev/shm/.Trash-" + uid;
  // Remembered so that clean-up does not remove a trash that existed before the test.
  const bool trashExisted = exists(topTrash);
  const testing::TemporaryFolder mount("/dev/shm");
  const std::string source = mount.writeFile("photo one.png", "pixels");

  ManualClock clock(1'700'000'000.0);
  TrashEnvironment environment;
  environment.homeTrashDirectory = folder / "data/Trash";
  environment.uid = ::getuid();
  environment.clock = &clock;
  struct stat shared {};
  // Checked before the move: an existing sticky /dev/shm/.Trash is used instead of .Trash-<uid>,
  // and the expected trash follows from it.
  const bool wasSticky =
      ::lstat("/dev/shm/.Trash", &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX);
  const std::string trashed = FreedesktopTrash(environment).moveToTrash(source);
  const std::string name = std::filesystem::path(trashed).filename();
  const std::string info =
      std::filesystem::path(trashed).parent_path().parent_path().string() + "/info/" + name + ".trashinfo";
  const std::string expectedTrash = wasSticky ? "/dev/shm/.Trash/" + uid : topTrash;
  EXPECT_EQ(std::filesystem::path(trashed).parent_path().parent_path().string(), expectedTrash);
  EXPECT_FALSE(exists(source));
  EXPECT_FALSE(exists(folder / "data/Trash"));  // the home trash was not used
  const std::string relative = mount.path().filename().string();
  // In a top-directory trash, Path is relative to the mount's top, here /dev/shm. So it starts
  // with the temporary folder's name and has no leading slash.
  EXPECT_EQ(readText(info), "[Trash Info]\nPath=" + relative + "/photo%20one.png\nDeletionDate=" +
                                trashInfoDeletionDate(1'700'000'000.0) + "\n");

  // Found again from the nearest folder still there once the item's own is renamed: by the info
  // file's Path and date, and by the item's identity.
  const std::string inFolder = mount.writeFile("pictures/b.png", "pixels");
  const std::string trashedFromFolder = FreedesktopTrash(environment).moveToTrash(inFolder);
  // lastingIdentity may return nothing. In that case the lookup by identity is not checked.
  const auto identity = lastingIdentity(trashedFromFolder, fileAttributes(trashedFromFolder));
  std::filesystem::rename(mount / "pictures", mount / "renamed");
  const FreedesktopTrash trash(environment);
  // The query uses the item's original path after its folder has been renamed. The info file's
  // Path and a date matching 1'700'000'000 are enough to find it.
  EXPECT_EQ(trash.trashedItemFrom(inFolder, std::nullopt, 1'700'000'000.0), trashedFromFolder);
  if (identity) {
    EXPECT_EQ(trash.trashedItemFrom(inFolder, identity, 1'800'000'000.0), trashedFromFolder);
  }
  // With a later time and no identity to match, the date rules the item out.
  EXPECT_EQ(trash.trashedItemFrom(inFolder, std::nullopt, 1'800'000'000.0), std::nullopt);  // a later move's

  ::unlink(trashedFromFolder.c_str());
  const std::filesystem::path item(trashedFromFolder);
  ::unlink((item.parent_path().parent_path() / "info" / (item.filename().string() + ".trashinfo")).c_str());
  ::unlink(trashed.c_str());
  ::unlink(info.c_str());
  // Removes the trash folders only when this test created them, leaving a pre-existing or shared
  // trash in place.
  if (!trashExisted && !wasSticky) {
    ::rmdir((topTrash + "/files").c_str());
    ::rmdir((topTrash + "/info").c_str());
    ::rmdir(topTrash.c_str());
  }
}

}  // namespace
}  // namespace lorvex::platform
