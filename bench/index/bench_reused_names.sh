#!/usr/bin/env bash
# A scan after reused names, side by side for two builds of lorvex-index: a library of 100,000 small
# PNGs (the files of bench_index.sh) and a folder "reused" of 1,000 more, marked (favourite and delete
# candidate), then deleted and seen gone; then 1,000 new images at their names, as generators number
# their files again. Timed: the scan that finds them (each new image at the name of a gone, marked
# one, whose marks step aside for their bytes), from a copy of the library as it was before it, the
# copy included (printed on its own as "restore"). Also the first open of the 100,000-image library
# an earlier build (the second one given) wrote, by the first build, against an open of a library it
# wrote itself. Each figure is the best of RUNS runs.
#
# Usage: bench/index/bench_reused_names.sh LORVEX_INDEX LORVEX_QUERY EARLIER_LORVEX_INDEX [WORK_DIR]
#   WORK_DIR (default /tmp/lorvex-bench-index) holds the files of bench_index.sh ("small", made when
#   absent) and what this script writes beside them ("reused-a", "reused-b", "reused-libraries").
#   Needs python3 and sqlite3. Runs with HOME and XDG_* in the work folder.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
indexer="${1:?usage: bench_reused_names.sh LORVEX_INDEX LORVEX_QUERY EARLIER_LORVEX_INDEX [WORK_DIR]}"
query="${2:?LORVEX_QUERY}"
earlier="${3:?EARLIER_LORVEX_INDEX}"
work="${4:-/tmp/lorvex-bench-index}"
runs="${RUNS:-3}"
for tool in "$indexer" "$query" "$earlier"; do [[ -x "$tool" ]] || { echo "not found: $tool" >&2; exit 2; }; done
command -v sqlite3 > /dev/null || { echo "sqlite3 is needed" >&2; exit 2; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"

if [[ ! -f "$work/small.done" ]]; then
  rm -rf "$work/small"
  python3 "$here/make_bench_pngs.py" --out "$work/small" --count 100000 --min-bytes 3072 --max-bytes 5120 --a1111-only
  touch "$work/small.done"
fi
for set in a b; do
  if [[ ! -d "$work/reused-$set" ]]; then
    python3 "$here/make_bench_pngs.py" --out "$work/reused-$set" --count 1000 --min-bytes 3072 --max-bytes 5120 \
      --a1111-only --seed "$([[ $set == a ]] && echo 11 || echo 12)"
  fi
done

libraries="$work/reused-libraries"
reused="$work/reused"
rm -rf "$libraries" "$reused"
mkdir -p "$libraries"
# Each build's library: everything indexed, the reused images marked, then deleted and seen gone.
cp -r "$work/reused-a" "$reused"
for side in new earlier; do
  tool="$indexer"; [[ $side == earlier ]] && tool="$earlier"
  "$tool" --library "$libraries/$side" "$work/small" "$reused" > /dev/null 2>&1
  sqlite3 "$libraries/$side/LorvexV3.sqlite" <<SQL
INSERT OR REPLACE INTO review_states (media_file_id, favorite, delete_candidate, notes, updated_at)
  SELECT id, 1, 1, NULL, 1700000000 FROM media_files WHERE absolute_path LIKE '$reused/%';
INSERT OR REPLACE INTO delete_candidate_contents (media_file_id, content_sha256)
  SELECT id, content_sha256 FROM media_files WHERE absolute_path LIKE '$reused/%';
SQL
done
rm -rf "$reused"/*
for side in new earlier; do
  tool="$indexer"; [[ $side == earlier ]] && tool="$earlier"
  "$tool" --library "$libraries/$side" "$work/small" "$reused" > /dev/null 2>&1
  cp -r "$libraries/$side" "$libraries/$side-saved"
done
cp -r "$work/reused-b/." "$reused"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
minimum() { printf '%s\n' "$@" | sort -g | head -n 1; }
# Prints the restore's and the scan's seconds.
reused_scan() {
  local tool="$1" side="$2" start restored end
  start=$(now)
  rm -rf "$libraries/$side" && cp -r "$libraries/$side-saved" "$libraries/$side"
  restored=$(now)
  "$tool" --library "$libraries/$side" "$work/small" "$reused" > /dev/null 2>&1
  end=$(now)
  echo "$(seconds "$start" "$restored") $(seconds "$restored" "$end")"
}
# The first open of a library (restored from `saved` each time) by the first build's lorvex-query.
first_open() {
  local saved="$1" start
  rm -rf "$libraries/open" && cp -r "$saved" "$libraries/open"
  start=$(now)
  "$query" --library "$libraries/open" --limit 0 > /dev/null 2>&1
  seconds "$start" "$(now)"
}

declare -A scans restores
for ((run = 0; run < runs; ++run)); do
  for side in new earlier; do
    tool="$indexer"; [[ $side == earlier ]] && tool="$earlier"
    read -r restore scan < <(reused_scan "$tool" "$side")
    scans[$side]+="$scan "; restores[$side]+="$restore "
  done
done
# Both libraries as each build leaves them after the scan: the earlier one is of the earlier form.
"$query" --library "$libraries/new" --limit 0 > /dev/null 2>&1
migrated=(); current=()
for ((run = 0; run < runs; ++run)); do
  migrated+=("$(first_open "$libraries/earlier")")
  current+=("$(first_open "$libraries/new")")
done

echo "load:          $(uptime | sed 's/.*load average/load average/') on $(nproc) cores"
for side in new earlier; do
  # shellcheck disable=SC2086
  echo "reused names:  $side build: scan $(minimum ${scans[$side]})s (restore $(minimum ${restores[$side]})s)"
done
echo "first open:    of the earlier build's library $(minimum "${migrated[@]}")s, of its own $(minimum "${current[@]}")s"
