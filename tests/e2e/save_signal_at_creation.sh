#!/usr/bin/env bash
# A signal that ends the program while the hidden temporary file gets its name leaves no
# temporary behind, in morvik and in morvik-render: the fault-injection shim holds the call that
# made the name (the link of the unnamed file, or the creation where the file system has no
# unnamed files) and the signal is sent in that moment.
set -u
set -m  # background jobs keep SIGINT as a shell without job control would not
source "$(dirname "$0")/lib/fault_shim.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dir=$root/dir report=$root/report
mkdir "$dir"
cd "$dir" || exit 1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# held PROGRAM SIGNAL UNNAMED: starts PROGRAM's save under the shim, signals it while the creation is
# held, and checks how it ended and what it left.
held() {
    local program=$1 signal=$2 unnamed=$3 pid status number
    rm -f "$report"
    local environment=(LD_PRELOAD="$(shim_preload "${!program}")" MORVIK_FAULT_HOLD_CREATE_US=2000000
        MORVIK_FAULT_REPORT="$report" MORVIK_FAULT_NO_UNNAMED_FILES=$((1 - unnamed)))
    if [[ $program == MORVIK ]]; then
        printf 'ab' | env "${environment[@]}" "$MORVIK" /T0 /FPIC >/dev/null 2>&1 &
    else
        env "${environment[@]}" "$MORVIK_RENDER" --steps 1000 -o pic.tga >/dev/null 2>&1 &
    fi
    pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q '^created ' "$report" 2>/dev/null && break
        sleep 0.05
    done
    grep -q "^created .*\\.tmp$" "$report" 2>/dev/null || fail "$program, unnamed files $unnamed: no temporary was created: $(cat "$report" 2>&1)"
    kill "-$signal" "$pid"
    wait "$pid"
    status=$?
    number=$(kill -l "$signal")
    [[ $status -eq $((128 + number)) ]] || fail "$program, SIG$signal, unnamed files $unnamed: exit status $status"
    [[ -z $(ls -A) ]] || fail "$program, SIG$signal, unnamed files $unnamed: left behind: $(ls -A)"
}

for program in MORVIK MORVIK_RENDER; do
    for signal in INT TERM HUP; do
        for unnamed in 1 0; do
            held "$program" "$signal" "$unnamed"
        done
    done
done
echo PASS
