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

# A folder is taken for another only on proof. Disks of three or four images, padded to one size
# (zeros written: FAT through FUSE extends no file over a hole) so that their bytes alone tell them
# apart, p1 the newest, so that "favorite N" and "mark N" mark the first of them.
mkdir -p "$work/sources"
mapfile -t small < <(find "$work/elsewhere/pictures" -name '*.png' -size -24k | sort | head -n 6)
(( ${#small[@]} == 6 )) || fail "fewer than six small fixture images"
for i in 1 2 3 4 5 6; do
  declare "p$i=$work/sources/p$i.png"
  { cat "${small[i - 1]}" && head -c $((24576 - $(stat -c %s "${small[i - 1]}"))) /dev/zero; } > "$work/sources/p$i.png" &&
    touch -d "2024-01-$((10 - i)) 12:00" "$work/sources/p$i.png"
done
attach() { if [[ "$1" == ext4 ]]; then mount_disk "$2" "$3"; else fuse_disk "$1" "$2" "$3"; fi; }  # KIND IMAGE PLACE
# KIND IMAGE FOLDER NAME=SOURCE...: a new disk of KIND (ext4, exfat, fat) holding FOLDER/NAME with
# SOURCE's bytes and time, for each.
new_disk() {
  local kind="$1" image="$2" folder="$3" pair
  shift 3
  rm -f "$image" && truncate -s 32M "$image" && case "$kind" in
    ext4) mkfs.ext4 -q -F "$image" ;; exfat) mkfs.exfat -L DISK "$image" > /dev/null ;; *) mkfs.vfat -n DISK "$image" > /dev/null ;;
  esac && attach "$kind" "$image" "$work/making" && mkdir -p "$work/making/$folder" || fail "$library: cannot make $image"
  for pair in "$@"; do cp --preserve=timestamps "${pair#*=}" "$work/making/$folder/${pair%%=*}"; done
  umount "$work/making"
}
# Every mark of the library, a line each, sorted: the path, F and D for a favourite and a delete
# candidate, and "waiting" for marks set aside for their bytes.
marks() {
  local filter
  for filter in "" --delete-candidate --missing "--missing --delete-candidate"; do
    "$query" --library "$work/$library" $filter 2> /dev/null  # split on purpose
  done | jq -r 'select(.reviewState.favorite or .reviewState.deleteCandidate) | .path + " " +
    (if .reviewState.favorite then "F" else "" end) + (if .reviewState.deleteCandidate then "D" else "" end) +
    (if .waitingForTheirBytes then " waiting" else "" end)' | sort -u
}
# LINES PATTERN...: whether LINES are as many as the extended regular expressions, each matched.
matches() {
  local lines="$1" pattern
  shift
  [[ "$(grep -c . <<< "$lines")" == $# ]] || return 1
  for pattern in "$@"; do grep -qE "^$pattern$" <<< "$lines" || return 1; done
}
expect_marks() {  # WHAT PATTERN...: the marks are these lines
  local what="$1"
  shift
  matches "$(marks)" "$@" || fail "$what: the marks are $(marks | tr '\n' ';')"
}
expect_rows() {  # WHAT OUTPUT PATTERN...: the output's folder rows are these
  local what="$1" output="$2"
  shift 2
  matches "$(grep '^folder: ' <<< "$output" | sed 's/^folder: //')" "$@" ||
    fail "$what: the rows are $(grep '^folder: ' <<< "$output" | tr '\n' ';')"
}
drive_refused() {  # ARGS...: a launch whose registration the store refuses with an error (exit 1)
  local status=0
  in_sandbox timeout 300 "$drive" --library "$work/$library" "$@" > /dev/null 2>> "$work/stderr" || status=$?
  [[ "$status" == 1 ]] || fail "$library: the registration of $1 exited $status, not with the store's error"
}
parked='/\.lorvex-away/[0-9a-f]{16}'

# A best-of folder of three of a disk's images added while the disk is away: a folder of its own;
# the disk keeps its row, records and marks, on its images when it is back.
library=best-of
new_disk ext4 "$work/best.img" . a.png="$p1" b.png="$p2" c.png="$p3" d.png="$p4"
attach ext4 "$work/best.img" "$work/m1" && drive "$work/m1" -- favorite 3 -- mark 1 > /dev/null
mkdir -p "$work/best" && cp -p "$work/m1/a.png" "$work/m1/b.png" "$work/m1/c.png" "$work/best/" && umount "$work/m1"
expect_rows "best-of added" "$(drive "$work/best" -- folders)" "$work/best available, 3 images, 0 missing" \
  "$work/m1 missing, 4 images, 0 missing"
attach ext4 "$work/best.img" "$work/m1"
expect_rows "best-of, the disk back" "$(drive -- folders)" "$work/best available, 3 images, 0 missing" \
  "$work/m1 available, 4 images, 0 missing"
expect_marks "best-of, the disk back" "$work/m1/a.png FD" "$work/m1/b.png F" "$work/m1/c.png F"
umount "$work/m1"

# A disk's path added again while it is unplugged (its empty mount point left): refused, its record
# kept; the disk back at the path is there, and mounted elsewhere is followed.
library=added-again
new_disk ext4 "$work/again.img" . a.png="$p1" b.png="$p2" c.png="$p3"
attach ext4 "$work/again.img" "$work/m1" && drive "$work/m1" -- favorite 1 > /dev/null && umount "$work/m1"
drive_refused "$work/m1"
attach ext4 "$work/again.img" "$work/m1"
expect_rows "added again, the disk back" "$(drive -- folders)" "$work/m1 available, 3 images, 0 missing"
umount "$work/m1" && attach ext4 "$work/again.img" "$work/m2"
expect_rows "added again, the disk elsewhere" "$(drive -- folders)" "$work/m2 available, 3 images, 0 missing"
expect_marks "added again, the disk elsewhere" "$work/m2/a.png F"
umount "$work/m2"

# A copy of a disk on another (two files rewritten, two names swapped), at the old path: refused,
# the disk keeping its marks; elsewhere a folder of its own whose images take no mark.
library=edited-copy
new_disk ext4 "$work/orig.img" . a.png="$p1" b.png="$p2" c.png="$p3" d.png="$p4"
new_disk ext4 "$work/copied.img" .
attach ext4 "$work/orig.img" "$work/m1" && drive "$work/m1" -- favorite 2 -- mark 1 > /dev/null
attach ext4 "$work/copied.img" "$work/copying" && cp -a "$work/m1/." "$work/copying/" && umount "$work/m1"
cp "$p5" "$work/copying/c.png" && cp "$p6" "$work/copying/d.png" && cd "$work/copying" && mv a.png t.png &&
  mv b.png a.png && mv t.png b.png && cd - > /dev/null && umount "$work/copying"
attach ext4 "$work/copied.img" "$work/m1" && drive_refused "$work/m1" && umount "$work/m1"
attach ext4 "$work/copied.img" "$work/m3"
expect_rows "edited copy elsewhere" "$(drive "$work/m3" -- folders)" "$work/m1 missing, 4 images, 0 missing" \
  "$work/m3 available, 4 images, 0 missing"
expect_marks "edited copy elsewhere" "$work/m1/a.png FD" "$work/m1/b.png F"
umount "$work/m3"

# Two disks of one label registered at DISK/pics and DISK_/pics (the second one's name while both are
# plugged), the first unplugged and the second mounted at DISK: each keeps its row and marks, the
# one away under a place that is no folder; both come back, also when they swap places.
library=one-label
new_disk ext4 "$work/d1.img" pics a.png="$p4" b.png="$p5" c.png="$p6"
new_disk ext4 "$work/d2.img" pics a.png="$p1" b.png="$p2" c.png="$p3"
attach ext4 "$work/d1.img" "$work/media/DISK" && drive "$work/media/DISK/pics" -- favorite 1 > /dev/null
attach ext4 "$work/d2.img" "$work/media/DISK_" && drive "$work/media/DISK_/pics" -- favorite 1 -- mark 1 > /dev/null
umount "$work/media/DISK" && umount "$work/media/DISK_" && attach ext4 "$work/d2.img" "$work/media/DISK"
expect_rows "one label, the second at DISK" "$(drive -- folders)" "$work/media/DISK/pics available, 3 images, 0 missing" \
  "$parked$work/media/DISK/pics missing, 3 images, 0 missing"
expect_marks "one label, the second at DISK" "$work/media/DISK/pics/a.png FD" "$parked$work/media/DISK/pics/a.png F"
attach ext4 "$work/d1.img" "$work/media/DISK_"
expect_rows "one label, the first back at DISK_" "$(drive -- folders)" \
  "$work/media/DISK/pics available, 3 images, 0 missing" "$work/media/DISK_/pics available, 3 images, 0 missing"
umount "$work/media/DISK" && umount "$work/media/DISK_"
attach ext4 "$work/d1.img" "$work/media/DISK" && attach ext4 "$work/d2.img" "$work/media/DISK_"
expect_rows "one label, each at its own place" "$(drive -- folders)" \
  "$work/media/DISK/pics available, 3 images, 0 missing" "$work/media/DISK_/pics available, 3 images, 0 missing"
expect_marks "one label, each at its own place" "$work/media/DISK/pics/a.png F" "$work/media/DISK_/pics/a.png FD"
umount "$work/media/DISK" && umount "$work/media/DISK_"

# A registered disk mounted over a registered folder of its name: the folder under it keeps its row
# and marks, and is there again once the disk is unmounted.
library=covered
mkdir -p "$work/over/pics" && cp -p "$p4" "$work/over/pics/a.png" && cp -p "$p5" "$work/over/pics/b.png" &&
  cp -p "$p6" "$work/over/pics/c.png" && drive "$work/over/pics" -- favorite 1 > /dev/null
new_disk ext4 "$work/cover.img" pics a.png="$p1" b.png="$p2" c.png="$p3"
attach ext4 "$work/cover.img" "$work/m1" && drive "$work/m1/pics" -- mark 1 > /dev/null && umount "$work/m1"
attach ext4 "$work/cover.img" "$work/over"
expect_rows "covered" "$(drive -- folders)" "$work/over/pics available, 3 images, 0 missing" \
  "$parked$work/over/pics missing, 3 images, 0 missing"
expect_marks "covered" "$work/over/pics/a.png D" "$parked$work/over/pics/a.png F"
umount "$work/over"
expect_rows "uncovered" "$(drive -- folders)" "$work/over/pics available, 3 images, 0 missing" \
  "$parked$work/over/pics missing, 3 images, 0 missing"
expect_marks "uncovered" "$work/over/pics/a.png F" "$parked$work/over/pics/a.png D"

if has_fuse_kind exfat; then
  # Two exFAT cards of one volume id (a card cloned, then used): the clone, other bytes at the same
  # names, sizes and times, mounted elsewhere, is not the card; with the card plugged too the folder
  # is on the card.
  library=clone-card
  new_disk exfat "$work/card.img" . a.png="$p1" b.png="$p2" c.png="$p3"
  attach exfat "$work/card.img" "$work/k1" && drive "$work/k1" -- favorite 2 -- mark 1 > /dev/null && umount "$work/k1"
  cp "$work/card.img" "$work/clone.img" && attach exfat "$work/clone.img" "$work/making"
  for n in a:"$p4" b:"$p5" c:"$p6"; do
    touch -r "$work/making/${n%%:*}.png" "$work/time.ref" && cp "${n#*:}" "$work/making/${n%%:*}.png" &&
      touch -r "$work/time.ref" "$work/making/${n%%:*}.png"
  done
  umount "$work/making" && attach exfat "$work/clone.img" "$work/k2"
  expect_rows "clone card" "$(drive -- wait 5 -- folders)" "$work/k1 missing, 3 images, 0 missing"
  attach exfat "$work/card.img" "$work/k1"
  expect_rows "clone card, the card plugged too" "$(drive -- folders)" "$work/k1 available, 3 images, 0 missing"
  expect_marks "clone card, the card plugged too" "$work/k1/a.png FD" "$work/k1/b.png F"
  umount "$work/k1" && umount "$work/k2"

  # An exFAT card whose two images of one size and time swapped names while it was away, mounted
  # elsewhere: followed there, the marks on the bytes they were given on.
  library=swapped-card
  cp -p "$p1" "$work/sources/s1.png" && cp -p "$p2" "$work/sources/s2.png" && touch -r "$p1" "$work/sources/s2.png"
  new_disk exfat "$work/swap.img" . a.png="$work/sources/s1.png" b.png="$work/sources/s2.png" c.png="$p3"
  attach exfat "$work/swap.img" "$work/k1" && drive "$work/k1" -- favorite 1 -- mark 1 > /dev/null && umount "$work/k1"
  marked_name="$(marks | sed -n 's|^.*/\([ab]\)\.png FD$|\1|p')"  # of a and b, the first result
  [[ "$marked_name" == [ab] ]] || fail "swapped card: a.png or b.png was not marked: $(marks | tr '\n' ';')"
  attach exfat "$work/swap.img" "$work/making" && cd "$work/making" && mv a.png t.png && mv b.png a.png &&
    mv t.png b.png && cd - > /dev/null && umount "$work/making"
  attach exfat "$work/swap.img" "$work/k2"
  expect_rows "swapped card" "$(drive -- wait 5 -- folders)" "$work/k2 available, 3 images, 0 missing"
  expect_marks "swapped card" "$work/k2/$(tr ab ba <<< "$marked_name").png FD"
  umount "$work/k2"
else
  skip "the exFAT proof rows: no mkfs.exfat, mount.exfat-fuse or /dev/fuse here"
fi

if has_fuse_kind fat; then
  # A FAT disk without a volume id back at its place, two of its three marked images edited
  # elsewhere: the disk, the edited images new ones, their marks waiting for their bytes.
  library=fat-edited
  new_disk fat "$work/fe.img" . a.png="$p1" b.png="$p2" c.png="$p3"
  attach fat "$work/fe.img" "$work/k1" && drive "$work/k1" -- favorite 3 -- mark 1 > /dev/null && umount "$work/k1"
  # Written anew: FAT through FUSE writes no file over another.
  attach fat "$work/fe.img" "$work/making" && rm "$work/making/b.png" "$work/making/c.png" &&
    cp "$p4" "$work/making/b.png" && cp "$p5" "$work/making/c.png" && umount "$work/making"
  attach fat "$work/fe.img" "$work/k1"
  expect_rows "fat edited" "$(drive -- wait 5 -- folders)" "$work/k1 available, 3 images, 0 missing"
  expect_marks "fat edited" "$work/k1/a.png FD" "$work/k1/b.png F waiting" "$work/k1/c.png F waiting"
  umount "$work/k1"

  # A FAT disk without a volume id, an image renamed on it while away, added at its new path: one row
  # of its three images, the marks on the renamed one.
  library=fat-renamed
  new_disk fat "$work/fr.img" . a.png="$p1" b.png="$p2" c.png="$p3"
  attach fat "$work/fr.img" "$work/k1" && drive "$work/k1" -- favorite 1 -- mark 1 > /dev/null && umount "$work/k1"
  attach fat "$work/fr.img" "$work/making" && mv "$work/making/a.png" "$work/making/z.png" && umount "$work/making"
  attach fat "$work/fr.img" "$work/k2"
  expect_rows "fat renamed" "$(drive "$work/k2" -- wait 5 -- folders)" "$work/k2 available, 3 images, 0 missing"
  expect_marks "fat renamed" "$work/k2/z.png FD"
  umount "$work/k2"

  # Overlapping registrations on a FAT disk without a volume id: DISK/pics/2024 away, the disk at
  # DISK1 and DISK1/pics added, then DISK1/pics/2024: the marked records go to their images there.
  library=fat-overlap
  new_disk fat "$work/fo.img" pics/2024 a.png="$p1" b.png="$p2" c.png="$p3"
  attach fat "$work/fo.img" "$work/k1" && drive "$work/k1/pics/2024" -- favorite 1 -- mark 1 > /dev/null && umount "$work/k1"
  attach fat "$work/fo.img" "$work/k2" && drive "$work/k2/pics" > /dev/null
  expect_rows "fat overlap" "$(drive "$work/k2/pics/2024" -- wait 5 -- folders)" \
    "$work/k2/pics available, 3 images, 0 missing" "$work/k2/pics/2024 available, 3 images, 0 missing"
  expect_marks "fat overlap" "$work/k2/pics/2024/a.png FD"
  umount "$work/k2"
else
  skip "the FAT proof rows: no mkfs.vfat, fusefat or /dev/fuse here"
fi
exit 0
