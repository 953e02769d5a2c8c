#!/usr/bin/env bash
# The follow of a disk mounted at another path against a normal relaunch, over COUNT (20,000) small
# generator PNGs on an ext4 disk image (through a loop device; run as root). Each timed run is a
# whole `lorvex-drive` process over a fresh copy of the same library (made once, with its
# thumbnails, registered at the disk's first place, as the app left it), until the store settles:
#   unchanged: the disk where it was registered: the relaunch of every day;
#   followed:  the disk mounted at another path; the launch finds the folder there and its images'
#              records follow it.
# Medians of RUNS (5) runs each, alternating, and their ratio (followed / unchanged: the goal is at
# most 1.5, no image read again). With a second build (an earlier one, say), the same for it, side
# by side, on the same disk, each build over a library it made itself.
# The floor, on the same library: SQLite alone (its shell) rewriting the paths of the folder's records
# as a follow does, committed and copied from the log into the file. As long as the records hold
# their whole paths, a follow costs the relaunch plus at least this.
#
# Usage: bench/app/bench_follow.sh [BUILD_DIR [OTHER_BUILD_DIR]] (as root). WORK (default
# /tmp/lorvex-bench-follow) keeps the images, the disk image and the library for later runs (delete
# it to start over); COUNT and RUNS change the size.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
builds=("${1:-$here/../../build/release}")
[[ -n "${2:-}" ]] && builds+=("$2")
work="${WORK:-/tmp/lorvex-bench-follow}"
count="${COUNT:-20000}"
runs="${RUNS:-5}"
[[ "$(id -u)" == 0 ]] || { echo "run as root: the benchmark mounts a disk image" >&2; exit 2; }
for build in "${builds[@]}"; do
  [[ -x "$build/tools/lorvex-drive/lorvex-drive" ]] || { echo "not built: $build/tools/lorvex-drive" >&2; exit 2; }
done

mkdir -p "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

unmount() { for at in "$work/m1" "$work/m2"; do mountpoint -q "$at" && umount "$at"; done; return 0; }
trap unmount EXIT
mount_at() { unmount; mkdir -p "$work/$1" && mount -o loop "$work/disk.img" "$work/$1"; }

if [[ ! -f "$work/disk.done" ]]; then
  echo "writing $count small PNGs to an ext4 disk image" >&2
  rm -f "$work/disk.img"
  truncate -s $((count * 16 / 1000 + 256))M "$work/disk.img" && mkfs.ext4 -q -F "$work/disk.img"
  mount_at m1
  python3 "$here/../index/make_bench_pngs.py" --out "$work/m1/pics" --count "$count" --min-bytes 2048 \
    --max-bytes 8192
  unmount
  touch "$work/disk.done"
fi
# Each build's library, made once by it: the images indexed with their thumbnails at m1.
for i in "${!builds[@]}"; do
  [[ -f "$work/library-$i.done" ]] && continue
  echo "indexing them with ${builds[$i]}, with their thumbnails, at the disk's first place" >&2
  rm -rf "$work/library-$i"
  mount_at m1
  "${builds[$i]}/tools/lorvex-drive/lorvex-drive" --library "$work/library-$i" "$work/m1/pics" > "$work/index.out" \
    2> /dev/null
  grep '^scan: ' "$work/index.out" >&2
  unmount
  touch "$work/library-$i.done"
done

# A fresh copy of library N: its files copied, its thumbnails linked (the runs only add to them).
restore() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  for entry in "$work/library-$1"/*; do
    if [[ "$(basename "$entry")" == Thumbnails ]]; then cp -al "$entry" "$work/run/"; else cp -a "$entry" "$work/run/"; fi
  done
}
# One timed run (milliseconds) of build N with the disk at PLACE.
run() {
  mount_at "$2"
  restore "$1"
  local start end
  start=$(date +%s%N)
  "${builds[$1]}/tools/lorvex-drive/lorvex-drive" --library "$work/run" -- folders > "$work/last.out" \
    2> "$work/last.err" ||
    { echo "the drive failed: $(tail -n 3 "$work/last.out")" >&2; exit 1; }
  end=$(date +%s%N)
  grep -q "^folder: $work/$2/pics available, $count images, 0 missing$" "$work/last.out" ||
    { echo "the folder is not one available row of $count images at $2: $(grep '^folder: ' "$work/last.out")" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}
# One timed rewrite (milliseconds) of the paths of library N's records by SQLite alone.
floor() {
  restore "$1"
  local from="$work/m1/pics" to="$work/m2/pics" start end
  start=$(date +%s%N)
  sqlite3 "$work/run/LorvexV3.sqlite" > /dev/null <<SQL
PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824;
BEGIN;
UPDATE media_files SET absolute_path = '$to' || substr(absolute_path, ${#from} + 1)
  WHERE absolute_path >= '$from/' AND absolute_path < '${from}0';
COMMIT;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for n in "${!builds[@]}"; do
  unchanged=() followed=() floors=()
  run "$n" m1 > /dev/null  # warm-up: the page cache holds the disk and the library
  for ((i = 0; i < runs; ++i)); do
    unchanged+=("$(run "$n" m1)")
    followed+=("$(run "$n" m2)")
    floors+=("$(floor "$n")")
  done
  u="$(median "${unchanged[@]}")" f="$(median "${followed[@]}")" l="$(median "${floors[@]}")"
  printf '%s\n  unchanged launch: %s ms (runs: %s)\n  followed  launch: %s ms (runs: %s)\n' \
    "${builds[$n]}" "$u" "${unchanged[*]}" "$f" "${followed[*]}"
  printf '  ratio followed/unchanged: %s\n' "$(awk -v f="$f" -v u="$u" 'BEGIN { printf "%.2f", f / u }')"
  printf '  floor, the paths rewritten by SQLite alone: %s ms (runs: %s); (unchanged + floor)/unchanged: %s\n' \
    "$l" "${floors[*]}" "$(awk -v l="$l" -v u="$u" 'BEGIN { printf "%.2f", (u + l) / u }')"
done
