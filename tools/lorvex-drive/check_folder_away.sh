#!/usr/bin/env bash
# A registered folder that is away keeps its images and their marks, and the launch settles; a
# folder is found as a bookmark finds it, on its disk and by itself. In a copy of the real-image
# fixtures the first result is made a favourite and a delete candidate, and:
# - the folder is moved into another folder while closed: the next launch settles with the folder
#   missing and none of its images gone, and registering the folder at its new place makes it one
#   row there, the marked image with both marks;
# - a registered folder's place is taken, while closed, by an empty folder of its name (the folder
#   moved elsewhere), or by a link to another folder: it is missing with its images, the link's
#   target is not indexed, and the marks stay; the folder registered at its new place is one row,
#   the marked image there with both marks;
# - a folder whose name holds a newline is listed by `folders` on one line, the newline escaped.
# As root, disks too (ext4 images through loop devices, exFAT through a loop device and FUSE, FAT
# through FUSE; LORVEX_CHECK_MOUNTS=0 leaves them out), a.png on the disk marked and a backup of it in
# another registered folder; a row that cannot run here (no root, no loop device, no mkfs.exfat or
# FUSE) prints "SKIP" and why:
# - the disk unmounted (its empty mount point left): missing with its image while the backup takes
#   nothing; mounted again, the marks are on a.png;
# - the disk mounted at another path, while closed, or moved there with `mount --move` while
#   running: found there, one row, the marks on a.png there; the same when the new path is
#   registered by hand;
# - another disk, with an a.png of other bytes, mounted at its place: missing, nothing passes to the
#   backup or to the other disk's a.png, and with the disk back the marks are on its a.png;
# - a folder bound onto itself and the bind removed: still available, and registering it again works;
# - a disk mounted inside a registered folder, two of its images marked and backed up in another
#   registered folder: unplugged (its mount point left, then removed), the marks stay on the disk's
#   images, none on the backups, and with the disk back its images are there, live and marked;
# - moved with `mount --move` while running and the program ended (SIGKILL) in the middle of
#   following it, after the library moved the records or after the folder list was written: the
#   next launch has the folder at its new place with the marks on a.png there;
# - unplugged while running and mounted at another path: found there with its marks before the
#   program ends, without a relaunch;
# - an exFAT disk (its UUID read through libblkid) mounted at another path: the folder and its
#   marked a.png follow, and registering the new path by hand gives the same one row;
# - a FAT disk without a volume id (FUSE) mounted at another path and registered there: one row,
#   the marks on a.png there; another such disk with an a.png of other bytes at the folder's path
#   is not the folder: missing, its a.png not read into the marked record, the marks there again
#   with the disk back;
# - the disk copied (`cp -a`) to a new disk, the old one removed: the new one at the old path is
#   another disk ("missing"), and registering the path again takes it with the marks on a.png; the
#   same when the copy is registered at another path.
# Usage: check_folder_away.sh LORVEX_DRIVE LORVEX_QUERY FIXTURES_DIR; 77 without fixtures.
set -euo pipefail
drive="$1" query="$2" fixtures="$3"
[[ -d "$fixtures" ]] || exit 77
source "$(dirname "$0")/sandbox.sh"
fail() { echo "check_folder_away: $*" >&2; exit 1; }
# A launch that never settles would wait for half an hour; five minutes is plenty here.
drive() { in_sandbox timeout 300 "$drive" --library "$work/$library" "$@" 2>> "$work/stderr" || fail "exited $?: $*"; }
# The images with both marks, listed or not (an image away is not listed, and keeps its marks).
marked() {
  {
    "$query" --library "$work/$library" --favorite --delete-candidate
    "$query" --library "$work/$library" --favorite --delete-candidate --missing
  } 2> /dev/null | grep -o '"path":"[^"]*"' || true
}

library=moved
output="$(drive "$work/pictures" -- favorite 1 -- mark 1)"
first="$(sed -n '/^results: /{n;s/^  //p;q}' <<< "$output")"
[[ -f "$first" ]] || fail "no first result"
[[ "$(marked)" == "\"path\":\"$first\"" ]] || fail "the first result was not marked"
mkdir "$work/elsewhere"
mv "$work/pictures" "$work/elsewhere/pictures"
output="$(drive -- folders)"
grep -q "^folder: $work/pictures missing, [1-9][0-9]* images, 0 missing$" <<< "$output" ||
  fail "the moved folder is not missing with all its images: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$first\"" ]] || fail "the marks did not stay while the folder is away"
