// A folder for one test in which shell lines make disks and mounts: `disk NAME [xfs|exfat|fat]`
// makes the file system image NAME.img (ext4 unless named; FAT and exFAT labelled DISK) holding
// pics/a.png (its bytes: NAME), `on NAME PLACE` mounts it (through a loop device; exFAT through a
// loop device and FUSE, FAT through FUSE, whose disks have no lasting id), and `mount --bind`,
// `mount --move`, `umount`, `mv` do the rest. Whatever is mounted below the folder is unmounted when
// the object goes. Needs root and loop devices: `available` says whether this machine gives them,
// and a test skips without; `fuseAvailable` says whether FAT and exFAT disks can be made too.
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
  static bool fuseAvailable() {
    static const bool given =
        available() &&
        ScratchMounts().run("disk e exfat && on e p && disk f fat && on f q && test -f q/pics/a.png");
    return given;
  }

  // Runs `line` with sh in the folder; whether it exits 0. The mount table is read afresh after
  // (a file's identity looks at it again only every 50 ms).
  bool run(const std::string& line) const {
    const std::string script =
        "cd '" + folder_.path().string() +
        "' && disk() { case \"$2\" in xfs) truncate -s 300M $1.img && mkfs.xfs -q $1.img;; exfat) truncate "
        "-s "
        "16M $1.img && mkfs.exfat -L DISK $1.img;; fat) truncate -s 16M $1.img && mkfs.vfat -n DISK $1.img;; "
        "*) "
        "truncate -s 8M $1.img && mkfs.ext4 -q -F $1.img;; esac && echo \"$2\" > $1.kind && on $1 .m && "
        "mkdir "
        ".m/pics && echo $1 > .m/pics/a.png && umount .m; } && on() { mkdir -p $2 && case $(cat $1.kind) in "
        "exfat) mount -o loop -t exfat-fuse $1.img $2;; fat) fusefat -o rw+ $1.img $2;; *) mount -o loop "
        "$1.img "
        "$2;; esac; } && mkdir -p m1 m2 && { " +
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
