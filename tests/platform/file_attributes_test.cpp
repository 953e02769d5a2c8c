#include "platform/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/clock.h"
#include "platform/mounts.h"
#include "platform/regular_file.h"
#include "support/scratch_mounts.h"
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

// A file's identity and its file system's id go with the disk, wherever it is mounted, and not
// with the place: another disk mounted there is another file system. A clone of a disk (an image
// copied block for block) keeps its UUID, and with it its files' identities. Needs root and loop
// devices; skipped elsewhere (and the XFS rows without xfsprogs).
TEST(FileAttributesTest, IdentitiesGoWithTheDiskWhereverItIsMounted) {
  struct Disks {
    std::string folder;
    testing::ScratchMounts& mounts;
    std::string at(const std::string& name) const { return folder + "/" + name; }
    // Mounts the image `name` (made on first use, holding pics/a.png) at `place`.
    bool mount(const std::string& name, const std::string& place, const std::string& type) {
      const std::string image = at(name + ".img");
      if (!std::filesystem::exists(image)) {
        if (!testing::ScratchMounts::makeDisk(image, type) || !mounts.mountImage(image, at("making")))
          return false;
        std::filesystem::create_directories(at("making/pics"));
        std::ofstream(at("making/pics/a.png")) << name;
        if (!mounts.unmount(at("making"))) return false;
      }
      return mounts.mountImage(image, at(place));
    }
  };
  struct Row {
    const char* name;
    const char* type;
    // Mounts the disk at "m1" (its a.png read there first), then changes the mounts; returns the
    // path at which a.png is read again.
    std::function<std::string(Disks&)> change;
    bool sameFile;
  };
  const std::vector<Row> rows = {
      {"the same disk at another path", "ext4",
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("disk", "m2", "ext4") ? "m2/pics/a.png" : "";
       },
       true},
      {"the same disk moved", "ext4",
       [](Disks& d) { return d.mounts.move(d.at("m1"), d.at("m2")) ? "m2/pics/a.png" : ""; }, true},
      {"its folder bound elsewhere", "ext4",
       [](Disks& d) { return d.mounts.bind(d.at("m1/pics"), d.at("b")) ? "b/a.png" : ""; }, true},
      {"another disk at its place", "ext4",
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("other", "m1", "ext4") ? "m1/pics/a.png" : "";
       },
       false},
      {"a clone of the disk beside it", "ext4",
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) &&
                        testing::ScratchMounts::run("cp '" + d.at("disk.img") + "' '" + d.at("clone.img") +
                                                    "'") &&
                        d.mount("disk", "m1", "ext4") && d.mounts.mountImage(d.at("clone.img"), d.at("m2"))
                    ? "m2/pics/a.png"
                    : "";
       },
       true},
      // XFS reports its device number as its id: the disk's UUID stands in, whatever loop device
      // it is attached as.
      {"an XFS disk on another device at another path", "xfs",
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("spacer", "s", "xfs") && d.mount("disk", "m2", "xfs")
                    ? "m2/pics/a.png"
                    : "";
       },
       true},
      {"another XFS disk at its place", "xfs",
       [](Disks& d) {
         return d.mounts.unmount(d.at("m1")) && d.mount("other", "m1", "xfs") ? "m1/pics/a.png" : "";
       },
       false},
  };
  testing::TemporaryFolder folder;
  if (!testing::ScratchMounts::available(folder.path()))
    GTEST_SKIP() << "cannot make and mount a disk image here";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TemporaryFolder scratch(folder.path());
    testing::ScratchMounts mounts;
    Disks disks{scratch.path(), mounts};
    if (!disks.mount("disk", "m1", row.type)) {
      EXPECT_STRNE(row.type, "ext4");
      continue;  // no mkfs for it here
    }
    const std::string first = disks.at("m1/pics/a.png");
    const auto before = readFileAttributes(first);
    ASSERT_TRUE(before);
    const auto identity = lastingIdentity(first, *before);
    const auto fileSystem = lastingFileSystemID(first, *before);
    ASSERT_TRUE(identity);
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(lastingFileSystemIDAt(first), fileSystem);
    const std::string again = row.change(disks);
    ASSERT_FALSE(again.empty());
    const std::string path = disks.at(again);
    const auto after = readFileAttributes(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(lastingIdentity(path, *after) == identity, row.sameFile);
    EXPECT_EQ(lastingFileSystemID(path, *after) == fileSystem, row.sameFile);
    EXPECT_EQ(lastingFileSystemIDAt(path), lastingFileSystemID(path, *after));
  }
}

// Where a disk is not mounted, its files' places are held by the file system mounted above: the
// empty mount point's, which is not the disk's. Needs root and loop devices; skipped elsewhere.
TEST(FileAttributesTest, ThePlaceOfADiskThatIsNotMountedIsItsParentsFileSystem) {
  testing::TemporaryFolder folder;
  if (!testing::ScratchMounts::available(folder.path()))
    GTEST_SKIP() << "cannot make and mount a disk image here";
  testing::ScratchMounts mounts;
  ASSERT_TRUE(testing::ScratchMounts::makeDisk(folder / "disk.img"));
  ASSERT_TRUE(mounts.mountImage(folder / "disk.img", folder / "disk"));
  const std::string file = folder.writeFile("disk/a.png");
  const auto onDisk = lastingFileSystemIDAt(file);
  ASSERT_TRUE(mounts.unmount(folder / "disk"));
  const auto parent = lastingFileSystemIDAt(folder.path().string());
  EXPECT_EQ(lastingFileSystemIDAt(file), parent);  // the path need not exist
  EXPECT_NE(onDisk, parent);
  ASSERT_TRUE(mounts.mountImage(folder / "disk.img", folder / "disk"));
  EXPECT_EQ(lastingFileSystemIDAt(file), onDisk);
}

}  // namespace
}  // namespace lorvex::platform
