#!/usr/bin/env bash
# The first open of a library an earlier build wrote, by this build, side by side with an open of a
# library this build wrote itself: 20,000 small PNGs (bench_index.sh's kind) indexed by each build,
# one image in twenty marked (a favourite, every other one a delete candidate too). Timed: the
# whole run of lorvex-index over the folder, the library opened (an earlier one brought to this
# build's form on the way) and the folder scanned, from a fresh copy of the library each time (the
# copy included, as much on both sides). Also how many images each open read (with strace, when
# there): an earlier library's identities of its files are told from what the file system says of
# them, so that its first open reads none it does not have to. Each figure is the best of RUNS runs.
#
# Usage: bench/index/bench_first_open.sh LORVEX_INDEX EARLIER_LORVEX_INDEX [WORK_DIR]
#   WORK_DIR (default /tmp/lorvex-bench-first-open) holds the images ("images", made when absent)
#   and the libraries. Needs python3 and sqlite3. Runs with HOME and XDG_* in the work folder.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
indexer="${1:?usage: bench_first_open.sh LORVEX_INDEX EARLIER_LORVEX_INDEX [WORK_DIR]}"
earlier="${2:?EARLIER_LORVEX_INDEX}"
work="${3:-/tmp/lorvex-bench-first-open}"
runs="${RUNS:-3}"
count="${COUNT:-20000}"
for tool in "$indexer" "$earlier"; do [[ -x "$tool" ]] || { echo "not found: $tool" >&2; exit 2; }; done
command -v sqlite3 > /dev/null || { echo "sqlite3 is needed" >&2; exit 2; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"

images="$work/images"
if [[ ! -f "$images.done" ]]; then
  rm -rf "$images"
  python3 "$here/make_bench_pngs.py" --out "$images" --count "$count" --min-bytes 3072 --max-bytes 5120 --a1111-only
  touch "$images.done"
fi
libraries="$work/libraries"
rm -rf "$libraries"
mkdir -p "$libraries"
for side in own earlier; do
  tool="$indexer"; [[ $side == earlier ]] && tool="$earlier"
  "$tool" --library "$libraries/$side-saved" "$images" > /dev/null 2>&1
  sqlite3 "$libraries/$side-saved/LorvexV3.sqlite" <<SQL
INSERT OR REPLACE INTO review_states (media_file_id, favorite, delete_candidate, notes, updated_at)
  SELECT id, 1, (id / 20) % 2, NULL, 1700000000 FROM media_files WHERE id % 20 = 0;
INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256)
  SELECT id, content_sha256 FROM media_files WHERE id % 20 = 0 AND (id / 20) % 2 = 1;
SQL
done
# This build's library as it leaves it after a scan of its own.
"$indexer" --library "$libraries/own-saved" "$images" > /dev/null 2>&1

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
minimum() { printf '%s\n' "$@" | sort -g | head -n 1; }
open_once() {
  local side="$1" start
  start=$(now)
  rm -rf "$libraries/open" && cp -r "$libraries/$side-saved" "$libraries/open"
  "$indexer" --library "$libraries/open" "$images" > /dev/null 2>&1
  seconds "$start" "$(now)"
}
images_read() {
  local side="$1"
  command -v strace > /dev/null || { echo "?"; return; }
  rm -rf "$libraries/open" && cp -r "$libraries/$side-saved" "$libraries/open"
  strace -f -e trace=openat -o "$work/openat.txt" "$indexer" --library "$libraries/open" "$images" > /dev/null 2>&1
  grep -c '\.png", O_RDONLY' "$work/openat.txt" || true
}

declare -A opens
for ((run = 0; run < runs; ++run)); do
  for side in earlier own; do opens[$side]+="$(open_once "$side") "; done
done
echo "load:        $(uptime | sed 's/.*load average/load average/') on $(nproc) cores"
# shellcheck disable=SC2086
echo "first open:  of the earlier build's library $(minimum ${opens[earlier]})s ($(images_read earlier) images read)"
# shellcheck disable=SC2086
echo "open:        of its own library $(minimum ${opens[own]})s ($(images_read own) images read)"