output="$(drive "$work/elsewhere/pictures" -- folders)"
[[ "$(grep -c '^folder: ' <<< "$output")" == 1 ]] ||
  fail "the folder registered at its new place is not one row: $(grep '^folder: ' <<< "$output")"
moved="$work/elsewhere/pictures${first#"$work/pictures"}"
[[ "$(marked)" == "\"path\":\"$moved\"" ]] || fail "the marks did not follow the folder to its new place: $(marked)"

# Another folder at the registered path: an empty folder of its name, or a link to elsewhere.
for replacement in empty link; do
  library="replaced-$replacement"
  album="$work/album-$replacement"
  cp -r "$work/elsewhere/pictures" "$album"
  output="$(drive "$album" -- favorite 1 -- mark 1)"
  marked_one="$(sed -n '/^results: /{n;s/^  //p;q}' <<< "$output")"
  mkdir -p "$work/away-$replacement" "$work/other-$replacement"
  cp "$marked_one" "$work/other-$replacement/linked.png"
  mv "$album" "$work/away-$replacement/"
  if [[ "$replacement" == empty ]]; then mkdir "$album"; else ln -s "$work/other-$replacement" "$album"; fi
  output="$(drive -- folders -- results)"
  grep -q "^folder: $album missing, [1-9][0-9]* images, 0 missing$" <<< "$output" ||
    fail "$replacement: the replaced folder is not missing with its images: $(grep '^folder: ' <<< "$output")"
  grep -q "linked.png" <<< "$output" && fail "$replacement: the link's target was indexed"
  [[ "$(marked)" == "\"path\":\"$marked_one\"" ]] || fail "$replacement: the marks left their image: $(marked)"
  output="$(drive "$work/away-$replacement/${album##*/}" -- folders)"
  [[ "$(grep -c '^folder: ' <<< "$output")" == 1 ]] ||
    fail "$replacement: the folder registered at its new place is not one row: $(grep '^folder: ' <<< "$output")"
  [[ "$(marked)" == "\"path\":\"$work/away-$replacement/${marked_one#"$work/"}\"" ]] ||
    fail "$replacement: the marks did not follow the folder to its new place: $(marked)"
done

# A name with a newline: one line in the list, escaped.
library=newline
strange="$work/new"$'\n'"line"
cp -r "$work/elsewhere/pictures" "$strange"
output="$(drive "$strange" -- folders)"
grep -qF "folder: $work/new\\nline available" <<< "$output" ||
  fail "the folder with a newline is not listed on one line: $(grep -A1 '^folder: ' <<< "$output")"

skip() { echo "check_folder_away: SKIP $*"; }
[[ "${LORVEX_CHECK_MOUNTS:-1}" != 0 ]] || { skip "the rows of disks: LORVEX_CHECK_MOUNTS=0"; exit 0; }
[[ "$(id -u)" == 0 ]] || { skip "the rows of disks: they need root (loop devices, mounts)"; exit 0; }
mounted=()
loops=()
trap 'for at in "${mounted[@]}"; do mountpoint -q "$at" && umount "$at"; done
      for loop in "${loops[@]}"; do losetup -d "$loop" 2> /dev/null; done; rm -rf "$work"' EXIT
mount_disk() { mkdir -p "$2" && mount -o loop "$1" "$2" && mounted+=("$2"); }
truncate -s 16M "$work/probe.img" && mkfs.ext4 -q -F "$work/probe.img" && mount_disk "$work/probe.img" "$work/probe" &&
  umount "$work/probe" || { skip "the rows of disks: no loop device or mkfs.ext4 here"; exit 0; }
# An ext4 image holding a.png (`$2`'s bytes).
make_disk() {
  truncate -s 16M "$1" && mkfs.ext4 -q -F "$1" && mount_disk "$1" "$work/making" &&
    cp -p "$2" "$work/making/a.png" && umount "$work/making"
}
image="$moved"
other_image="$(find "$work/elsewhere/pictures" -name '*.png' -size +1k ! -path "$image" | sort | head -n 1)"
make_disk "$work/disk.img" "$image"
make_disk "$work/other.img" "$other_image"
# A fresh library: a backup folder with a copy of a.png, the disk at m1 registered and a.png marked.
start_disk() {
  library="$1"
  rm -rf "$work/backup-$library" && mkdir -p "$work/backup-$library"
  cp -p "$image" "$work/backup-$library/a.png"
  drive "$work/backup-$library" > /dev/null
  mount_disk "$work/disk.img" "$work/m1"
  drive "$work/m1" -- favorite 1 -- mark 1 > /dev/null
  [[ "$(marked)" == "\"path\":\"$work/m1/a.png\"" ]] || fail "$library: a.png on the disk was not marked: $(marked)"
}
rows() { grep -c '^folder: ' <<< "$1"; }
# WHAT OUTPUT: the folder is one available row at m2, and a.png's marks went there with it.
found_at_m2() {
  grep -q "^folder: $work/m2 available, 1 images, 0 missing$" <<< "$2" && [[ "$(rows "$2")" == 2 ]] ||
    fail "$1: the folder is not one available row at its new place: $(grep '^folder: ' <<< "$2")"
  [[ "$(marked)" == "\"path\":\"$work/m2/a.png\"" ]] || fail "$1: the marks did not follow the disk: $(marked)"
}
# ARGS...: the drive run with them in the background (its pid in $live, its output in $work/live),
# returning once it waits.
start_live() {
  in_sandbox timeout 300 "$drive" --library "$work/$library" "$@" > "$work/live" 2>> "$work/stderr" &
  live=$!
  for _ in $(seq 300); do grep -q '^> wait' "$work/live" 2> /dev/null && break; sleep 0.1; done
}

# Unmounted, its mount point left: missing with its image, the backup takes nothing.
start_disk unmounted
umount "$work/m1"
# Monitoring starts from the stored position: it asks for the full pass that finds the backup.
output="$(drive -- wait 5 -- folders)"
grep -q "^folder: $work/m1 missing, 1 images, 0 missing$" <<< "$output" &&
  grep -q "^folder: $work/backup-unmounted available, 1 images, 0 missing$" <<< "$output" ||
  fail "the unmounted disk's folder is not missing with its image: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$work/m1/a.png\"" ]] || fail "the marks left a.png while the disk is away: $(marked)"
