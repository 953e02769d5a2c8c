#include "platform/file_attributes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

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
bool numbersFilesAtMount(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return true;
  constexpr long kExFAT = 0x2011BAB0;
  switch (static_cast<long>(info.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case kExFAT:
    case FUSE_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::uint64_t> lastingIdentity(const std::string& path, const FileAttributes& attributes) {
  if (!attributes.birthNanoseconds) return std::nullopt;
  // One statfs per device, not per file: a scan reads the attributes of every file.
  static std::mutex mutex;
  static std::unordered_map<std::uint64_t, bool> lasting;
  bool keeps = false;
  {
    std::lock_guard lock(mutex);
    const auto known = lasting.find(attributes.device);
    if (known != lasting.end()) keeps = known->second;
    if (known == lasting.end())
      keeps = lasting.emplace(attributes.device, !numbersFilesAtMount(path)).first->second;
  }
  if (!keeps) return std::nullopt;
  // Both numbers in one, mixed (splitmix64): an identity is only ever compared for equality.
  const auto mix = [](std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  };
  return mix(mix(attributes.inode) ^ static_cast<std::uint64_t>(*attributes.birthNanoseconds));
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
