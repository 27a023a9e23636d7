#!/usr/bin/env bash
# Many saves to one name at the same moment all succeed, and what stays is one complete picture
# of those saved (never a mix, never a refusal): for a file that is replaced, and for one with a
# second name, which is written in place.
set -u
[[ -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK_RENDER is not set to the built program"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

SAVES=30
ROUNDS=50

# Each save paints a different number of steps, so each picture is different.
mkdir pictures
for ((i = 0; i < SAVES; i++)); do
    "$MORVIK_RENDER" --steps $((1000 + i)) -o pictures/$i.tga || fail "reference picture $i"
done
known=$(md5sum pictures/*.tga | cut -d' ' -f1 | sort)

save_all_at_once() { # NAME ROUND: every save must end with status 0
    local name=$1 round=$2 pids=() i
    for ((i = 0; i < SAVES; i++)); do
        "$MORVIK_RENDER" --steps $((1000 + i)) -o "$name" 2>>errors &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || fail "round $round, $name: save $i failed: $(cat errors)"
    done
    grep -qxF "$(md5sum <"$name" | cut -d' ' -f1)" <<<"$known" ||
        fail "round $round, $name: not one of the pictures ($(stat -c %s "$name") bytes)"
}

for ((round = 0; round < ROUNDS; round++)); do
    save_all_at_once pic.tga "$round"
done
[[ $(ls -A) == $'errors\npic.tga\npictures' ]] || fail "left behind: $(ls -A)"

ln pic.tga other.tga
for ((round = 0; round < ROUNDS / 4 + 1; round++)); do
    save_all_at_once pic.tga "$round"
    cmp -s pic.tga other.tga || fail "round $round: the second name lost the picture"
done
[[ ! -s errors ]] || fail "errors: $(cat errors)"
echo PASS