mount_disk "$work/disk.img" "$work/m1"
output="$(drive -- folders)"
grep -q "^folder: $work/m1 available, 1 images, 0 missing$" <<< "$output" ||
  fail "the disk's folder did not come back: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$work/m1/a.png\"" ]] || fail "the marks left a.png: $(marked)"
umount "$work/m1"

# Mounted at another path, while closed; then the same with the new path registered by hand.
for how in followed registered; do
  start_disk "elsewhere-$how"
  umount "$work/m1"
  mount_disk "$work/disk.img" "$work/m2"
  if [[ "$how" == registered ]]; then output="$(drive "$work/m2" -- folders)"; else output="$(drive -- folders)"; fi
  found_at_m2 "$how" "$output"
  umount "$work/m2"
done

# Moved with `mount --move` while running: followed there once monitoring sees the mount table.
start_disk moved-live
start_live -- wait 12 -- folders
mkdir -p "$work/m2" && mount --move "$work/m1" "$work/m2" && mounted+=("$work/m2")
wait "$live" || fail "the live drive exited $?"
found_at_m2 "moved while running" "$(cat "$work/live")"
umount "$work/m2"

# Another disk at its place, with an a.png of other bytes.
start_disk other-disk
umount "$work/m1"
mount_disk "$work/other.img" "$work/m1"
output="$(drive -- wait 5 -- folders)"
grep -q "^folder: $work/m1 missing, 1 images, 0 missing$" <<< "$output" ||
  fail "another disk at its place is taken for it: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$work/m1/a.png\"" ]] || fail "the marks left a.png for another disk: $(marked)"
umount "$work/m1"
mount_disk "$work/disk.img" "$work/m1"
drive -- folders > /dev/null
[[ "$(marked)" == "\"path\":\"$work/m1/a.png\"" ]] || fail "the marks are not on a.png with its disk back: $(marked)"
umount "$work/m1"

# A folder bound onto itself, the bind removed: still there, and registered again without an error.
library=bound
mkdir -p "$work/own" && cp -p "$image" "$work/own/a.png"
mount --bind "$work/own" "$work/own" && mounted+=("$work/own")
drive "$work/own" -- favorite 1 -- mark 1 > /dev/null
umount "$work/own"
output="$(drive "$work/own" -- folders)"
grep -q "^folder: $work/own available, 1 images, 0 missing$" <<< "$output" ||
  fail "the folder once bound onto itself is not available: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$work/own/a.png\"" ]] || fail "the marks left the folder once bound: $(marked)"

