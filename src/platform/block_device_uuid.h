// The UUID of the file system on a block device, for file systems whose statfs id is only the
// device number (XFS, FAT, f2fs): udev's /dev/disk/by-uuid links where udev runs, else libblkid's
// probe of the device (which needs permission to read it: root, or the disk's group).
//
// Thread safety: reads the file system only; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvex::platform {

// The UUID text of the file system on the block device `device` (st_rdev), as udev names it
// ("1234-ABCD" for FAT, "c3d7…-…" for XFS). `source` is the device's path as the mount table gives
// it, tried when the device number names no device under /dev. Nothing when no UUID can be read.
std::optional<std::string> blockDeviceUUID(std::uint64_t device, std::string_view source);

}  // namespace lorvex::platform
