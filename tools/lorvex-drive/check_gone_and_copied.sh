#!/usr/bin/env bash
# Marks stay with the bytes they were given on when images go and come the ways generators and
# file managers make them, in a copy of the real-image fixtures. The first result is made a
# favourite and a delete candidate, then:
# - deleted, the library sees it go (with monitoring; at a launch), and another image is written
#   under its name: that image is neither; the deleted file put back elsewhere is both again;
# - moved to the Trash, and another image written under its name while closed: neither;
# - moved to another folder by a copy that keeps its time and a delete (as `mv` across file
#   systems does), 6 seconds apart with monitoring, and with the program closed between the two:
#   the copy is both.
# Usage: check_gone_and_copied.sh LORVEX_DRIVE LORVEX_QUERY FIXTURES_DIR; 77 without fixtures.
set -euo pipefail
drive="$1" query="$2" fixtures="$3"
[[ -d "$fixtures" ]] || exit 77
source "$(dirname "$0")/sandbox.sh"
fail() { echo "check_gone_and_copied: $*" >&2; exit 1; }
drive() { in_sandbox "$drive" --library "$work/$library" "$@" 2>> "$work/stderr" || fail "exited $?: $*"; }
# The live images with marks, one a line: the path, then "favourite" and "candidate" as they hold
# (the results leave delete candidates out; the candidates' query finds them).
marks() {
  { "$query" --library "$work/$library"; "$query" --library "$work/$library" --delete-candidate; } 2> /dev/null |
    sed -n 's/^{"path":"\([^"]*\)".*"favorite":\(true\|false\),"deleteCandidate":\(true\|false\).*/\1 \2 \3/p' |
    sed -e 's/ true true$/ favourite candidate/' -e 's/ true false$/ favourite/' -e 's/ false true$/ candidate/' \
      -e '/ false false$/d' | sort -u
}
# A fresh library over a fresh copy of the pictures: its first result (an image that reads whole,
# made the newest), and an image of other bytes.
start() {
  library="$1"
  pictures="$work/pictures-$library"
  cp -r "$work/pictures" "$pictures"
  local newest
  newest="$(find "$pictures" -mindepth 2 -name '*.png' -size +1k ! -path '*/bad_images/*' | sort | head -n 1)"
  touch -d "@$(($(date +%s) + 120))" "$newest"
  first="$(drive "$pictures" | sed -n '/^results: /{n;s/^  //p;q}')"
  [[ "$first" == "$newest" ]] || fail "$library: $newest is not the first result"
  other="$(find "$pictures" -name '*.png' ! -path "$first" ! -path '*/bad_images/*' | sort | head -n 1)"
  cmp -s "$first" "$other" && fail "$library: no image of other bytes"
  return 0
}
marked=(-- favorite 1 -- mark 1)
expect() {  # what, the marks expected (as marks prints them)
  [[ "$(marks)" == "$2" ]] || fail "$1: the marks are [$(marks)], not [$2]"
}

start monitored
drive -- wait 3 "${marked[@]}" -- move "$first" "$work/gone.png" -- wait 5 -- write "$first" "$other" \
  -- wait 5 > /dev/null
expect "a new image where a deleted one was (monitored)" ""
restored="$(dirname "$first")/restored.png"
mv "$work/gone.png" "$restored"
drive -- wait 3 > /dev/null
expect "the deleted file put back elsewhere" "$restored favourite candidate"

start closed
drive "${marked[@]}" > /dev/null
mv "$first" "$work/gone.png"
drive -- wait 3 > /dev/null
cp "$other" "$first"
drive -- wait 3 > /dev/null
expect "a new image where a deleted one was (closed)" ""

start trashed
output="$(drive "${marked[@]}" -- trash-review -- trash --loaded)"
grep -q "^trash summary: requested 1 trashed 1 failed 0$" <<< "$output" || fail "the image was not trashed"
cp "$other" "$first"
drive -- wait 3 > /dev/null
expect "a new image where a trashed one was" ""

start copied
moved="$pictures/moved/$(basename "$first")"
mkdir -p "$(dirname "$moved")"
drive -- wait 3 "${marked[@]}" -- copy "$first" "$moved" -- wait 6 -- move "$first" "$work/copied.png" \
  -- wait 5 > /dev/null
expect "moved by a copy and a delete (monitored)" "$moved favourite candidate"

start copiedWhileClosed
moved="$pictures/moved/$(basename "$first")"
mkdir -p "$(dirname "$moved")"
drive -- wait 3 "${marked[@]}" -- copy "$first" "$moved" -- wait 5 > /dev/null
mv "$first" "$work/copied-closed.png"
drive -- wait 3 > /dev/null
expect "moved by a copy and a delete (closed between)" "$moved favourite candidate"
