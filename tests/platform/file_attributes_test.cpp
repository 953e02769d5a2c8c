#include "platform/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "platform/clock.h"
#include "platform/regular_file.h"
#include "support/temporary_folder.h"

namespace lorvex::platform {
namespace {

void setModificationTime(const std::string& path, timespec time) {
  const timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FileAttributesTest, ModificationTimeIsSecondsPlusNanoseconds) {
  EXPECT_EQ(modificationTimeSeconds({1'700'000'000, 0}), 1'700'000'000.0);
  EXPECT_EQ(modificationTimeSeconds({1'700'000'000, 500'000'000}), 1'700'000'000.5);
  EXPECT_EQ(modificationTimeSeconds({1'700'000'000, 123'456'789}), 1'700'000'000.0 + 123'456'789 * 1e-9);
  EXPECT_EQ(modificationTimeSeconds({0, 1}), 1e-9);
}

TEST(FileAttributesTest, ReadsSizeTimeAndKind) {
  testing::TemporaryFolder folder;
  const std::string file = folder.writeFile("a.png", "12345");
  setModificationTime(file, {1'650'000'000, 250'000'001});
  const std::string link = folder / "link.png";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

  const auto attributes = readFileAttributes(file);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->kind, FileKind::regularFile);
  EXPECT_EQ(attributes->size, 5);
  EXPECT_EQ(attributes->modificationTime, modificationTimeSeconds({1'650'000'000, 250'000'001}));

  EXPECT_EQ(readFileAttributes(link)->kind, FileKind::regularFile);
  EXPECT_EQ(readFileAttributes(link, LinkHandling::noFollow)->kind, FileKind::symbolicLink);
  EXPECT_EQ(readFileAttributes(folder.path())->kind, FileKind::directory);
}

TEST(FileAttributesTest, MissingItemsAreNothingOrAnErrorWithTheSystemText) {
  testing::TemporaryFolder folder;
  int error = 0;
  EXPECT_FALSE(readFileAttributes(folder / "absent.png", LinkHandling::follow, &error));
  EXPECT_EQ(error, ENOENT);
  try {
    fileAttributes(folder / "absent.png");
    ADD_FAILURE();
  } catch (const FileError& failure) {
    EXPECT_STREQ(failure.what(), "Unable to read file attributes: No such file or directory");
    EXPECT_EQ(failure.errorNumber(), ENOENT);
  }
  const std::string dangling = folder / "dangling.png";
  ASSERT_EQ(::symlink((folder / "absent.png").c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(fileExists(dangling));
  EXPECT_TRUE(fileExists(folder.path()));
}

TEST(FileAttributesTest, TouchMovesOnlyTheModificationTimeToNow) {
  testing::TemporaryFolder folder;
  const std::string file = folder.writeFile("thumb.jpg", "data");
  setModificationTime(file, {1'000'000'000, 0});
  const double before = systemClock().now();
  ASSERT_TRUE(touchModificationTime(file));
  EXPECT_GE(readFileAttributes(file)->modificationTime, before - 1.0);
  EXPECT_FALSE(touchModificationTime(folder / "absent.jpg"));
}

std::optional<std::uint64_t> identityOf(const std::string& path) {
  const auto attributes = readFileAttributes(path);
  return attributes ? lastingIdentity(path, *attributes) : std::nullopt;
}

TEST(FileAttributesTest, ARenameKeepsTheIdentityAndACopyHasAnother) {
  testing::TemporaryFolder folder;
  const std::string file = folder.writeFile("a.png", "1");
  const auto identity = identityOf(file);
  if (!identity) GTEST_SKIP() << "the temporary folder's file system keeps no lasting identities";
  ASSERT_EQ(::rename(file.c_str(), (folder / "b.png").c_str()), 0);
  EXPECT_EQ(identityOf(folder / "b.png"), identity);
  folder.writeFile("c.png", "1");
  EXPECT_NE(identityOf(folder / "c.png"), identity);
}

// A clone of a disk (an image copied block for block) has its UUID, inode numbers and birth times:
// mounted beside it, its files are other files all the same, and each disk's keep their identities
// when it is mounted again at its place. Needs root and loop devices; skipped elsewhere.
TEST(FileAttributesTest, TheSameFileOnACloneOfItsDiskMountedBesideItIsAnotherFile) {
  testing::TemporaryFolder folder;
  const std::string disk = folder / "disk.img", clone = folder / "clone.img";
  const std::string atDisk = folder / "disk", atClone = folder / "clone";
  const auto run = [](const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
  };
  if (::geteuid() != 0 || !run("truncate -s 8M '" + disk + "' && mkfs.ext4 -q -F '" + disk + "'") ||
      !run("mkdir -p '" + atDisk + "' '" + atClone + "' && mount -o loop '" + disk + "' '" + atDisk + "'"))
    GTEST_SKIP() << "cannot make and mount a disk image here";
  const auto unmount = [&] { run("umount '" + atDisk + "'; umount '" + atClone + "'"); };
  struct Unmount {
    std::function<void()> run;
    ~Unmount() { run(); }
  } unmountAtEnd{unmount};
  ASSERT_TRUE(run("echo image > '" + atDisk + "/a.png' && umount '" + atDisk + "' && cp '" + disk + "' '" +
                  clone + "'"));
  ASSERT_TRUE(run("mount -o loop '" + disk + "' '" + atDisk + "' && mount -o loop '" + clone + "' '" +
                  atClone + "'"));
  const auto original = identityOf(atDisk + "/a.png");
  ASSERT_TRUE(original);
  EXPECT_NE(identityOf(atClone + "/a.png"), original);
  ASSERT_TRUE(run("umount '" + atDisk + "' && umount '" + atClone + "'"));
  ASSERT_TRUE(run("mount -o loop '" + clone + "' '" + atClone + "' && mount -o loop '" + disk + "' '" +
                  atDisk + "'"));
  EXPECT_EQ(identityOf(atDisk + "/a.png"), original);
}

}  // namespace
}  // namespace lorvex::platform
