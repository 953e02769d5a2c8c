#!/usr/bin/env bash
# A registered folder that is away keeps its images and their marks, and the launch settles. In a
# copy of the real-image fixtures the first result is made a favourite and a delete candidate, and
# the folder is moved into another folder while closed: the next launch settles with the folder
# missing and none of its images gone, and registering the folder at its new place finds the marked
# image there with both marks.
# With LORVEX_CHECK_MOUNTS=1, run by hand as root, the same for a disk that is not mounted (a bind
# mount of a folder, its empty mount point left): a.png on the disk is marked, a backup copy made in
# another registered folder while closed and unmounted; the launch without the disk settles with
# the disk's folder missing, and once it is mounted again the marks are on a.png, none on the copy.
# Then a disk mounted inside a registered folder (an ext4 image through a loop device): two images
# on it are marked, backups of both made in another registered folder; unplugged (its mount point
# left, then removed), the launches keep both marks on the disk's images, none on the backups, and
# with the disk back its images are there, live and marked.
# Usage: check_folder_away.sh LORVEX_DRIVE LORVEX_QUERY FIXTURES_DIR; 77 without fixtures.
set -euo pipefail
drive="$1" query="$2" fixtures="$3"
[[ -d "$fixtures" ]] || exit 77
source "$(dirname "$0")/sandbox.sh"
fail() { echo "check_folder_away: $*" >&2; exit 1; }
# A launch that never settles would wait for half an hour; five minutes is plenty here.
drive() { in_sandbox timeout 300 "$drive" --library "$work/$library" "$@" 2>> "$work/stderr" || fail "exited $?: $*"; }
marked() { "$query" --library "$work/$library" --favorite --delete-candidate 2> /dev/null | grep -o '"path":"[^"]*"' || true; }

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
drive "$work/elsewhere/pictures" > /dev/null
moved="$work/elsewhere/pictures${first#"$work/pictures"}"
[[ "$(marked)" == "\"path\":\"$moved\"" ]] || fail "the marks did not follow the folder to its new place: $(marked)"

[[ "${LORVEX_CHECK_MOUNTS:-}" == 1 && "$(id -u)" == 0 ]] || exit 0
library=unmounted
mkdir "$work/real" "$work/disk" "$work/backup"
cp "$moved" "$work/real/a.png"
mount --bind "$work/real" "$work/disk"
trap 'mountpoint -q "$work/disk" && umount "$work/disk"; rm -rf "$work"' EXIT
drive "$work/backup" > /dev/null
drive "$work/disk" -- favorite 1 -- mark 1 > /dev/null
[[ "$(marked)" == "\"path\":\"$work/disk/a.png\"" ]] || fail "a.png on the disk was not marked"
umount "$work/disk"
cp -p "$work/real/a.png" "$work/backup/a.png"
# Monitoring starts from the stored position: it asks for the full pass that finds the copy.
output="$(drive -- wait 5 -- folders)"
grep -q "^folder: $work/disk missing, 1 images, 0 missing$" <<< "$output" &&
  grep -q "^folder: $work/backup available, 1 images, 0 missing$" <<< "$output" ||
  fail "the unmounted disk's folder is not missing with its image: $(grep '^folder: ' <<< "$output")"
mount --bind "$work/real" "$work/disk"
output="$(drive -- folders)"
grep -q "^folder: $work/disk available, 1 images, 0 missing$" <<< "$output" ||
  fail "the disk's folder did not come back: $(grep '^folder: ' <<< "$output")"
[[ "$(marked)" == "\"path\":\"$work/disk/a.png\"" ]] || fail "the marks left a.png: $(marked)"

library=inside
mkdir -p "$work/outer/DISK" "$work/backups"
truncate -s 16M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mount -o loop "$work/disk.img" "$work/outer/DISK"
trap 'for at in "$work/disk" "$work/outer/DISK"; do mountpoint -q "$at" && umount "$at"; done; rm -rf "$work"' EXIT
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
mkdir "$work/outer/DISK"
mount -o loop "$work/disk.img" "$work/outer/DISK"
drive -- wait 5 > /dev/null
[[ "$(marked | sort)" == "$onDisk" ]] || fail "the disk came back without its marks: $(marked)"
"$query" --library "$work/$library" --missing 2> /dev/null | grep -q . && fail "images went missing: $("$query" --library "$work/$library" --missing 2> /dev/null)"
exit 0
