#!/usr/bin/env bash
# A save that the file system refuses ends the run with the report and exit status 0, and leaves
# what was there before: no file, no temporary file, an old picture unchanged.
set -u
[[ -x "${MORVIK:-}" ]] || { echo "MORVIK is not set to the built program"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

mkdir DIR.TGA
echo "old picture" >OLD.TGA
before=$(ls -AR)

cases=(
    "NOPE/PIC|Path not found"
    'NOPE\PIC|Path not found'
    "DIR|Path/File access error"
    "C:|Bad file name"
    'A\|Bad file name'
    "A*|Bad file name"
    "A?|Bad file name"
    "C:PIC|Device unavailable"
)
for case in "${cases[@]}"; do
    name=${case%%|*} message=${case#*|}
    output=$(printf 'ab' | timeout 60 "$MORVIK" /T0 "/F$name" 2>&1)
    status=$?
    [[ $status -eq 0 ]] || fail "$name: exit status $status"
    grep -qF "$message in module MORVIKC  at address " <<<"$output" ||
        fail "$name: no '$message' report in: $output"
    grep -q "Saved file as" <<<"$output" && fail "$name: reported as saved"
    [[ $(ls -AR) == "$before" ]] || fail "$name: directory changed to: $(ls -AR)"
    [[ $(cat OLD.TGA) == "old picture" ]] || fail "$name: old picture changed"
done
echo PASS
