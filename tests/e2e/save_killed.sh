#!/usr/bin/env bash
# A save killed with SIGKILL at a random moment leaves the target whole: the picture that was
# there or the new one, byte for byte. morvik-render saves over the target again and again, each
# time the other of two pictures, each write slowed down by the fault-injection shim so that most kills land inside the save.
# A killed save cannot remove its hidden temporary file; the test removes those and counts them.
set -u
source "$(dirname "$0")/lib/fault_shim.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dir=$root/dir
mkdir "$dir"
cd "$dir" || exit 1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

KILLS=100
DELAY_US=150  # per write: 201 writes make a save of some 40 ms
pictures=("--steps 1000" "--type 2 --x 3 --y 3 --steps 2000")
for k in 0 1; do
    # shellcheck disable=SC2086
    "$MORVIK_RENDER" ${pictures[k]} -o "$root/picture$k.tga" || fail "reference picture $k"
done
cmp -s "$root/picture0.tga" "$root/picture1.tga" && fail "the two pictures are the same"
preload=$(shim_preload "$MORVIK_RENDER")

# save K: morvik-render writes picture K to pic.tga under the slowed shim, in the background.
save() {
    # shellcheck disable=SC2086
    env LD_PRELOAD="$preload" MORVIK_FAULT_DELAY_US=$DELAY_US \
        "$MORVIK_RENDER" ${pictures[$1]} -o pic.tga 2>/dev/null &
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# How long a whole slowed run takes here; the kills fall anywhere in it and a little after.
start=$(now_us)
save 1
wait $! || fail "a slowed save failed"
cmp -s pic.tga "$root/picture1.tga" || fail "a slowed save wrote something else"
window_us=$(($(now_us) - start))
window_us=$((window_us + window_us / 5))

held=1 kept=0 replaced=0 finished=0 temporaries=0
for ((kill = 1; kill <= KILLS; kill++)); do
    next=$((1 - held))
    wait_us=$(((RANDOM * 32768 + RANDOM) % window_us))
    save "$next"
    pid=$!
    sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null  # not a word about the kill
    status=$?
    if cmp -s pic.tga "$root/picture$next.tga"; then
        replaced=$((replaced + 1))
        held=$next
    elif cmp -s pic.tga "$root/picture$held.tga"; then
        [[ $status -eq 0 ]] && fail "kill $kill: the save ended well but left the old picture"
        kept=$((kept + 1))
    else
        fail "kill $kill after ${wait_us} us: pic.tga is neither picture ($(stat -c %s pic.tga) bytes)"
    fi
    [[ $status -eq 0 ]] && finished=$((finished + 1))
    for leftover in .pic.tga.*.tmp; do
        [[ -e $leftover ]] || continue
        temporaries=$((temporaries + 1))
        rm -f "$leftover"
    done
    [[ $(ls -A) == pic.tga ]] || fail "kill $kill: left in the directory: $(ls -A)"
done
echo "$KILLS kills within ${window_us} us: the old picture kept $kept times, the new one in" \
    "place $replaced times ($finished saves finished first), $temporaries temporary files left"
# Kills that all missed the save would prove nothing.
((temporaries >= KILLS / 5)) || fail "too few kills landed inside a save ($temporaries)"
echo PASS
