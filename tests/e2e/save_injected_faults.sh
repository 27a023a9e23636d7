#!/usr/bin/env bash
# Each write, fsync, link (the naming of the unnamed file), rename and close call of a save fails
# in turn, one run each, through the fault-injection shim, until a run makes no call of that kind
# any more: in morvik (keys from a pipe) and in morvik-render, over an old file and where there
# was none. After every run the target is the old file or the new picture, byte for byte, nothing
# else is left beside it, and the failure is reported: morvik's report on standard output and the
# file and the reason on standard error (exit status 1), morvik-render's one line on standard
# error with exit status 1. Only a close of a descriptor that held none of the picture (the old
# file, opened to check it; the folder, opened to work in and to sync) may fail unreported, and
# then the new picture is in place.
set -u
source "$(dirname "$0")/lib/fault_shim.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dir=$root/dir report=$root/report
mkdir "$dir"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The pictures the two commands save when nothing fails, made without the shim.
(cd "$dir" && printf 'ab' | timeout 60 "$MORVIK" /T0 /FPIC >/dev/null) || fail "morvik reference"
mv "$dir/PIC.TGA" "$root/morvik.tga"
(cd "$dir" && timeout 60 "$MORVIK_RENDER" --steps 1000 -o pic.tga) || fail "morvik-render reference"
mv "$dir/pic.tga" "$root/render.tga"
head -c 192018 /dev/urandom >"$root/old.tga"
declare -A preload=([MORVIK]=$(shim_preload "$MORVIK") [MORVIK_RENDER]=$(shim_preload "$MORVIK_RENDER"))

# One run under the shim. Sets: status, out, err, reason (the system's words for the injected
# error), injected (the report line, empty when the run made fewer calls of that kind).
run_saving() {
    local program=$1 call=$2 n=$3 error=EIO
    reason="Input/output error"
    [[ $call == write ]] && error=ENOSPC reason="No space left on device"
    rm -f "$report"
    local environment=(LD_PRELOAD="${preload[$program]}" MORVIK_FAULT_CALL="$call"
        MORVIK_FAULT_AT="$n" MORVIK_FAULT_ERRNO="$error" MORVIK_FAULT_REPORT="$report")
    if [[ $program == MORVIK ]]; then
        out=$(cd "$dir" && printf 'ab' | timeout 60 env "${environment[@]}" "$MORVIK" /T0 /FPIC 2>"$root/err")
    else
        out=$(cd "$dir" && timeout 60 env "${environment[@]}" "$MORVIK_RENDER" --steps 1000 -o pic.tga 2>"$root/err")
    fi
    status=$?
    err=$(<"$root/err")
    injected=$(cat "$report" 2>/dev/null)
}

# Sets said to what the run said, "saved" or "failed"; anything else fails the test.
read_outcome() {
    local program=$1 message=$2
    if [[ $program == MORVIK ]]; then
        if grep -qF "$message in module MORVIKC  at address " <<<"$out"; then
            grep -q "Saved file as" <<<"$out" && fail "morvik reported a failure and the save"
            [[ $status -eq 1 ]] || fail "morvik exit status $status after the report"
            [[ $err == "morvik: cannot save PIC.TGA: $reason" ]] || fail "morvik stderr: $err"
            said=failed
        elif grep -q "^Saved file as PIC.TGA$" <<<"$out"; then
            [[ $status -eq 0 && -z $err ]] || fail "morvik saved: status $status, stderr: $err"
            said=saved
        else
            fail "morvik said neither: $out"
        fi
    elif [[ $status -eq 1 && $err == "morvik-render: $message: pic.tga" ]]; then
        said=failed
    elif [[ $status -eq 0 && -z $err ]]; then
        said=saved
    else
        fail "morvik-render: status $status, stderr: $err"
    fi
}

# Checks the directory after a run: only the target, holding the old file or the new picture.
# Sets state to which.
read_target_state() {
    local target=$1 new=$2 had_old=$3 listing
    listing=$(ls -A "$dir")
    if [[ -z $listing && $had_old == no ]]; then
        state=old
        return
    fi
    [[ $listing == "$(basename "$target")" ]] || fail "left in the directory: $listing"
    if cmp -s "$target" "$new"; then
        state=new
    elif [[ $had_old == yes ]] && cmp -s "$target" "$root/old.tga"; then
        state=old
    else
        fail "$target is neither the old file nor the new picture ($(stat -c %s "$target") bytes)"
    fi
}

check_program() {
    local program=$1 name=$2 new=$3 had_old=$4 call n summary="" reported=0 in_place=0 unreported=0
    local target="$dir/$name"
    for call in write fsync link rename close; do
        local message="Device I/O error"
        [[ $call == write ]] && message="Disk full"
        for ((n = 1; ; n++)); do
            rm -rf "${dir:?}"/* "$dir"/.[!.]*
            [[ $had_old == yes ]] && cp "$root/old.tga" "$target"
            run_saving "$program" "$call" "$n"
            read_outcome "$program" "$message"
            read_target_state "$target" "$new" "$had_old"
            local where="$program, old file: $had_old, $call $n"
            if [[ -z $injected ]]; then
                [[ $said == saved && $state == new ]] || fail "$where: no fault, yet $said, $state"
                break
            fi
            if [[ $said == failed ]]; then
                reported=$((reported + 1))
                [[ $state == new ]] && in_place=$((in_place + 1))
                continue
            fi
            # The save went on: only a close of what held none of the picture may be passed over.
            [[ $call == close && ! $injected =~ \.tmp$ && $state == new ]] ||
                fail "$where: '$injected' passed over ($state)"
            unreported=$((unreported + 1))
        done
        ((n > 1)) || fail "$program made no $call call: the shim does not see them"
        summary+=" $call $((n - 1))"
    done
    [[ $summary =~ write\ ([0-9]+) ]] && ((BASH_REMATCH[1] >= 201)) ||
        fail "$program: fewer writes than a header and 200 rows:$summary"
    echo "$program, old file: $had_old: calls$summary; $reported failures reported" \
        "($in_place with the new picture already in place), $unreported closes passed over"
}

for had_old in yes no; do
    check_program MORVIK PIC.TGA "$root/morvik.tga" "$had_old"
    check_program MORVIK_RENDER pic.tga "$root/render.tga" "$had_old"
done
echo PASS
