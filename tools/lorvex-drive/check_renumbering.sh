#!/usr/bin/env bash
# Four marked images renumbered keep their marks on their bytes. In a copy of the real-image
# fixtures four images of one folder are named img1.png to img4.png and made the newest, and given
# four different states (img4 a delete candidate, img3 both marks, img2 a favourite, img1 none).
# They are renumbered by one (img4 to img5 first, img1 to img2 last), half a second apart with
# monitoring running, then once more while closed. After each, every mark is where its bytes are:
# compared by the files' SHA-256, not by their names.
# Usage: check_renumbering.sh LORVEX_DRIVE LORVEX_QUERY FIXTURES_DIR; 77 without fixtures.
set -euo pipefail
drive="$1" query="$2" fixtures="$3"
[[ -d "$fixtures" ]] || exit 77
source "$(dirname "$0")/sandbox.sh"
fail() { echo "check_renumbering: $*" >&2; exit 1; }
drive() { in_sandbox "$drive" --library "$work/library" "$@" 2>> "$work/stderr" || fail "exited $?: $*"; }
# The contents of the listed images, one per line, sorted.
contents() {
  "$query" --library "$work/library" --limit 1000 "$@" 2> /dev/null | sed -n 's/.*"path":"\([^"]*\)".*/\1/p' |
    while read -r path; do sha256sum "$path" | cut -d' ' -f1; done | sort
}
favorites() { { contents --favorite; contents --favorite --delete-candidate; } | sort; }

folder="$(dirname "$(find "$work/pictures" -mindepth 2 -name '*.png' -size +1k ! -path '*/bad_images/*' | sort | head -n 1)")"
mapfile -t images < <(find "$folder" -maxdepth 1 -name '*.png' -size +1k | sort | head -n 4)
[[ "${#images[@]}" == 4 ]] || fail "no four images in one folder"
now="$(date +%s)"
for n in 1 2 3 4; do
  mv "${images[$((n - 1))]}" "$folder/img$n.png"
  touch -d "@$((now + 100 * n))" "$folder/img$n.png"
done
sum() { sha256sum "$folder/$1" | cut -d' ' -f1; }
# The newest first: img4, img3, img2, img1. Favourites on the first three, then off the first; delete
# marks on the first two.
drive "$work/pictures" -- favorite 3 -- favorite 1 -- mark 2 > /dev/null
expectedDelete="$(printf '%s\n' "$(sum img4.png)" "$(sum img3.png)" | sort)"
expectedFavorite="$(printf '%s\n' "$(sum img3.png)" "$(sum img2.png)" | sort)"
check() {
  [[ "$(contents --delete-candidate)" == "$expectedDelete" ]] || fail "$1: the delete marks are not on their bytes"
  [[ "$(favorites)" == "$expectedFavorite" ]] || fail "$1: the favourites are not on their bytes"
}
check "before"

renumber=()
for n in 4 3 2 1; do renumber+=(-- move "$folder/img$n.png" "$folder/img$((n + 1)).png" -- wait 0.5); done
drive -- wait 3 "${renumber[@]}" -- wait 5 > /dev/null
check "renumbered while running"

for n in 5 4 3 2; do mv "$folder/img$n.png" "$folder/img$((n + 1)).png"; done
drive -- wait 3 > /dev/null
check "renumbered while closed"
