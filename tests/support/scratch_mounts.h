// Disks and mounts made for one test: file system images mounted through loop devices, bind mounts
// and moved mounts, all under a folder of the test's own and all undone when the object goes away
// (declare it after that folder, so it goes first). They need root and loop devices: `available`
// says whether this machine gives them, and a test skips without.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace lorvex::testing {

class ScratchMounts {
 public:
  ScratchMounts() = default;
  ~ScratchMounts() {
    for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at) run("umount -l '" + *at + "'");
    settled();
  }
  ScratchMounts(const ScratchMounts&) = delete;
  ScratchMounts& operator=(const ScratchMounts&) = delete;

  // Whether a disk image can be made and mounted here (root, mkfs.ext4, loop devices).
  static bool available(const std::string& scratch) {
    if (::geteuid() != 0) return false;
    const std::string image = scratch + "/probe.img", at = scratch + "/probe";
    const bool mounted = run("truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" + image +
                             "' && mkdir -p '" + at + "' && mount -o loop '" + image + "' '" + at + "'");
    run("umount '" + at + "'; rm -rf '" + image + "' '" + at + "'");
    return mounted;
  }

  // Makes a file system image of `type` ("ext4", or "xfs" where xfsprogs is installed); false when
  // that fails.
  static bool makeDisk(const std::string& image, const std::string& type = "ext4") {
    const std::string size = type == "xfs" ? "300M" : "8M";  // the smallest XFS; the file stays sparse
    return run("truncate -s " + size + " '" + image + "' && mkfs." + type + " -q " +
               (type == "ext4" ? "-F " : "") + "'" + image + "'");
  }

  // Each returns whether it worked; the mount table is read again afterwards.
  bool mountImage(const std::string& image, const std::string& at) {
    return note(run("mkdir -p '" + at + "' && mount -o loop '" + image + "' '" + at + "'"), at);
  }
  bool bind(const std::string& folder, const std::string& at) {
    return note(run("mkdir -p '" + at + "' && mount --bind '" + folder + "' '" + at + "'"), at);
  }
  bool move(const std::string& from, const std::string& to) {
    if (!run("mkdir -p '" + to + "' && mount --move '" + from + "' '" + to + "'")) return false;
    std::erase(mounted_, from);
    return note(true, to);
  }
  bool unmount(const std::string& at) {
    if (!run("umount '" + at + "'")) return false;
    if (const auto last = std::find(mounted_.rbegin(), mounted_.rend(), at); last != mounted_.rend())
      mounted_.erase(std::next(last).base());
    settled();
    return true;
  }

  static bool run(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
  }

 private:
  bool note(bool worked, const std::string& at) {
    if (worked) mounted_.push_back(at);
    settled();
    return worked;
  }
  // The platform looks at the mount table again only every 50 ms for a file's identity; asking for
  // a path's file system reads it afresh, so what follows sees the change at once.
  static void settled() { platform::lastingFileSystemIDAt("/"); }

  std::vector<std::string> mounted_;
};

}  // namespace lorvex::testing
