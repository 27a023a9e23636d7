#!/usr/bin/env bash
# The closing block on standard error at a terminal, after the terminal is restored: the steps
# painted and the morvik-render command that paints the same picture again (run here as printed,
# its file compared with the saved one byte for byte; after a refused name, with the picture
# morvik-render paints for those settings), every warning about a bad MORVIK_* value once more,
# and nothing of it when standard error is redirected.
set -euo pipefail
: "${MORVIK_RENDER:?path of the morvik-render program}"
source "$(dirname "$0")/lib/tmux_session.sh" closing
unset DISPLAY WAYLAND_DISPLAY

# run ERROR ENV OPTIONS...: morvik in a fresh 80 x 25 pane with standard error ERROR (tty or a
# file), a key for the prompt, a pause, a key to end the painting (and one for a failure
# report); waits for its end. The search path is one without the build folder.
run() {
    local error=$1 environment=$2
    shift 2
    new_server
    rm -f "$work/status" "$work/err"
    local redirection=""
    [[ $error == file ]] && redirection="2>'$work/err'"
    cat >"$work/pane.sh" <<PANE
cd "$work"
env PATH=/usr/local/bin:/usr/bin:/bin $environment "$MORVIK" $* $redirection
echo \$? >status
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
        fail "the start prompt did not come"
    tm send-keys x
    sleep 0.3
    tm send-keys y
    wait_until 10 bash -c "test -s '$work/status' ||
        tmux -L '$socket' capture-pane -p | grep -q 'Hit any key to return to system'" ||
        fail "the painting did not end"
    # A key typed within the report's short pause is dropped: this one comes after it.
    if [[ ! -s "$work/status" ]]; then
        sleep 0.5
        tm send-keys z
    fi
    wait_until 10 test -s "$work/status" || fail "the program did not end"
}
# The pane with wrapped lines joined, as the program wrote them.
lines() { tm capture-pane -p -J; }
# The morvik-render beside morvik, as the shell word that names it.
render=$MORVIK_RENDER
[[ $render =~ ^[A-Za-z0-9._/+,-]+$ ]] || render=\'${render//\'/\'\\\'\'}\'
pattern='^morvik: ([0-9,]+) steps painted; the same picture again: (.*)$'
# closing_line ROW: sets shown (the count as shown), steps and command from the closing line at
# that row.
closing_line() {
    closing=$(lines | sed -n "$1p")
    [[ $closing =~ $pattern ]] || fail "no closing line below the text: '$closing'"
    shown=${BASH_REMATCH[1]}
    command=${BASH_REMATCH[2]}
    steps=${shown//,/}
}
# repaints FILE SAVED: the command, run as printed from the folder morvik ran in, writes FILE
# (not there before) with the bytes of SAVED.
repaints() {
    [[ ! -e "$work/$1" ]] || fail "$1 is there before the command"
    (cd "$work" && sh -c "$command" 2>/dev/null) || fail "the printed command failed: $command"
    cmp "$2" "$work/$1" || fail "the printed command paints another picture: $command"
}

# --- A terminal: the line below the text, and its command paints the same file -------------------
# /Y65533 wraps to -3 as the 16-bit digits build it.
run tty "MORVIK_SPEED=30000" /T2 /X3 /Y65533 /M0 /FPIC
[[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
lines >"$work/lines"
[[ $(sed -n 1p "$work/lines") == "Saved file as PIC.TGA" ]] || fail "row 1: $(sed -n 1p "$work/lines")"
closing_line 2
((steps > 1000)) || fail "only $shown steps in a third of a second at 30,000 a second"
[[ $command == "$render --type 2 --x 3 --y -3 --map linear --steps $steps -o PIC.TGA" ]] ||
    fail "the command: $command"
# Thousands grouped in threes in the prose, as the title shows them.
grouped=$(sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$steps")
[[ $shown == "$grouped" ]] || fail "the count is shown as $shown, not $grouped"
mv "$work/PIC.TGA" "$work/saved.tga"
repaints PIC.TGA "$work/saved.tga"
[[ -z $(sed -n '3,$p' "$work/lines" | tr -d '[:space:]') ]] || fail "more below the closing line"

# --- A folder matched without regard to case: the file as it is on disk --------------------------
mkdir "$work/pics"
run tty "MORVIK_SPEED=30000" /T1 /X2 /Fpics/a
[[ $(lines | sed -n 1p) == "Saved file as PICS/A.TGA" ]] || fail "row 1: $(lines | sed -n 1p)"
closing_line 2
[[ $command == "$render --type 1 --x 2 --y 1 --map gamma --steps $steps -o pics/A.TGA" ]] ||
    fail "the command: $command"
mv "$work/pics/A.TGA" "$work/saved.tga"
repaints pics/A.TGA "$work/saved.tga"

# --- A name that the save refuses: the report as ever, and the picture goes to MORVIK.TGA --------
run tty "MORVIK_SPEED=30000" /T2 /X3 /Y65533 /M0 /FA+B
[[ $(cat "$work/status") == 1 ]] || fail "exit status $(cat "$work/status") after a refused name"
lines | grep -q '^Bad file name in module MORVIKC  at address ' || fail "no report"
closing_line "$(lines | grep -n ' steps painted; ' | cut -d: -f1)"
[[ $command == "$render --type 2 --x 3 --y -3 --map linear --steps $steps -o MORVIK.TGA" ]] ||
    fail "the command after a refused name: $command"
"$MORVIK_RENDER" --type 2 --x 3 --y -3 --map linear --steps "$steps" -o "$work/painted.tga" ||
    fail "morvik-render cannot paint the picture"
repaints MORVIK.TGA "$work/painted.tga"

# --- Standard error redirected: a clean stream, and the screen as ever ---------------------------
run file "" /T0
[[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
[[ ! -s "$work/err" ]] || fail "standard error of a file got: $(cat "$work/err")"
lines | grep -q '^morvik:' && fail "a closing line with standard error redirected"

# --- A bad MORVIK_SPEED: its line is on the screen when the program has ended --------------------
run tty "MORVIK_SPEED=fast" /T0
warning='morvik: MORVIK_SPEED="fast" is not a whole number of steps a second from 1 to 10000000000 or "max"; using 30000'
[[ $(lines | grep -cxF "$warning") == 1 ]] || fail "the warning is not on the screen once at the end"
lines | sed -n 3p | grep -q ' steps painted; ' || fail "no closing line before the warning"
[[ $(lines | sed -n 4p) == "$warning" ]] || fail "the warning is not below the closing line"

echo "closing line: command repaints the saved file, none when redirected, warnings again"
