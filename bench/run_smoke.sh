#!/bin/sh
# run_smoke.sh PROGRAM [ARGUMENT]...
#
# Runs a benchmark's smoke run with a home, XDG folders and a temporary folder of its own (the
# offscreen platform for the views), all removed afterwards: a smoke run never touches the user's
# files, nor a library a real run left in the temporary folder. Exits with the program's status.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lorvex-bench-smoke-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
for folder in home config data cache state runtime tmp; do mkdir -p "$scratch/$folder"; done
chmod 700 "$scratch/runtime"
status=0
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" \
  TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen "$@" || status=$?
exit "$status"
