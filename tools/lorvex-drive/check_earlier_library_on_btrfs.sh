#!/usr/bin/env bash
# A library an earlier version made on a btrfs subvolume that is not mounted by itself, whose files'
# identities and file system named the mount's file system, not the subvolume's: its first open
# reads no image again, keeps every mark, and its records hold what this version gives them. The
# earlier library is this version's set back (the earlier form from stat and statfs, no births, the
# form before births). As root (a btrfs disk image through a loop device); else SKIP and why.
# Usage: check_earlier_library_on_btrfs.sh LORVEX_DRIVE LORVEX_QUERY FIXTURES_DIR; 77 without fixtures.
set -euo pipefail
drive="$1" query="$2" fixtures="$3"
[[ -d "$fixtures" ]] || exit 77
source "$(dirname "$0")/sandbox.sh"
fail() { echo "check_earlier_library_on_btrfs: $*" >&2; exit 1; }
skip() { echo "check_earlier_library_on_btrfs: SKIP $*"; exit 0; }
drive() { in_sandbox timeout 300 "$drive" --library "$work/library" "$@" 2>> "$work/stderr" || fail "exited $?: $*"; }
database="$work/library/LorvexV3.sqlite"
marked() { "$query" --library "$work/library" --favorite --delete-candidate 2> /dev/null | grep -o '"path":"[^"]*"' || true; }
# Each record's path, identity, file system, whether its birth is known and when it was last read.
records() {
  sqlite3 "$database" "SELECT absolute_path, file_identity, file_system_id, born_at IS NOT NULL, indexed_at FROM
    media_files ORDER BY absolute_path"
}

[[ "$(id -u)" == 0 ]] || skip "not root: the disk image is mounted through a loop device"
for tool in mkfs.btrfs btrfs sqlite3 python3; do command -v "$tool" > /dev/null || skip "no $tool"; done
truncate -s 256M "$work/disk.img"
mkfs.btrfs -q -f "$work/disk.img" > /dev/null 2>&1 || skip "mkfs.btrfs cannot make a disk here"
mkdir "$work/disk"
mount -o loop "$work/disk.img" "$work/disk" 2> /dev/null || skip "a btrfs disk image cannot be mounted here"
trap 'umount "$work/disk"; rm -rf "$work"' EXIT
btrfs subvolume create "$work/disk/pics" > /dev/null
cp -r "$work/pictures/." "$work/disk/pics/"
sample="$(find "$work/disk/pics" -type f -name '*.png' | head -n 1)"
[[ "$(stat -c %W "$sample")" =~ ^[1-9] ]] || skip "the btrfs disk keeps no birth times here"

output="$(drive "$work/disk/pics" -- favorite 1 -- mark 1)"
first="$(sed -n '/^results: /{n;s/^  //p;q}' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$first\"" ]] || fail "the first result was not marked"
before="$(records)"
[[ "$(wc -l <<< "$before")" -ge 3 ]] || fail "fewer than three images indexed: $before"

# The earlier form: splitMix64 over the inode, the birth in nanoseconds and the mount's file system
# (statfs's f_fsid, its low half first, with btrfs's f_type).
read -r -d '' earlier_form << 'PYTHON' || true
import os, subprocess, sys
M = (1 << 64) - 1
def mix(v):
    v = (v + 0x9E3779B97F4A7C15) & M
    v = ((v ^ (v >> 30)) * 0xBF58476D1CE4E5B9) & M
    v = ((v ^ (v >> 27)) * 0x94D049BB133111EB) & M
    return v ^ (v >> 31)
system = mix(os.statvfs(sys.argv[1]).f_fsid ^ mix(0x9123683E))
print("UPDATE media_files SET born_at = NULL, file_system_id = %d;" % (system - (1 << 64) if system >> 63 else system))
for path in sys.stdin.read().splitlines():
    born = subprocess.run(["stat", "-c", "%.9W", path], capture_output=True, text=True, check=True).stdout
    seconds, nanoseconds = born.strip().split(".")
    identity = mix(mix(mix(os.stat(path).st_ino) ^ (int(seconds) * 10**9 + int(nanoseconds))) ^ system)
    print("UPDATE media_files SET file_identity = '3:%d' WHERE absolute_path = '%s';" % (identity, path.replace("'", "''")))
print("PRAGMA user_version = 5;")
PYTHON
earlier="$(cut -d '|' -f 1 <<< "$before" | python3 -c "$earlier_form" "$work/disk")"
[[ "$(grep -o "'3:[0-9]*'" <<< "$earlier" | tr -d "'" | sort)" != "$(cut -d '|' -f 2 <<< "$before" | sort)" ]] ||
  skip "the subvolume's files have the mount's identities on this kernel: nothing tells the two forms apart"
sqlite3 "$database" <<< "$earlier"

drive -- folders > /dev/null
after="$(records)"
[[ "$after" == "$before" ]] ||
  fail "the first open of the earlier library did not take each file as it was (path|identity|file system|birth known|read at):
before: $before
after:  $after"
[[ "$(marked)" == "\"path\":\"$first\"" ]] || fail "the marks did not stay on the first result: $(marked)"
echo "check_earlier_library_on_btrfs: ok"