# A disk mounted inside a registered folder, unplugged and plugged back.
library=inside
mkdir -p "$work/outer" "$work/backups"
truncate -s 16M "$work/inside.img" && mkfs.ext4 -q -F "$work/inside.img"
mount_disk "$work/inside.img" "$work/outer/DISK"
mapfile -t pictures < <(find "$work/elsewhere/pictures" -name "*.png" | sort | head -n 2)
cp "${pictures[0]}" "$work/outer/DISK/a.png"
cp "${pictures[1]}" "$work/outer/DISK/b.png"
drive "$work/backups" > /dev/null
drive "$work/outer" -- favorite 2 -- mark 2 > /dev/null
onDisk="$(printf '"path":"%s"\n' "$work/outer/DISK/a.png" "$work/outer/DISK/b.png" | sort)"
[[ "$(marked | sort)" == "$onDisk" ]] || fail "the disk's images were not marked: $(marked)"
cp -p "$work/outer/DISK/a.png" "$work/outer/DISK/b.png" "$work/backups/"
umount "$work/outer/DISK"
drive -- wait 5 > /dev/null
[[ "$(marked | sort)" == "$onDisk" ]] || fail "the marks left the unplugged disk (mount point left): $(marked)"
rmdir "$work/outer/DISK"
drive -- wait 5 > /dev/null
[[ "$(marked | sort)" == "$onDisk" ]] || fail "the marks left the unplugged disk (mount point removed): $(marked)"
mount_disk "$work/inside.img" "$work/outer/DISK"
drive -- wait 5 > /dev/null
[[ "$(marked | sort)" == "$onDisk" ]] || fail "the disk came back without its marks: $(marked)"
"$query" --library "$work/$library" --missing 2> /dev/null | grep -q '"life":"missing"' &&
  fail "images went missing: $("$query" --library "$work/$library" --missing 2> /dev/null)"

# Moved with `mount --move` while running, the program ended in the middle of following it.
for step in recordsMoved listSaved; do
  start_disk "ended-at-$step"
  start_live --end-at-follow "$step" -- wait 12
  mkdir -p "$work/m2" && mount --move "$work/m1" "$work/m2" && mounted+=("$work/m2")
  wait "$live" && fail "$step: the program was not ended in the middle of the follow"
  grep -q "^ended at the follow's step $step$" "$work/live" || fail "$step: the follow did not reach the step"
  output="$(drive -- folders)"
  found_at_m2 "ended at $step" "$output"
  umount "$work/m2"
done

# Unplugged while running and mounted at another path: found there without a relaunch.
start_disk unplugged-live
start_live -- wait 14 -- folders
umount "$work/m1"
sleep 3
mount_disk "$work/disk.img" "$work/m2"
wait "$live" || fail "the live drive exited $?"
found_at_m2 "mounted elsewhere while running" "$(cat "$work/live")"
umount "$work/m2"

# Disks of FUSE file systems: exFAT through a loop device, FAT without a volume id.
fuse_disk() {  # KIND IMAGE PLACE: mounts the disk image of KIND (exfat, fat) at PLACE
  mkdir -p "$3" || return 1
  if [[ "$1" == exfat ]]; then
    local loop
    loop="$(losetup -f --show "$2")" && loops+=("$loop") && mount.exfat-fuse "$loop" "$3" > /dev/null
  else
    fusefat -o rw+ "$2" "$3" > /dev/null 2>&1
  fi && mounted+=("$3")
}
make_fuse_disk() {  # KIND IMAGE FROM: a disk of KIND holding a.png with FROM's bytes
  truncate -s 32M "$2" && if [[ "$1" == exfat ]]; then mkfs.exfat -L DISK "$2"; else mkfs.vfat -n DISK "$2"; fi > /dev/null &&
    fuse_disk "$1" "$2" "$work/making" && cp --preserve=timestamps "$3" "$work/making/a.png" && umount "$work/making"
}
has_fuse_kind() {  # KIND: whether disks of KIND can be made and mounted here
  [[ -e /dev/fuse ]] || return 1
  if [[ "$1" == exfat ]]; then command -v mkfs.exfat && command -v mount.exfat-fuse; else
    command -v mkfs.vfat && command -v fusefat; fi > /dev/null
}
for kind in exfat fat; do
  if ! has_fuse_kind "$kind"; then
    skip "the $kind rows: no mkfs.$kind (mkfs.vfat for fat), its FUSE mounter or /dev/fuse here"
    continue
  fi
  # The disk mounted at another path, while closed; then the new path registered by hand as well.
  make_fuse_disk "$kind" "$work/$kind.img" "$image" || fail "$kind: cannot make the disk"
  rm -rf "$work/backup-$kind" && mkdir -p "$work/backup-$kind" && cp -p "$image" "$work/backup-$kind/a.png"
  library="$kind-elsewhere"
  fuse_disk "$kind" "$work/$kind.img" "$work/k1"
  drive "$work/k1" -- favorite 1 -- mark 1 > /dev/null
  [[ "$(marked)" == "\"path\":\"$work/k1/a.png\"" ]] || fail "$kind: a.png on the disk was not marked: $(marked)"
  drive "$work/backup-$kind" > /dev/null
  umount "$work/k1"
  fuse_disk "$kind" "$work/$kind.img" "$work/k2"
  # FAT keeps no lasting id: only registering the new place tells the program where the disk went.
  if [[ "$kind" == exfat ]]; then output="$(drive -- folders)"; else output="$(drive "$work/k2" -- folders)"; fi
  grep -q "^folder: $work/k2 available, 1 images, 0 missing$" <<< "$output" && [[ "$(rows "$output")" == 2 ]] ||
    fail "$kind: the disk at another path is not one available row: $(grep '^folder: ' <<< "$output")"
  [[ "$(marked)" == "\"path\":\"$work/k2/a.png\"" ]] || fail "$kind: the marks did not follow the disk: $(marked)"
  output="$(drive "$work/k2" -- folders)"
  [[ "$(rows "$output")" == 2 && "$(marked)" == "\"path\":\"$work/k2/a.png\"" ]] ||
    fail "$kind: registering the new path again changed the folder: $(grep '^folder: ' <<< "$output") $(marked)"
  umount "$work/k2"
