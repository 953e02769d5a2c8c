/*
 * Tests how file attributes are read: turning a timespec into fractional seconds, reading a file's
 * kind, size and time with or without following links, and reporting missing items either through
 * an error number or a FileError that carries the system text. Further tests check touching a
 * file's modification time and the lasting identities of files and file systems. These identities
 * must survive renames, moves and remounts and must differ for copies and other disks. The mount
 * tests run ScratchMounts scripts and skip themselves where disk images cannot be made and
 * mounted.
 */
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/clock.h"
#include "platform/mounts.h"
#include "platform/regular_file.h"
#include "support/scratch_mounts.h"
#include "support/temporary_folder.h"

namespace lorvex::platform {
namespace {

// Only the modification time changes: UTIME_OMIT keeps the access time, and AT_SYMLINK_NOFOLLOW
// makes a link itself take the time. An ASSERT failure here returns only from this helper.
void setModificationTime(const std::string& path, timespec time) {
  const timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FileAttributesTest, ModificationTimeIsSecondsPlusNanoseconds) {
  EXPECT_EQ(modificationTimeSeconds({1'700'000'000, 0}), 1'700'000'000.0);
  EXPECT_EQ(modificationTimeSeconds({1'700'000'000, 500'000'000}), 1'700'000'000.5);
  // The expected value is computed as seconds plus nanoseconds times 1e-9, so exact equality of
  // doubles holds. For example, 500'000'000 ns adds exactly .5.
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
  // The odd nanosecond count checks that the time read back is converted the same way as a
  // timespec.
  EXPECT_EQ(attributes->modificationTime, modificationTimeSeconds({1'650'000'000, 250'000'001}));

  EXPECT_EQ(readFileAttributes(link)->kind, FileKind::regularFile);
  // By default a link reports its target's kind, and noFollow reports the link itself.
  EXPECT_EQ(readFileAttributes(link, LinkHandling::noFollow)->kind, FileKind::symbolicLink);
  EXPECT_EQ(readFileAttributes(folder.path())->kind, FileKind::directory);
}

TEST(FileAttributesTest, MissingItemsAreNothingOrAnErrorWithTheSystemText) {
  testing::TemporaryFolder folder;
  int error = 0;
  // A missing item gives an empty result and puts the errno value into the optional out-parameter.
  EXPECT_FALSE(readFileAttributes(folder / "absent.png", LinkHandling::follow, &error));
  EXPECT_EQ(error, ENOENT);
  try {
    fileAttributes(folder / "absent.png");
    ADD_FAILURE();
  } catch (const FileError& failure) {
    // The message is a fixed prefix followed by the system's text for the error number.
    EXPECT_STREQ(failure.what(), "Unable to read file attributes: No such file or directory");
    EXPECT_EQ(failure.errorNumber(), ENOENT);
  }
  const std::string dangling = folder / "dangling.png";
  ASSERT_EQ(::symlink((folder / "absent.png").c_str(), dangling.c_str()), 0);
  // A link whose target is missing does not exist as far as fileExists is concerned, because the
  // link is followed.
  EXPECT_FALSE(fileExists(dangling));
  EXPECT_TRUE(fileExists(folder.path()));
}

TEST(FileAttributesTest, TouchMovesOnlyTheModificationTimeToNow) {
  testing::TemporaryFolder folder;
  const std::string file = folder.writeFile("thumb.jpg", "data");
  setModificationTime(file, {1'000'000'000, 0});
  const double before = systemClock().now();
  ASSERT_TRUE(touchModificationTime(file));
  // The new time is checked against a clock reading taken before the touch, with one second of
  // slack. Touching a missing file reports failure instead of creating the file.
  EXPECT_GE(readFileAttributes(file)->modificationTime, before - 1.0);
  EXPECT_FALSE(touchModificationTime(folder / "absent.jpg"));
}

// Empty when the attributes cannot be read or when lastingIdentity gives none for the file system.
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
  // A new file with the same contents gets another identity, so identity does not come from the
  // contents.
  EXPECT_NE(identityOf(folder / "c.png"), identity);
}

// A file's identity and its file system's id go with the disk, wherever it is mounted, not with
// the place: another disk there is another file system; a clone of a disk keeps its UUID, and with
// it its files' identities. Each row reads a.png of disk d at m1, changes the mounts and reads the
// file at `path`. Needs root and loop devices (and xfsprogs for the XFS rows); skipped elsewhere.
TEST(FileAttributesTest, IdentitiesGoWithTheDiskWhereverItIsMounted) {
  // type is empty for the default disk kind or "xfs", change is the mount script run after the
  // first read, path is what to read afterwards, and sameFile is whether both the file identity
  // and the file system id must match.
  const struct Row {
    const char* type;
    const char* change;
    const char* path;
    bool sameFile;
  } rows[] = {
      {"", "umount m1 && on d m2", "m2/pics/a.png", true},
      {"", "mount --move m1 m2", "m2/pics/a.png", true},
      {"", "mkdir b && mount --bind m1/pics b", "b/a.png", true},
      {"", "umount m1 && disk o && on o m1", "m1/pics/a.png", false},
      {"", "umount m1 && cp d.img c.img && on d m1 && on c m2", "m2/pics/a.png", true},
      // XFS's own id is its device number: its UUID stands in, on whatever loop device.
      {"xfs", "umount m1 && disk s xfs && on s s && on d m2", "m2/pics/a.png", true},
      {"xfs", "umount m1 && disk o xfs && on o m1", "m1/pics/a.png", false},
  };
  if (!testing::ScratchMounts::available()) GTEST_SKIP() << "cannot make and mount a disk image here";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    testing::ScratchMounts disks;
    const bool made = disks.run(std::string("disk d ") + row.type + " && on d m1");
    // A typed disk that cannot be made is skipped without failing, but a default disk must always
    // be made.
    if (!made && *row.type) continue;  // no mkfs.xfs
    ASSERT_TRUE(made);
    const auto read = [&](const char* relative) {
      const std::string path = disks / relative;
      const FileAttributes attributes = fileAttributes(path);
      // Both ways of getting the file system id, by path alone and from attributes already read,
      // must agree for every read.
      EXPECT_EQ(lastingFileSystemIDAt(path), lastingFileSystemID(path, attributes));
      return std::pair(lastingIdentity(path, attributes), lastingFileSystemID(path, attributes));
    };
    const auto [identity, fileSystem] = read("m1/pics/a.png");
    ASSERT_TRUE(identity && fileSystem);
    ASSERT_TRUE(disks.run(row.change));
    // The pair compares equal only when both the file identity and the file system id match, so a
    // row expecting another file fails if either one differs.
    EXPECT_EQ(read(row.path) == std::pair(identity, fileSystem), row.sameFile);
  }
}

// The place of a file whose disk is not mounted is held by the file system mounted above it.
TEST(FileAttributesTest, ThePlaceOfADiskThatIsNotMountedIsItsParentsFileSystem) {
  if (!testing::ScratchMounts::available()) GTEST_SKIP() << "cannot make and mount a disk image here";
  testing::ScratchMounts disks;
  ASSERT_TRUE(disks.run("disk d && on d m1"));
  const auto onDisk = lastingFileSystemIDAt(disks / "m1/pics/a.png");
  // After the unmount, the path lies under the bare mount point, so its id must be the one found
  // at m1 itself and not the disk's id read before.
  ASSERT_TRUE(disks.run("umount m1"));
  const std::string mountPoint = disks / "m1";
  EXPECT_EQ(lastingFileSystemIDAt(disks / "m1/pics/a.png"),
            lastingFileSystemID(mountPoint, fileAttributes(mountPoint)));
  EXPECT_NE(lastingFileSystemIDAt(disks / "m1/pics/a.png"), onDisk);
}

}  // namespace
}  // namespace lorvex::platform
