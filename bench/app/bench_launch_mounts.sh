#!/usr/bin/env bash
# The launch over a mount table with 20 more mounts against one with 200 more (run as root, to
# mount): bench_launch.sh's figures for each (window shown, first page, longest stall; medians of
# its launches) and the launch's catch-up scan of its 100,000 images (every file's identity asks
# which mount holds it), in turn, ROUNDS times (default 2) with the order swapped each round. The
# mounts are small tmpfs mounts beside the images; they are removed at the end.
#
# Usage: bench/app/bench_launch_mounts.sh [BUILD_DIR] [WORK_DIR] (as bench_launch.sh; RUNS is passed
# on to it).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/release}"
work="${2:-/tmp/lorvex-bench-launch}"
rounds="${ROUNDS:-2}"
[[ "$(id -u)" == 0 ]] || { echo "run as root: the benchmark mounts file systems" >&2; exit 2; }

mounts="$work/mounts"
mkdir -p "$mounts"
unmount_all() {
  local at
  for at in "$mounts"/*; do
    mountpoint -q "$at" && umount "$at"
    rmdir "$at" 2> /dev/null || true
  done
}
trap unmount_all EXIT
# Makes exactly `$1` mounts in $mounts.
mount_count() {
  local at i=0
  unmount_all
  while ((i < $1)); do
    at="$mounts/$i"
    mkdir -p "$at" && mount -t tmpfs -o size=64k lorvex-bench "$at"
    i=$((i + 1))
  done
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The catch-up scan's time (ms) in each launch log of the last bench_launch.sh run.
catch_up_ms() {
  local log
  for log in "$work"/launch-*.log; do
    awk '/event FirstResultPage/ { page = 1 }
         page && /Indexing metrics .*outcome=completed/ { sub(/.*totalMs=/, ""); sub(/ .*/, ""); print; exit }' "$log"
  done
}
declare -A figures
measure() {
  mount_count "$1"
  "$here/bench_launch.sh" "$build" "$work" > "$work/mounts-$1.out" 2> "$work/mounts-$1.err"
  local window page stall
  window=$(sed -n 's/^window shown: *\([0-9.]*\) ms.*/\1/p' "$work/mounts-$1.out")
  page=$(sed -n 's/^first page: *\([0-9.]*\) ms.*/\1/p' "$work/mounts-$1.out")
  stall=$(sed -n 's/^longest stall: *\([0-9.]*\) ms.*/\1/p' "$work/mounts-$1.out")
  # shellcheck disable=SC2046 # one figure per launch
  figures[$1]+="$(printf '%s window %s page %s stall %s catch-up %s\n' "$(grep -c . /proc/self/mountinfo)" \
    "$window" "$page" "$stall" "$(median $(catch_up_ms))")"$'\n'
}
for ((round = 0; round < rounds; ++round)); do
  if ((round % 2 == 0)); then order=(20 200); else order=(200 20); fi
  for count in "${order[@]}"; do measure "$count"; done
done
for count in 20 200; do
  echo "with $count more mounts (mounts in the table, then medians in ms, one line a round):"
  printf '%s' "${figures[$count]}" | sed 's/^/  /'
done
