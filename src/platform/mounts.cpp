#include "platform/mounts.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/block_device_uuid.h"

namespace lorvex::platform {
namespace {

// mountinfo writes a space, tab, newline and backslash in a path as "\040", "\011", "\012", "\134".
std::string unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size()) {
      const std::string_view digits = field.substr(at + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        text.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        at += 3;
        continue;
      }
    }
    text.push_back(field[at]);
  }
  return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue": the
// optional fields before "-" vary in number.
std::optional<Mount> mountOf(std::string_view line) {
  const std::vector<std::string_view> fields = fieldsOf(line);
  if (fields.size() < 7) return std::nullopt;
  const std::string_view numbers = fields[2];
  const auto colon = numbers.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto mountID = number(fields[0]);
  const auto major = number(numbers.substr(0, colon));
  const auto minor = number(numbers.substr(colon + 1));
  if (!mountID || !major || !minor) return std::nullopt;
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 1 >= fields.size()) return std::nullopt;
  Mount mount;
  mount.device = makedev(static_cast<unsigned>(*major), static_cast<unsigned>(*minor));
  mount.root = unescaped(fields[3]);
  mount.mountPoint = unescaped(fields[4]);
  if (mount.mountPoint.empty() || mount.mountPoint.front() != '/') return std::nullopt;
  mount.type = unescaped(fields[separator + 1]);
  if (separator + 2 < fields.size()) mount.source = unescaped(fields[separator + 2]);
  mount.mountID = *mountID;
  return mount;
}

bool holds(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return !path.empty() && path.front() == '/';
  return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Whether a block device's UUID tells its disk from others: not empty, and not all zeros (a FAT
// disk formatted without a volume id reports "0000-0000", as every other such disk does).
bool namesOneDisk(std::string_view uuid) {
  return uuid.find_first_not_of("0-") != std::string_view::npos;
}

// A number for a text, the same from one run to the next.
std::uint64_t textKey(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a, then spread
  for (const char byte : text) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ull;
  return splitMix64(hash);
}

// File systems whose inode numbers are made up at mount time (or, for FUSE, may be).
bool numbersFilesAtMount(std::int64_t type) {
  constexpr std::int64_t kExFAT = 0x2011BAB0;
  switch (type) {
    case MSDOS_SUPER_MAGIC:
    case kExFAT:
    case FUSE_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Whether a file system's f_fsid is its device number, as XFS, FAT and f2fs report it (in the
// kernel's encoding, its older one, or glibc's): it then changes with the device the disk is
// attached as, and says nothing of the disk.
bool isDeviceNumber(std::uint64_t fsid, std::uint64_t device) {
  const std::uint64_t major = ::major(device), minor = ::minor(device);
  const std::uint64_t encoded = (minor & 0xff) | (major << 8) | ((minor & ~std::uint64_t{0xff}) << 12);
  return fsid == encoded || fsid == ((major << 20) | minor) || fsid == device;
}

// The file system mounted by `mount`, from statfs on `path` (its mount point, or a file on it).
// Nothing when that fails.
std::optional<MountedFileSystem> examineFileSystem(const Mount& mount, const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  std::uint32_t halves[2] = {};
  std::memcpy(halves, &info.f_fsid, std::min(sizeof halves, sizeof info.f_fsid));
  const std::uint64_t fsid = halves[0] | (std::uint64_t{halves[1]} << 32);
  const auto type = static_cast<std::int64_t>(info.f_type);
  // Only a block device (major number other than 0: not a file system without one) has a UUID.
  std::optional<std::string> uuid;
  if ((fsid == 0 || isDeviceNumber(fsid, mount.device)) && ::major(mount.device) != 0)
    uuid = blockDeviceUUID(mount.device, mount.source);
  return describeFileSystem(fsid, type, mount, uuid);
}

// The live table: read once, then again after the kernel marks the open mountinfo file as changed
// (it reports a priority event on it after every mount and unmount). Each mount's file system is
// examined when first asked about, once per read of the table: a disk taken off and another put
// on at the same place under the same device number (a loop device reused) is another file system.
struct LiveMounts {
  std::mutex mutex;
  int descriptor = -1;
  bool read = false;
  std::vector<Mount> mounts;
  // Per mount, once examined: its file system, or nothing when it could not be examined.
  std::vector<std::optional<std::optional<MountedFileSystem>>> fileSystems;
  std::unordered_set<std::uint64_t> unlisted;
  // Per device that no mount lists (a btrfs subvolume's), its file system as a file on it showed.
  std::unordered_map<std::uint64_t, MountedFileSystem> unlistedFileSystems;

  std::chrono::steady_clock::time_point lastAsked;

  // Whether the table changed since it was read. With `throttled`, the kernel is asked at most
  // every 50 ms: a scan asks for every file it reads (a poll costs a microsecond), and a mount or an
  // unmount under a scan shows itself by a device the table does not list (refresh(true)).
  bool changed(bool throttled) {
    if (descriptor < 0) return false;  // no table to watch: what was read (nothing) stays
    const auto now = std::chrono::steady_clock::now();
    if (throttled && now - lastAsked < std::chrono::milliseconds(50)) return false;
    lastAsked = now;
    pollfd watch{descriptor, POLLPRI, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0;
  }

  void refresh(bool force = false, bool throttled = true) {
    if (read && !force && !changed(throttled)) return;
    if (descriptor < 0) descriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    std::string text;
    if (descriptor >= 0) {
      ::lseek(descriptor, 0, SEEK_SET);
      char buffer[16384];
      ssize_t count = 0;
      while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    }
    mounts = parseMountInfo(text);
    fileSystems.assign(mounts.size(), std::nullopt);
    unlisted.clear();
    unlistedFileSystems.clear();
    read = true;
  }

  const std::optional<MountedFileSystem>& fileSystemOf(const Mount* mount) {
    auto& known = fileSystems[static_cast<std::size_t>(mount - mounts.data())];
    if (!known) known = examineFileSystem(*mount, mount->mountPoint);
    return *known;
  }
};

LiveMounts& liveMounts() {
  static LiveMounts* live = new LiveMounts;  // never destroyed: callable while other statics end
  return *live;
}

}  // namespace

std::vector<Mount> parseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (auto mount = mountOf(text.substr(0, end))) mounts.push_back(std::move(*mount));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return mounts;
}

const Mount* mountHolding(const std::vector<Mount>& mounts, std::string_view path,
                          std::optional<std::uint64_t> device) {
  const auto best = [&](bool ofDevice) {
    const Mount* found = nullptr;
    for (const Mount& mount : mounts) {
      if (ofDevice && mount.device != *device) continue;
      if (!holds(mount.mountPoint, path)) continue;
      if (found == nullptr || mount.mountPoint.size() >= found->mountPoint.size()) found = &mount;
    }
    return found;
  };
  if (device) {
    if (const Mount* found = best(true)) return found;
  }
  return best(false);
}

MountedFileSystem describeFileSystem(std::uint64_t fsid, std::int64_t type, const Mount& mount,
                                     const std::optional<std::string>& blockDeviceUUID) {
  MountedFileSystem fileSystem;
  fileSystem.numbersFilesAtMount = numbersFilesAtMount(type);
  const std::uint64_t typeKey = splitMix64(static_cast<std::uint64_t>(type));
  if (fsid != 0 && !isDeviceNumber(fsid, mount.device)) {
    fileSystem.id = splitMix64(fsid ^ typeKey);
    fileSystem.independentOfMount = true;
  } else if (blockDeviceUUID && namesOneDisk(*blockDeviceUUID)) {
    fileSystem.id = splitMix64(textKey(*blockDeviceUUID) ^ typeKey);
    fileSystem.independentOfMount = true;
  } else {
    // Known again only where it was: at the same place, from the same source, with the same fsid.
    fileSystem.id = splitMix64(splitMix64(fsid ^ typeKey) ^ textKey(mount.mountPoint) ^
                               splitMix64(textKey(mount.source)));
  }
  return fileSystem;
}

namespace {

// The mount of `path` in the live table, the caller holding its lock.
const Mount* liveMountHolding(LiveMounts& live, std::string_view path, std::optional<std::uint64_t> device) {
  const auto ofDevice = [&]() -> const Mount* {
    if (!device) return nullptr;
    const Mount* found = mountHolding(live.mounts, path, device);
    return found != nullptr && found->device == *device ? found : nullptr;
  };
  const Mount* found = ofDevice();
  // The table may be older than the mount the file is on (it is looked at again every 50 ms only):
  // read again when no mount of the file's device holds it, once per device and read (a btrfs
  // subvolume's device is listed nowhere).
  if (device && found == nullptr && !live.unlisted.contains(*device)) {
    live.refresh(true);
    live.unlisted.insert(*device);
    found = ofDevice();
  }
  return found != nullptr ? found : mountHolding(live.mounts, path);
}

}  // namespace

std::optional<std::uint64_t> lastingFileSystemIDAt(std::string_view path) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh(false, false);
  const Mount* found = mountHolding(live.mounts, path);
  if (found == nullptr) return std::nullopt;
  const std::optional<MountedFileSystem>& fileSystem = live.fileSystemOf(found);
  if (!fileSystem) return std::nullopt;
  return fileSystem->id;
}

std::optional<Mount> currentMountHolding(std::string_view path, std::optional<std::uint64_t> device) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh();
  const Mount* found = liveMountHolding(live, path, device);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<MountAndFileSystem> currentFileSystemHolding(std::string_view path,
                                                           std::optional<std::uint64_t> device) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh(false, false);
  const Mount* found = liveMountHolding(live, path, device);
  if (found == nullptr) return std::nullopt;
  const std::optional<MountedFileSystem>& fileSystem = live.fileSystemOf(found);
  if (!fileSystem) return std::nullopt;
  return MountAndFileSystem{*found, *fileSystem};
}

