#!/usr/bin/env bash
# A save killed with SIGKILL at a random moment leaves the target whole, the picture that was
# there or the new one byte for byte, and nothing beside it: the new picture is written into a
# file without a name, which gets its hidden name only when it is whole, just before the rename.
# morvik (a TARGA) and morvik-render (TARGA, PNG, GIF) save over the target again and again, each
# time the other of two pictures, each write slowed down by the fault-injection shim so that many
# kills land inside the writing; on tmpfs and on a disk (ext4), the cases side by side. A kill
# between the naming and the rename (two system calls one after the other) may leave the whole
# new picture under its hidden name, and nothing else may be left. Where the file system has no
# unnamed files (the shim refuses them) a killed save may still leave its hidden temporary,
# written as far as it got: that case counts them. The test removes what is left.
set -u
source "$(dirname "$0")/lib/fault_shim.sh"
root=$(mktemp -d)
shm_root=
trap 'rm -rf "$root" ${shm_root:+"$shm_root"}' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

KILLS=50
# The two pictures of each program, and the slowing of each write: a save of some 40 ms.
render_pictures=("--steps 1000" "--type 2 --x 3 --y 3 --steps 2000")
morvik_pictures=("/T0" "/T2 /X3 /Y3")
declare -A delay_us=([TGA]=150 [tga]=150 [png]=150 [gif]=40000)

now_us() { echo $(($(date +%s%N) / 1000)); }

# kill_saves PROGRAM FORMAT FOLDER NAMED_ONLY: the kills of one case in FOLDER (its reference
# pictures beside it), where NAMED_ONLY non-empty refuses unnamed files; prints its summary.
kill_saves() {
    local program=$1 format=$2 dir=$3 named_only=$4 target pictures preload
    mkdir -p "$dir" && cd "$dir" || fail "no folder $dir"
    if [[ $program == MORVIK ]]; then
        target=PIC.$format
        pictures=("${morvik_pictures[@]}")
    else
        target=pic.$format
        pictures=("${render_pictures[@]}")
    fi
    local where="${program,,} $format on $(df --output=fstype . | tail -n 1)${named_only:+, without unnamed files}"
    preload=$(shim_preload "${!program}")
    # save K: picture K to the target, in the background.
    save() {
        local environment=(LD_PRELOAD="$preload" MORVIK_FAULT_DELAY_US=${delay_us[$format]})
        [[ -n $named_only ]] && environment+=(MORVIK_FAULT_NO_UNNAMED_FILES=1)
        if [[ $program == MORVIK ]]; then
            # shellcheck disable=SC2086
            printf 'ab' | env "${environment[@]}" "$MORVIK" ${pictures[$1]} /FPIC >/dev/null 2>&1 &
        else
            # shellcheck disable=SC2086
            env "${environment[@]}" "$MORVIK_RENDER" ${pictures[$1]} -o "$target" 2>/dev/null &
        fi
    }
    local k
    for k in 0 1; do
        save "$k"
        wait $! || fail "$where: reference picture $k"
        mv "$target" "$dir.picture$k" || fail "$where: no reference picture $k"
    done
    cmp -s "$dir.picture0" "$dir.picture1" && fail "$where: the two pictures are the same"
    # How long a whole slowed run takes here; the kills fall anywhere in it and a little after.
    local start window_us
    start=$(now_us)
    save 1
    wait $! || fail "$where: a slowed save failed"
    cmp -s "$target" "$dir.picture1" || fail "$where: a slowed save wrote something else"
    window_us=$(($(now_us) - start))
    window_us=$((window_us + window_us / 5))
    local held=1 kept=0 replaced=0 finished=0 writing=0 temporaries=0 named=0 kill next wait_us pid status
    for ((kill = 1; kill <= KILLS; kill++)); do
        next=$((1 - held))
        wait_us=$(((RANDOM * 32768 + RANDOM) % window_us))
        save "$next"
        pid=$!
        sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"
        # The file in progress open at the kill, unnamed or under its hidden name.
        find "/proc/$pid/fd" \( -lname "$PWD/#* (deleted)" -o -lname "$PWD/.$target.*.tmp" \) \
            2>/dev/null | grep -q . && writing=$((writing + 1))
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null  # not a word about the kill
        status=$?
        if cmp -s "$target" "$dir.picture$next"; then
            replaced=$((replaced + 1))
            held=$next
        elif cmp -s "$target" "$dir.picture$held"; then
            [[ $status -eq 0 ]] && fail "$where, kill $kill: the save ended well but left the old picture"
            kept=$((kept + 1))
        else
            fail "$where, kill $kill after $wait_us us: $target is neither picture"
        fi
        [[ $status -eq 0 ]] && finished=$((finished + 1))
        local leftover
        for leftover in ."$target".*.tmp; do
            [[ -e $leftover ]] || continue
            if [[ -n $named_only ]]; then
                temporaries=$((temporaries + 1))
            elif cmp -s "$leftover" "$dir.picture$next" && [[ $held != "$next" ]]; then
                named=$((named + 1))
            else
                fail "$where, kill $kill after $wait_us us: left $leftover"
            fi
            rm -f "$leftover"
        done
        [[ $(ls -A) == "$target" ]] || fail "$where, kill $kill: left in the folder: $(ls -A)"
    done
    # Kills that all missed the writing would prove nothing.
    ((writing >= KILLS / 5)) || fail "$where: too few kills landed inside the writing ($writing)"
    echo "$where: $KILLS kills within $window_us us, $writing while the file was written:" \
        "the old picture kept $kept times, the new one in place $replaced times ($finished" \
        "saves finished first), $temporaries hidden temporaries left, $named whole new pictures" \
        "left under their hidden name (killed between the naming and the rename)"
}

folders=("$root")
if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
    shm_root=$(mktemp -d -p /dev/shm)
    folders+=("$shm_root")
else
    echo "no tmpfs at /dev/shm: the disk alone"
fi
[[ $(df --output=fstype "$root" | tail -n 1) == tmpfs ]] && echo "note: $root is itself on tmpfs"

cases=0
for folder in "${folders[@]}"; do
    (kill_saves MORVIK TGA "$folder/morvik-tga" "") >"$folder/morvik-tga.out" 2>&1 &
    for format in tga png gif; do
        (kill_saves MORVIK_RENDER "$format" "$folder/render-$format" "") \
            >"$folder/render-$format.out" 2>&1 &
    done
    cases=$((cases + 4))
done
(kill_saves MORVIK_RENDER tga "$root/render-tga-named" yes) >"$root/render-tga-named.out" 2>&1 &
cases=$((cases + 1))
failed=0
for _ in $(seq "$cases"); do
    wait -n || failed=1
done
for folder in "${folders[@]}"; do cat "$folder"/*.out; done
((failed == 0)) || fail "a case failed"
echo PASS
