#include "platform/file_attributes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/mounts.h"
#include "platform/regular_file.h"

namespace lorvex::platform {
namespace {

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regularFile;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symbolicLink;
  return FileKind::other;
}

// File systems whose inode numbers are made up at mount time (or, for FUSE, may be).
bool numbersFilesAtMount(long type) {
  constexpr long kExFAT = 0x2011BAB0;
  switch (type) {
    case MSDOS_SUPER_MAGIC:
    case kExFAT:
    case FUSE_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// What a file's identity takes from the file system it lies on: whether it keeps lasting
// identities at all, and its id (statfs's f_fsid: from the UUID on ext4, btrfs and XFS).
struct FileSystemKey {
  bool keepsIdentities = false;
  std::uint64_t fileSystemID = 0;
};

// One statfs per mount, not per file: a scan reads the attributes of every file.
FileSystemKey fileSystemKey(const std::string& path, std::uint64_t device, std::uint64_t mountPoint) {
  static std::mutex mutex;
  static std::unordered_map<std::uint64_t, FileSystemKey> known;
  const std::uint64_t place = splitMix64(device) ^ mountPoint;
  std::lock_guard lock(mutex);
  if (const auto found = known.find(place); found != known.end()) return found->second;
  FileSystemKey key;
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return key;  // not kept: asked again next time
  if (!numbersFilesAtMount(static_cast<long>(info.f_type))) {
    std::uint32_t halves[2] = {};
    std::memcpy(halves, &info.f_fsid, std::min(sizeof halves, sizeof info.f_fsid));
    key.keepsIdentities = true;
    key.fileSystemID = splitMix64(((static_cast<std::uint64_t>(halves[0]) << 32) | halves[1]) ^
                                  static_cast<std::uint64_t>(info.f_type));
  }
  return known.emplace(place, key).first->second;
}

// The identity of a file of `inode` and `birthNanoseconds` on the file system of `fileSystemID`
// mounted at the mount point of `mountPoint` (platform::mountPointKey).
std::uint64_t fileIdentity(std::uint64_t inode, std::int64_t birthNanoseconds, std::uint64_t fileSystemID,
                           std::uint64_t mountPoint) {
  // An identity is only ever compared for equality: the numbers are mixed into one.
  return splitMix64(splitMix64(splitMix64(inode) ^ static_cast<std::uint64_t>(birthNanoseconds)) ^
                    fileSystemID ^ mountPoint);
}

}  // namespace

// The identity names the file system and where it is mounted besides the file: a clone of a disk
// (an image copied block for block, an LVM snapshot) has the disk's UUID, inode numbers and birth
// times, but is mounted elsewhere beside it. The device number would tell them apart as well, but
// not from one boot to the next.
std::optional<std::uint64_t> lastingIdentity(const std::string& path, const FileAttributes& attributes) {
  if (!attributes.birthNanoseconds) return std::nullopt;
  const std::uint64_t mountPoint = currentMountPointKey(path, attributes.device);
  const FileSystemKey fileSystem = fileSystemKey(path, attributes.device, mountPoint);
  if (!fileSystem.keepsIdentities) return std::nullopt;
  return fileIdentity(attributes.inode, *attributes.birthNanoseconds, fileSystem.fileSystemID, mountPoint);
}

double modificationTimeSeconds(const struct timespec& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

std::optional<FileAttributes> readFileAttributes(const std::string& path, LinkHandling links,
                                                 int* errorNumber) {
  struct statx info {};
  const int flags = links == LinkHandling::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    if (errorNumber != nullptr) *errorNumber = errno;
    return std::nullopt;
  }
  FileAttributes attributes;
  attributes.kind = kindOf(info.stx_mode);
  attributes.size = static_cast<std::int64_t>(info.stx_size);
  attributes.modificationTime = modificationTimeSeconds(
      {static_cast<time_t>(info.stx_mtime.tv_sec), static_cast<long>(info.stx_mtime.tv_nsec)});
  attributes.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  attributes.inode = info.stx_ino;
  attributes.changeNanoseconds = static_cast<std::int64_t>(info.stx_ctime.tv_sec) * 1'000'000'000 +
                                 static_cast<std::int64_t>(info.stx_ctime.tv_nsec);
  if ((info.stx_mask & STATX_BTIME) != 0) {
    attributes.birthNanoseconds = static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 +
                                  static_cast<std::int64_t>(info.stx_btime.tv_nsec);
  }
  return attributes;
}

FileAttributes fileAttributes(const std::string& path, LinkHandling links) {
  int error = 0;
  auto attributes = readFileAttributes(path, links, &error);
  if (!attributes) throwFileError("Unable to read file attributes", error);
  return *attributes;
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool touchModificationTime(const std::string& path) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace lorvex::platform