std::optional<MountedFileSystem> currentFileSystemOf(std::string_view path, std::uint64_t device) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh();
  const Mount* found = liveMountHolding(live, path, device);
  if (found == nullptr) return std::nullopt;
  return live.fileSystemOf(found);
}

std::optional<MountedFileSystem> currentFileSystemOfFile(std::string_view path, std::uint64_t device) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh();
  const Mount* found = liveMountHolding(live, path, device);
  if (found == nullptr) return std::nullopt;
  if (found->device == device) return live.fileSystemOf(found);
  if (const auto known = live.unlistedFileSystems.find(device); known != live.unlistedFileSystems.end())
    return known->second;
  // Not kept when the file cannot be examined (gone meanwhile): the next file on it is asked.
  const std::optional<MountedFileSystem> examined = examineFileSystem(*found, std::string(path));
  if (examined) live.unlistedFileSystems.emplace(device, *examined);
  return examined;
}

std::vector<Mount> currentMountsOfFileSystem(std::uint64_t id, std::string_view type) {
  LiveMounts& live = liveMounts();
  std::lock_guard lock(live.mutex);
  live.refresh(false, false);
  std::vector<Mount> found;
  for (const Mount& mount : live.mounts) {
    if (mount.type != type) continue;
    const std::optional<MountedFileSystem>& fileSystem = live.fileSystemOf(&mount);
    if (fileSystem && fileSystem->independentOfMount && fileSystem->id == id) found.push_back(mount);
  }
  return found;
}

}  // namespace lorvex::platform
