#include "platform/file_attributes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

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

}  // namespace

// An identity is only ever compared for equality: the numbers are mixed into one. The file
// system's part is its lasting id, not where it is mounted: a disk mounted at another path keeps
// its files' identities. A clone of the disk (an image copied block for block, an LVM snapshot)
// keeps its UUID, inode numbers and birth times, so its files have the original's identities: two
// files at once under one identity are told apart by what else is known of them.
namespace {

std::optional<std::uint64_t> identityOn(const FileAttributes& attributes,
                                        const std::optional<MountedFileSystem>& fileSystem) {
  if (!attributes.birthNanoseconds || !fileSystem || fileSystem->numbersFilesAtMount) return std::nullopt;
  return splitMix64(
      splitMix64(splitMix64(attributes.inode) ^ static_cast<std::uint64_t>(*attributes.birthNanoseconds)) ^
      fileSystem->id);
}

}  // namespace

std::optional<std::uint64_t> lastingIdentity(const std::string& path, const FileAttributes& attributes) {
  if (!attributes.birthNanoseconds) return std::nullopt;
  return identityOn(attributes, currentFileSystemOfFile(path, attributes.device));
}

std::optional<std::uint64_t> mountWideIdentity(const std::string& path, const FileAttributes& attributes) {
  if (!attributes.birthNanoseconds) return std::nullopt;
  return identityOn(attributes, currentFileSystemOf(path, attributes.device));
}

std::optional<std::uint64_t> lastingFileSystemID(const std::string& path, const FileAttributes& attributes) {
  const std::optional<MountedFileSystem> fileSystem = currentFileSystemOfFile(path, attributes.device);
  if (!fileSystem) return std::nullopt;
  return fileSystem->id;
}

std::optional<std::uint64_t> lastingFileSystemIDHolding(std::string_view path) {
  std::string folder(path);
  while (folder.size() > 1) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    folder.resize(slash == 0 ? 1 : slash);
    const std::optional<FileAttributes> attributes = readFileAttributes(folder);
    if (attributes && attributes->kind == FileKind::directory)
      return lastingFileSystemID(folder, *attributes);
  }
  return std::nullopt;
}

// That version's formula, kept to recognise its identities: the halves of f_fsid the other way
// round, f_type mixed in unspread, and the mount point named by FNV-1a.
std::optional<std::uint64_t> earlierVersionIdentity(const std::string& path,
                                                    const FileAttributes& attributes) {
  if (!attributes.birthNanoseconds) return std::nullopt;
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  constexpr long kExFAT = 0x2011BAB0;
  const long type = static_cast<long>(info.f_type);
  if (type == MSDOS_SUPER_MAGIC || type == kExFAT || type == FUSE_SUPER_MAGIC) return std::nullopt;
  std::uint32_t halves[2] = {};
  std::memcpy(halves, &info.f_fsid, std::min(sizeof halves, sizeof info.f_fsid));
  const std::uint64_t fileSystemID = splitMix64(((static_cast<std::uint64_t>(halves[0]) << 32) | halves[1]) ^
                                                static_cast<std::uint64_t>(type));
  const std::optional<Mount> mount = currentMountHolding(path, attributes.device);
  const std::string_view mountPoint = mount ? std::string_view(mount->mountPoint) : std::string_view("/");
  std::uint64_t mountPointKey = 0xCBF29CE484222325ull;
  for (const char byte : mountPoint)
    mountPointKey = (mountPointKey ^ static_cast<unsigned char>(byte)) * 0x100000001B3ull;
  return splitMix64(
      splitMix64(splitMix64(attributes.inode) ^ static_cast<std::uint64_t>(*attributes.birthNanoseconds)) ^
      fileSystemID ^ splitMix64(mountPointKey));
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
