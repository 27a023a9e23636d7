#!/usr/bin/env bash
# Failure reports with standard input and output redirected: the report line goes into the
# transcript below the earlier text, no key is asked for, the option is named in one line on
# standard error, and the exit status is 1, also when the output cannot be written at all.
# (Every input byte is a key, so a run with redirected input paints one step; the failure while
# painting is tested at a terminal, in failure_tmux.sh.)
set -euo pipefail
: "${MORVIK:?path of the morvik program}" "${MORVIK_SOURCE:?path of the source tree}"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The location the report must show for the parser's conversion of a multiplier's digits:
# the folded FNV-1a hash of the file's base name and the line of the call, in hex.
expected_location() {
    local file=$1 line
    line=$(grep -n '= round_to_int(' "$MORVIK_SOURCE/src/driver/$file" | head -n1 | cut -d: -f1)
    python3 - "$file" "$line" <<'PY'
import sys
h = 2166136261
for b in sys.argv[1].encode():
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
print("%04X:%04X" % ((h >> 16) ^ (h & 0xFFFF), int(sys.argv[2]) & 0xFFFF))
PY
}

# /X32768: the welcome block, then an empty row and the report; nothing else.
status=0
printf 'ab' | "$MORVIK" /X32768 >out 2>err || status=$?
[[ $status -eq 1 ]] || fail "exit status $status after the overflow report"
[[ $(head -n1 out) == "Welcome to MORVIK version C" ]] || fail "no welcome block: $(cat out)"
grep -qx 'Parsing command line.../X32768' out || fail "command text not echoed"
report="Overflow in module MORVIKC  at address $(expected_location option_parser.cpp)"
[[ $(tail -n2 out) == $'\n'"$report" ]] || fail "report lines: $(tail -n3 out | od -c | head)"
[[ $(tail -c1 out | od -An -c | tr -d ' ') == '\n' ]] || fail "report line not ended"
for unwanted in "X multiplier is" "Hit any key" "Any Key to Plot"; do
    ! grep -q "$unwanted" out || fail "unexpected \"$unwanted\" in the transcript"
done
[[ $(cat err) == "morvik: /X32768 is out of range (-32768 to 32767)" ]] ||
    fail "standard error: $(cat err)"

# Report lines written before the failure stay; the /Y digits overflow at the same call.
printf 'ab' | "$MORVIK" /T3 /Y32769 >out2 2>err2 || true
[[ $(tail -n3 out2) == "Picture Type is BOXes with Scaling"$'\n\n'"$report" ]] ||
    fail "after a report line: $(tail -n3 out2)"
[[ $(cat err2) == "morvik: /Y32769 is out of range (-32768 to 32767)" ]] ||
    fail "standard error: $(cat err2)"

# The same run again reports the same location.
printf 'ab' | "$MORVIK" /X32768 >again 2>/dev/null || true
cmp -s out again || fail "two runs report differently"

# Standard output closed, or a pipe whose reader is gone: the program still ends cleanly.
status=0
"$MORVIK" /X32768 </dev/null >&- 2>err || status=$?
[[ $status -eq 1 ]] || fail "exit status $status with standard output closed"
[[ $(cat err) == "morvik: /X32768 is out of range (-32768 to 32767)" ]] ||
    fail "standard error with standard output closed: $(cat err)"
status=$(python3 - "$MORVIK" <<'PY'
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
run = subprocess.run([sys.argv[1], "/X32768"], stdin=subprocess.DEVNULL, stdout=write_end,
                     stderr=subprocess.DEVNULL)
print(run.returncode)
PY
)
[[ $status -eq 1 ]] || fail "exit status $status writing into a broken pipe"

echo PASS
