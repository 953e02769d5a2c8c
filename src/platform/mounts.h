// The file systems mounted in this process's view, as the kernel lists them in
// /proc/self/mountinfo, which of them holds a path, and each one's lasting id: the number that
// names a file system wherever and however often it is mounted, so that a disk mounted at another
// path is known as the same disk, and another disk mounted at its place as another one.
//
// Thread safety: the parsing functions are pure; the current… functions and lastingFileSystemIDAt
// may be called from any thread (one lock guards the live table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex::platform {

struct Mount {
  std::uint64_t device = 0;  // the device number (st_dev) its files report
  std::string root;  // the folder of the file system mounted there: "/" unless a bind mount of a subfolder
  std::string mountPoint;     // where it is mounted, absolute
  std::string type;           // "ext4", "tmpfs", "fuse.sshfs", …
  std::string source;         // "/dev/sdb1", "server:/export", …
  std::uint64_t mountID = 0;  // the kernel's number for this mount, not given to another while it stands

  friend bool operator==(const Mount&, const Mount&) = default;
};

// What a mount's file system is, beyond the table.
struct MountedFileSystem {
  // Its lasting id (lastingFileSystemIDAt).
  std::uint64_t id = 0;
  // The id is the file system's own (its UUID), the same at any mount point; otherwise it names
  // the mount point too and the file system is known again only where it was mounted.
  bool independentOfMount = false;
  // Its inode numbers are made up at mount time (FAT, exFAT; FUSE may): they name no file or folder
  // from one mount to the next.
  bool numbersFilesAtMount = false;

  friend bool operator==(const MountedFileSystem&, const MountedFileSystem&) = default;
};

// The mounts of a mountinfo text, in its order (a later mount hides an earlier one at the same
// place). A line it cannot read is left out.
std::vector<Mount> parseMountInfo(std::string_view text);

// Of `mounts`, the one that holds `path` (absolute and standardized): the last of those whose mount
// point is the longest that is `path` itself or one of its parent folders. With `device`, mounts of
// that device come first (a folder under a mount point that holds nothing mounted lies on the parent
// file system); any mount when none of that device holds the path. Nothing when none does.
const Mount* mountHolding(const std::vector<Mount>& mounts, std::string_view path,
                          std::optional<std::uint64_t> device = std::nullopt);

// The file system of `mount` from what statfs reports on its mount point (f_fsid as one number,
// its low half first, and f_type) and the UUID of its block device when one was found. The id is
// the file system's own where f_fsid is derived from its UUID (ext4, btrfs per subvolume, tmpfs
// per mount); where f_fsid is only the device number (XFS, FAT, f2fs) or nothing, the block
// device's UUID stands in (not one of only zeros, which every FAT disk made without a volume id
// shares); with neither, the id names the mount point and the source as well.
MountedFileSystem describeFileSystem(std::uint64_t fsid, std::int64_t type, const Mount& mount,
                                     const std::optional<std::string>& blockDeviceUUID);

// The lasting id of the file system whose mount holds `path` now, by this process's mount table
// alone: `path` need not exist (the place of a file whose disk is not mounted is held by the file
// system mounted above it, as the empty mount point is). A number a database can store: equal for
// the same file system wherever it is mounted (where the file system has a UUID: see
// describeFileSystem; a clone of a disk that keeps its UUID has the disk's id), and the number
// lastingFileSystemID (file_attributes.h) gives for a file read at `path`. A btrfs subvolume that
// is not mounted itself counts as part of the mount it lies in. Nothing when the mount table
// cannot be read or the mount's file system cannot be examined. The table is asked afresh.
std::optional<std::uint64_t> lastingFileSystemIDAt(std::string_view path);

// mountHolding over this process's mounts now. The table is read again whenever the kernel says it
// changed (a mount or an unmount since the last read).
std::optional<Mount> currentMountHolding(std::string_view path,
                                         std::optional<std::uint64_t> device = std::nullopt);

// The mount holding the file at `path` (read on `device`) and its file system, as
// currentMountHolding finds it; the table is asked afresh. Nothing when no mount holds it or its
// file system cannot be examined.
struct MountAndFileSystem {
  Mount mount;
  MountedFileSystem fileSystem;
};
std::optional<MountAndFileSystem> currentFileSystemHolding(std::string_view path,
                                                           std::optional<std::uint64_t> device);

// The file system of a file at `path` read on `device`, without a copy of the table's texts: a
// scan asks it for every file it reads, so the kernel is asked whether the table changed at most
// every 50 ms (and at once for a device the table does not list).
std::optional<MountedFileSystem> currentFileSystemOf(std::string_view path, std::uint64_t device);

// As currentFileSystemOf, but for the file itself: a file on a btrfs subvolume that is not mounted
// by itself (a snapshot or a subvolume inside the mounted one; its device is listed nowhere) has
// its subvolume's id, which statfs derives from the file system's UUID and the subvolume, where
// the mount's is its mounted subvolume's. A snapshot's copy of a file keeps the file's inode
// number and birth time: only this id tells the two files apart. Each such device is examined
// once per read of the table.
std::optional<MountedFileSystem> currentFileSystemOfFile(std::string_view path, std::uint64_t device);

// The mounts now whose file system has the lasting id `id` and is of `type` (only mounts of that
// type are examined: a network share that does not answer is never asked about a local disk), in
// the table's order. Only a file system whose id is independent of its mount is found this way.
std::vector<Mount> currentMountsOfFileSystem(std::uint64_t id, std::string_view type);

// splitmix64's finaliser: spreads a number's bits over all 64, for keys only compared for equality.
inline std::uint64_t splitMix64(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

}  // namespace lorvex::platform
