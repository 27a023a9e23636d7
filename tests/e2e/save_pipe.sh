#!/usr/bin/env bash
# A run with a save name and keys from a pipe writes the picture file and reports its name; a
# longer file of that name is replaced whole.
set -u
[[ -x "${MORVIK:-}" ]] || { echo "MORVIK is not set to the built program"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

check_saved() {
    local output=$1 status=$2
    [[ $status -eq 0 ]] || fail "exit status $status"
    grep -q "Saved file as PIC.TGA" <<<"$output" || fail "no closing line in: $output"
    [[ $(stat -c %s PIC.TGA) -eq 192018 ]] || fail "PIC.TGA has $(stat -c %s PIC.TGA) bytes"
    [[ $(od -An -tx1 -N18 PIC.TGA | tr -d ' \n') == 0000020000000000000000004001c8001800 ]] ||
        fail "header $(od -An -tx1 -N18 PIC.TGA)"
    [[ $(ls -A) == PIC.TGA ]] || fail "left behind: $(ls -A)"
}

output=$(printf 'ab' | timeout 60 "$MORVIK" /T0 /FPIC 2>&1)
check_saved "$output" $?
first=$(md5sum <PIC.TGA)

# The same keys paint the same picture: over a longer file the result is that picture alone.
head -c 300000 /dev/zero >PIC.TGA
output=$(printf 'ab' | timeout 60 "$MORVIK" /T0 /FPIC 2>&1)
check_saved "$output" $?
[[ $(md5sum <PIC.TGA) == "$first" ]] || fail "second save differs from the first"
echo PASS
