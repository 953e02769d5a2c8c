// A folder for one test in which shell lines make disks and mounts: `disk NAME [xfs]` makes the
// file system image NAME.img holding pics/a.png (its bytes: NAME), `on NAME PLACE` mounts it
// through a loop device, and `mount --bind`, `mount --move`, `umount`, `mv` do the rest. Whatever is
// mounted below the folder is unmounted when the object goes. Needs root and loop devices:
// `available` says whether this machine gives them, and a test skips without.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/mounts.h"
#include "support/temporary_folder.h"

namespace lorvex::testing {

class ScratchMounts {
 public:
  ~ScratchMounts() { unmountBelow(folder_ / ""); }

  // Unmounts whatever is mounted below `folder` (ending in "/"): deepest first (a longer path sorts
  // after its parent), and again for mounts stacked at one place.
  void unmountBelow(const std::string& folder) const {
    run("for i in 1 2 3; do awk '$5 ~ \"^" + folder +
        "\" { print $5 }' /proc/self/mountinfo | sort -r | xargs -r umount -l; done");
  }

  static bool available() {
    static const bool given = ::geteuid() == 0 && ScratchMounts().run("disk probe && on probe p");
    return given;
  }

  // Runs `line` with sh in the folder; whether it exits 0. The mount table is read afresh after
  // (a file's identity looks at it again only every 50 ms).
  bool run(const std::string& line) const {
    const std::string script =
        "cd '" + folder_.path().string() +
        "' && disk() { if [ \"$2\" = xfs ]; then truncate -s 300M $1.img && mkfs.xfs -q $1.img; else "
        "truncate -s 8M $1.img && mkfs.ext4 -q -F $1.img; fi && on $1 .m && mkdir .m/pics && echo $1 > "
        ".m/pics/a.png && umount .m; } && on() { mkdir -p $2 && mount -o loop $1.img $2; } && mkdir -p m1 m2 "
        "&& { " +
        line + "; } > /dev/null 2>&1";
    const bool worked = std::system(script.c_str()) == 0;
    platform::lastingFileSystemIDAt("/");
    return worked;
  }

  std::string operator/(const std::string& relative) const { return folder_ / relative; }

 private:
  TemporaryFolder folder_;
};

}  // namespace lorvex::testing
