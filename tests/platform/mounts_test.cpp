#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/temporary_folder.h"

namespace lorvex::platform {
namespace {

constexpr std::string_view kTable =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 27 7:0 / /media/u/Disk\\040One rw,relatime shared:7 master:1 - ext4 /dev/loop0 rw\n"
    "41 27 7:1 / /media/u/clone rw,relatime - ext4 /dev/loop1 rw\n"
    "42 27 254:0 /srv/pics /home/u/pics rw,relatime - ext4 /dev/vda rw\n"
    "43 40 0:50 / /media/u/Disk\\040One/cache rw - tmpfs none rw\n"
    "44 27 0:51 / /media/u/clone rw - tmpfs none rw\n"
    "not a mount line\n"
    "45 27 0:52 / relative rw - tmpfs none rw\n";

TEST(MountsTest, ReadsEveryMountOfTheTableAndLeavesOutWhatItCannotRead) {
  const std::vector<Mount> mounts = parseMountInfo(kTable);
  ASSERT_EQ(mounts.size(), 7u);
  EXPECT_EQ(mounts[0], (Mount{makedev(0, 20), "/", "/proc", "proc", "proc", 21}));
  EXPECT_EQ(mounts[2], (Mount{makedev(7, 0), "/", "/media/u/Disk One", "ext4", "/dev/loop0", 40}));
  EXPECT_EQ(mounts[4].root, "/srv/pics");
  EXPECT_EQ(mounts[4].device, makedev(254, 0));
}

TEST(MountsTest, ThePathIsOnTheDeepestMountAboveItAndOnTheLatestAtOnePlace) {
  const std::vector<Mount> mounts = parseMountInfo(kTable);
  struct Row {
    const char* path;
    std::optional<std::uint64_t> device;
    const char* mountPoint;
  } rows[] = {
      {"/media/u/Disk One/a.png", std::nullopt, "/media/u/Disk One"},
      {"/media/u/Disk One", std::nullopt, "/media/u/Disk One"},
      {"/media/u/Disk Onex/a.png", std::nullopt, "/"},
      {"/media/u/Disk One/cache/t.jpg", std::nullopt, "/media/u/Disk One/cache"},
      // The clone's place has a tmpfs mounted over it: that one holds the path.
      {"/media/u/clone/a.png", std::nullopt, "/media/u/clone"},
      {"/home/u/pics/a.png", makedev(254, 0), "/home/u/pics"},
      // A file in an empty mount point (its disk not mounted) is on the parent's file system.
      {"/media/u/Disk One/a.png", makedev(254, 0), "/"},
      // A device no mount lists (a btrfs subvolume): the deepest mount above it.
      {"/media/u/Disk One/a.png", makedev(0, 99), "/media/u/Disk One"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Mount* found = mountHolding(mounts, row.path, row.device);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->mountPoint, row.mountPoint);
  }
  EXPECT_EQ(mountHolding(mounts, "/media/u/clone/a.png")->type, "tmpfs");
  EXPECT_EQ(mountHolding({}, "/a.png"), nullptr);
}

// Which mounts show one file system: its id goes with its UUID, whether statfs derives its id from
// it or gives the device number and the block device has one; without either, with the place.
TEST(MountsTest, AFileSystemIsKnownByItsUUIDWhereverItIsMounted) {
  constexpr std::int64_t kExt4 = 0xEF53, kXFS = 0x58465342, kNFS = 0x6969, kVFAT = 0x4d44;
  const Mount sdb1{makedev(8, 17), "/", "/media/u/DISK", "", "/dev/sdb1"};
  const Mount sdc1{makedev(8, 33), "/", "/media/u/DISK1", "", "/dev/sdc1"};
  const Mount sdc1There{makedev(8, 33), "/", "/media/u/DISK", "", "/dev/sdc1"};
  const Mount sdb1Elsewhere{makedev(8, 17), "/", "/media/u/DISK1", "", "/dev/sdb1"};
  const Mount share{0, "/", "/mnt/share", "", "server:/pictures"},
      other{0, "/", "/mnt/share", "", "server:/b"};
  const std::uint64_t onSdb1 = (8 << 8) | 17, onSdc1 = (8 << 8) | 33;  // XFS's id: its device number
  using UUID = std::optional<std::string>;
  const struct Side {
    std::uint64_t fsid;
    std::int64_t type;
    Mount mount;
    UUID uuid;
  } ext4{0xABCD, kExt4, sdb1, {}}, xfs{onSdb1, kXFS, sdb1, "c3d7"}, xfsBare{onSdb1, kXFS, sdb1, {}};
  const struct Row {
    Side first, second;
    bool same;
  } rows[] = {
      {ext4, {0xABCD, kExt4, sdc1, {}}, true},
      {ext4, {0xABCE, kExt4, sdb1, {}}, false},
      {xfs, {onSdc1, kXFS, sdc1, "c3d7"}, true},
      {xfs, {onSdc1, kXFS, sdc1There, "9f21"}, false},
      {xfsBare, {onSdb1, kXFS, sdb1Elsewhere, {}}, false},  // without its UUID, unknown elsewhere
      {xfsBare, xfsBare, true},
      {{0, kNFS, share, {}}, {0, kNFS, other, {}}, false},
      // FAT disks made without a volume id share the UUID of zeros: it tells none from another.
      {{onSdb1, kVFAT, sdb1, "0000-0000"}, {onSdc1, kVFAT, sdc1, "0000-0000"}, false},
  };
  const auto describe = [](const Side& side) {
    return describeFileSystem(side.fsid, side.type, side.mount, side.uuid);
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe(row.first).id == describe(row.second).id, row.same) << &row - rows;
  }
  EXPECT_TRUE(describeFileSystem(onSdb1, kVFAT, sdb1, "1234-ABCD").numbersFilesAtMount);
  EXPECT_FALSE(describe(ext4).numbersFilesAtMount);
}

TEST(MountsTest, ThisProcessesMountsHoldItsFiles) {
  testing::TemporaryFolder folder;
  const std::string file = folder.writeFile("a.png", "1");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  const auto mount = currentMountHolding(file, info.st_dev);
  ASSERT_TRUE(mount);
  EXPECT_TRUE(file.starts_with(mount->mountPoint));
}

}  // namespace
}  // namespace lorvex::platform
