#!/usr/bin/env bash
# The main thread while Sync All Folders and a resumed indexing run over a library of COUNT
# (150,000) images, for this tree and an earlier commit side by side, in one run: bench_stalls'
# scenarios
#   syncAll  the library section's menu, Sync All Folders, confirmed: until the sync has ended;
#   catchUp  20,000 new images registered, the window closed once a third of them are indexed, and
#            opened again: until the launch has resumed that indexing and caught up;
# each on two processors (taskset -c CPUS, default 0,1), the builds taking turns, ROUNDS (3) rounds
# each. Per scenario and build: the main thread's longest single event (median and largest over
# the rounds) and the events over THRESHOLD (30) ms (median and largest), in wall time; then the
# most main-thread CPU time one event took and the events whose CPU time alone was over THRESHOLD
# (median and largest). On a machine whose other work takes the processors the wall times count
# the waits for one too; the CPU figures are the window's own work. Goal: none over 30 ms.
#
# Both builds are release builds of bench_stalls made here: this tree's in build/release, and the
# earlier commit's in a worktree of it (EARLIER_TREE, default WORK/earlier-tree, added when missing)
# with this tree's bench_stalls and its clock copied in, so both measure alike. JOBS (4) builds.
# The stall monitor's lines (what each event over the threshold was) go to WORK/round.log.
# Both run over the same libraries (made once in WORK, default /tmp/lorvex-bench-sync-resume, by the
# first build that needs them; delete it to start over; the first launch over them makes every
# thumbnail and can take long).
#
# Usage: bench/app/bench_sync_resume.sh EARLIER_COMMIT
#   COUNT, ROUNDS, CPUS, THRESHOLD, JOBS, WORK and EARLIER_TREE change the above.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tree="$(cd "$here/../.." && pwd)"
earlier="${1:?usage: bench_sync_resume.sh EARLIER_COMMIT}"
work="${WORK:-/tmp/lorvex-bench-sync-resume}"
earlier_tree="${EARLIER_TREE:-$work/earlier-tree}"
count="${COUNT:-150000}"
rounds="${ROUNDS:-3}"
cpus="${CPUS:-0,1}"
threshold="${THRESHOLD:-30}"
jobs="${JOBS:-4}"
scenarios=(syncAll catchUp)
measured=(bench/app/bench_stalls.cpp bench/app/main_thread_busy_clock.h bench/app/main_thread_busy_clock.cpp)
mkdir -p "$work"

build_release() {
  (cd "$1" && cmake --preset release > /dev/null && cmake --build --preset release -j "$jobs" --target bench_stalls) \
    > "$work/build.log" 2>&1 || {
    echo "the release build of $1 failed; see $work/build.log" >&2
    exit 2
  }
}
if [[ ! -d "$earlier_tree" ]]; then
  git -C "$tree" worktree add --detach "$earlier_tree" "$earlier" > /dev/null
fi
[[ "$(git -C "$earlier_tree" rev-parse HEAD)" == "$(git -C "$tree" rev-parse "$earlier^{commit}")" ]] || {
  echo "$earlier_tree is not at $earlier" >&2
  exit 2
}
for file in "${measured[@]}"; do cp "$tree/$file" "$earlier_tree/$file"; done
echo "building this tree and $earlier in release" >&2
build_release "$tree"
build_release "$earlier_tree"
builds=("$tree/build/release" "$earlier_tree/build/release")
names=("this" "$earlier")
unset DISPLAY WAYLAND_DISPLAY

# One round of one scenario with one build: "longest over cpu cpu-over" on stdout.
round() {
  local build="$1" scenario="$2" log="$work/round.log"
  QT_QPA_PLATFORM=offscreen taskset -c "$cpus" "$build/bench/app/bench_stalls" --work "$work" \
    --count "$count" --scenarios "$scenario" --threshold "$threshold" --rounds 1 --show-stalls \
    > "$log.out" 2>> "$log" || {
    echo "bench_stalls failed ($build, $scenario); see $log" >&2
    exit 1
  }
  # The table's row: scenario, median, max, over, cpu, cpu-over, event (one round: median = max).
  awk -v s="$scenario" '$1 == s { print $3, $4, $5, $6 }' "$log.out"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }

declare -A longest over cpu cpuover
for ((r = 1; r <= rounds; ++r)); do
  for scenario in "${scenarios[@]}"; do
    for i in "${!builds[@]}"; do
      echo "round $r: $scenario, ${names[$i]}" >&2
      echo "== round $r: $scenario, ${names[$i]}" >> "$work/round.log"
      read -r ms events busy busyover < <(round "${builds[$i]}" "$scenario")
      [[ -n "${busyover:-}" ]] || { echo "no figures for $scenario (${names[$i]})" >&2; exit 1; }
      echo "  longest ${ms} ms, ${events} over ${threshold} ms; cpu: longest ${busy} ms, ${busyover} over" >&2
      longest[$scenario,$i]+="$ms "
      over[$scenario,$i]+="$events "
      cpu[$scenario,$i]+="$busy "
      cpuover[$scenario,$i]+="$busyover "
    done
  done
done

printf 'library: %s images; 20000 new for catchUp; taskset -c %s; %s round(s) per build\n' "$count" "$cpus" "$rounds"
printf '%-8s %-8s %21s %21s %10s %21s\n' "pass" "build" "longest ms (med, max)" "over ${threshold} ms (med, max)" \
  "cpu ms max" "cpu over (med, max)"
for scenario in "${scenarios[@]}"; do
  for i in "${!builds[@]}"; do
    # shellcheck disable=SC2086
    printf '%-8s %-8s %10s %10s %10s %10s %10s %10s %10s\n' "$scenario" "${names[$i]}" \
      "$(median ${longest[$scenario,$i]})" "$(largest ${longest[$scenario,$i]})" \
      "$(median ${over[$scenario,$i]})" "$(largest ${over[$scenario,$i]})" "$(largest ${cpu[$scenario,$i]})" \
      "$(median ${cpuover[$scenario,$i]})" "$(largest ${cpuover[$scenario,$i]})"
  done
done