done
if has_fuse_kind fat; then
  # Another FAT disk of the same label, with an a.png of other bytes, at the folder's path.
  make_fuse_disk fat "$work/other-fat.img" "$other_image" || fail "fat: cannot make the other disk"
  library=fat-other
  fuse_disk fat "$work/fat.img" "$work/k1"
  drive "$work/k1" -- favorite 1 -- mark 1 > /dev/null
  umount "$work/k1"
  fuse_disk fat "$work/other-fat.img" "$work/k1"
  output="$(drive -- wait 5 -- folders)"
  grep -q "^folder: $work/k1 missing, 1 images, 0 missing$" <<< "$output" ||
    fail "another FAT disk at the folder's path is taken for it: $(grep '^folder: ' <<< "$output")"
  [[ "$(marked)" == "\"path\":\"$work/k1/a.png\"" ]] || fail "the marks left a.png for another FAT disk: $(marked)"
  "$query" --library "$work/$library" 2> /dev/null | grep -q '"favorite":true' &&
    fail "another FAT disk's a.png is listed with the marks"
  umount "$work/k1"
  fuse_disk fat "$work/fat.img" "$work/k1"
  output="$(drive -- folders)"
  grep -q "^folder: $work/k1 available, 1 images, 0 missing$" <<< "$output" &&
    [[ "$("$query" --library "$work/$library" --favorite --delete-candidate 2> /dev/null | grep -o '"path":"[^"]*"')" == "\"path\":\"$work/k1/a.png\"" ]] ||
    fail "the marks are not on a.png with its FAT disk back: $(grep '^folder: ' <<< "$output") $(marked)"
  umount "$work/k1"
fi

# The disk copied to a new disk, the old one removed: at the old path, and at another.
for where in m1 m3; do
  start_disk "copied-to-$where"
  truncate -s 16M "$work/copy.img" && mkfs.ext4 -q -F "$work/copy.img"
  mount_disk "$work/copy.img" "$work/copying" && cp -a "$work/m1/." "$work/copying/" && umount "$work/copying"
  umount "$work/m1"
  mount_disk "$work/copy.img" "$work/$where"
  if [[ "$where" == m1 ]]; then
    output="$(drive -- folders)"
    grep -q "^folder: $work/m1 missing, 1 images, 0 missing$" <<< "$output" ||
      fail "a copy of the disk at its path is taken for it unasked: $(grep '^folder: ' <<< "$output")"
  fi
  output="$(drive "$work/$where" -- folders)"
  grep -q "^folder: $work/$where available, 1 images, 0 missing$" <<< "$output" && [[ "$(rows "$output")" == 2 ]] ||
    fail "copied to $where: registering it does not take it: $(grep -E '^(folder|error): ' <<< "$output")"
  [[ "$(marked)" == "\"path\":\"$work/$where/a.png\"" ]] || fail "copied to $where: the marks are not on a.png: $(marked)"
  umount "$work/$where"
done
exit 0
