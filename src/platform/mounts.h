// The file systems mounted in this process's view, as the kernel lists them in
// /proc/self/mountinfo, and which of them holds a path. A file's identity names the mount it was
// read on (a clone of a disk mounted beside it gives its files the same inode numbers and birth
// times), and a registered folder whose disk is not mounted now is told from an empty folder by it.
//
// Thread safety: the parsing functions are pure; currentMountHolding may be called from any thread.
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
  std::string mountPoint;  // where it is mounted, absolute
  std::string type;        // "ext4", "tmpfs", "fuse.sshfs", …
  std::string source;      // "/dev/sdb1", "server:/export", …

  friend bool operator==(const Mount&, const Mount&) = default;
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

// mountHolding over this process's mounts now. The table is read again whenever the kernel says it
// changed (a mount or an unmount since the last read).
std::optional<Mount> currentMountHolding(std::string_view path,
                                         std::optional<std::uint64_t> device = std::nullopt);

// The mountPointKey of currentMountHolding's mount point ("/" when none holds the path), without a
// copy of the table's texts: a scan asks it for every file it reads.
std::uint64_t currentMountPointKey(std::string_view path, std::optional<std::uint64_t> device);
// A number for a mount point, the same from one run to the next.
std::uint64_t mountPointKey(std::string_view mountPoint);

// splitmix64's finaliser: spreads a number's bits over all 64, for keys only compared for equality.
inline std::uint64_t splitMix64(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

}  // namespace lorvex::platform
