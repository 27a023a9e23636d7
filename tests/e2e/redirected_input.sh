#!/usr/bin/env bash
# Standard input from a pipe or a file: every keyboard check reads one byte, and the end of the
# input ends the program at once with exit status 0, wherever it stands.
set -euo pipefail
: "${MORVIK:?path of the morvik program}"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

PROMPT="         >>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"
CLOSING1="You did not specify a /Fsavename to write a TARGA 24-bit file."
CLOSING2="I hope you captured the screen with a TSR"

run() { # run INPUT OPTIONS...: the transcript in out, the exit status checked
    local input=$1 status=0
    shift
    printf "$input" | timeout 20 "$MORVIK" "$@" >out 2>err || status=$?
    [[ $status -eq 0 ]] || fail "exit status $status for input '$input' and $*"
    [[ ! -s err ]] || fail "standard error: $(cat err)"
}
welcome_block_ok() { # the welcome block, the notice, the command echo, in order
    [[ $(sed -n 1p out) == "Welcome to MORVIK version C" ]] || fail "first row: $(sed -n 1p out)"
    [[ $(sed -n 6p out) == "" ]] || fail "row 6 not empty"
    [[ $(sed -n 7p out) == "Parsing command line...$1" ]] || fail "echo: $(sed -n 7p out)"
    [[ $(sed -n 8p out) == "" ]] || fail "row 8 not empty"
}

# Two bytes: one ends the prompt, the next the painting; then the closing lines end the run.
run 'ab' /T0
welcome_block_ok /T0
grep -qxF "$PROMPT" out || fail "no prompt line"
[[ $(tail -n 2 out | head -n 1) == "$CLOSING1" && $(tail -n 1 out) == "$CLOSING2" ]] ||
    fail "closing lines: $(tail -n 3 out)"
# The prompt checked the input once: exactly one mark, alone on its row before the closing lines.
[[ $(tail -n 3 out | head -n 1) == "." ]] || fail "marks row: '$(tail -n 3 out | head -n 1)'"

# One byte: it ends the prompt, and the painter's first check meets the end of the input.
run 'a' /T0
welcome_block_ok /T0
[[ $(tail -n 1 out) == "." ]] || fail "after the end of input: '$(tail -n 1 out)'"
! grep -qF "$CLOSING1" out || fail "closing lines written after the end of the input"

# No input at all: the prompt's first check ends the run, the text before it is all there.
run '' /t2 /x3
welcome_block_ok "/T2 /X3"
[[ $(tail -n 1 out) == "." ]] || fail "empty input: last row '$(tail -n 1 out)'"

# A file on standard input works as a pipe does, and a command echo longer than the rest of
# the row starts on the next row, as on the screen.
long="/T1$(printf ' %.0s' {1..54})"  # 57 characters: stays on the row of "Parsing..."
printf 'ab' >keys
status=0
"$MORVIK" "$long" <keys >out 2>err || status=$?
[[ $status -eq 0 ]] || fail "exit status $status with a file as input"
[[ $(sed -n 7p out) == "Parsing command line...$long" ]] || fail "57-character echo"
[[ $(tail -n 1 out) == "$CLOSING2" ]] || fail "file input: $(tail -n 1 out)"
run 'ab' "${long}X"
[[ $(sed -n 7p out) == "Parsing command line..." && $(sed -n 8p out) == "${long}X" ]] ||
    fail "58-character echo: $(sed -n 7,8p out)"
echo PASS
