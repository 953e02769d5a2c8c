/*
 * Finds the UUID of the file system on a block device from its device number. blockDeviceUUID
 * first looks for a /dev/disk/by-uuid link that resolves to that device, and probes the device
 * with libblkid only when no link matches. The probe needs a device path: libblkid's name for the
 * number, else the mount table's source when it is that same device. A device number of 0 yields
 * nothing without either lookup.
 */
#include "platform/block_device_uuid.h"

#include <blkid.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

namespace lorvex::platform {
namespace {

bool isBlockDevice(const std::string& path, std::uint64_t device) {
  struct stat info {};
  // stat follows the link, and the entry matches only when its target is a block device whose
  // st_rdev equals the number.
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device;
}

std::optional<std::string> fromUdevLinks(std::uint64_t device) {
  constexpr const char* kFolder = "/dev/disk/by-uuid";
  std::unique_ptr<DIR, int (*)(DIR*)> links(::opendir(kFolder), ::closedir);
  if (!links) return std::nullopt;
  while (const dirent* entry = ::readdir(links.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The link's own name is the UUID text.
    if (isBlockDevice(std::string(kFolder) + "/" + name, device)) return name;
  }
  return std::nullopt;
}

std::optional<std::string> fromProbe(std::uint64_t device, std::string_view source) {
  std::string name;
  if (const std::unique_ptr<char, decltype(&std::free)> found(::blkid_devno_to_devname(device), std::free);
      found) {
    name = found.get();
  } else if (isBlockDevice(std::string(source), device)) {
    name = source;
  } else {
    return std::nullopt;
  }
  const std::unique_ptr<std::remove_pointer_t<blkid_probe>, decltype(&::blkid_free_probe)> probe(
      ::blkid_new_probe_from_filename(name.c_str()), ::blkid_free_probe);
  if (!probe) return std::nullopt;  // not allowed to read the device
  ::blkid_probe_enable_superblocks(probe.get(), 1);
  ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
  // Any nonzero result, an error or no single file system found, gives nothing.
  if (::blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
  const char* value = nullptr;
  std::size_t length = 0;
  if (::blkid_probe_lookup_value(probe.get(), "UUID", &value, &length) != 0 || value == nullptr)
    return std::nullopt;
  std::string uuid(value);
  // An empty value counts as no UUID, so callers never receive an empty string.
  if (uuid.empty()) return std::nullopt;
  return uuid;
}

}  // namespace

std::optional<std::string> blockDeviceUUID(std::uint64_t device, std::string_view source) {
  if (device == 0) return std::nullopt;
  if (auto uuid = fromUdevLinks(device)) return uuid;
  return fromProbe(device, source);
}

}  // namespace lorvex::platform
