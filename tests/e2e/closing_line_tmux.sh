#!/usr/bin/env bash
# The closing block on standard error at a terminal, after the terminal is restored: the steps
# painted and the morvik-render command that paints the same picture again (run here, its file
# compared with the saved one byte for byte), every warning about a bad MORVIK_* value once
# more, and nothing of it when standard error is redirected.
set -euo pipefail
: "${MORVIK_RENDER:?path of the morvik-render program}"
source "$(dirname "$0")/lib/tmux_session.sh" closing
unset DISPLAY WAYLAND_DISPLAY

# run ERROR ENV OPTIONS...: morvik in a fresh 80 x 25 pane with standard error ERROR (tty or a
# file), a key for the prompt, a pause, a key to end the painting; waits for its end.
run() {
    local error=$1 environment=$2
    shift 2
    new_server
    rm -f "$work/status" "$work/err"
    local redirection=""
    [[ $error == file ]] && redirection="2>'$work/err'"
    cat >"$work/pane.sh" <<PANE
cd "$work"
env $environment "$MORVIK" $* $redirection
echo \$? >status
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
        fail "the start prompt did not come"
    tm send-keys x
    sleep 0.3
    tm send-keys y
    wait_until 10 test -s "$work/status" || fail "the program did not end"
    [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
}
# The pane with wrapped lines joined, as the program wrote them.
lines() { tm capture-pane -p -J; }

# --- A terminal: the line below the text, and its command paints the same file -------------------
# /Y65533 wraps to -3 as the 16-bit digits build it.
run tty "MORVIK_SPEED=30000" /T2 /X3 /Y65533 /M0 /FPIC
lines >"$work/lines"
[[ $(sed -n 1p "$work/lines") == "Saved file as PIC.TGA" ]] || fail "row 1: $(sed -n 1p "$work/lines")"
closing=$(sed -n 2p "$work/lines")
pattern='^morvik: ([0-9,]+) steps painted; the same picture again: (morvik-render .*)$'
[[ $closing =~ $pattern ]] || fail "no closing line below the text: '$closing'"
shown=${BASH_REMATCH[1]}
command=${BASH_REMATCH[2]}
steps=${shown//,/}
((steps > 1000)) || fail "only $shown steps in a third of a second at 30,000 a second"
[[ $command == "morvik-render --type 2 --x 3 --y -3 --map linear --steps $steps -o PIC.TGA" ]] ||
    fail "the command: $command"
# Thousands grouped in threes in the prose, as the title shows them.
grouped=$(sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$steps")
[[ $shown == "$grouped" ]] || fail "the count is shown as $shown, not $grouped"
mv "$work/PIC.TGA" "$work/saved.tga"
(cd "$work" && eval "\"\$MORVIK_RENDER\" ${command#morvik-render } --quiet") ||
    fail "the printed command failed: $command"
cmp "$work/saved.tga" "$work/PIC.TGA" || fail "the printed command paints another picture"
[[ -z $(sed -n '3,$p' "$work/lines" | tr -d '[:space:]') ]] || fail "more below the closing line"

# --- Standard error redirected: a clean stream, and the screen as ever ---------------------------
run file "" /T0
[[ ! -s "$work/err" ]] || fail "standard error of a file got: $(cat "$work/err")"
lines | grep -q '^morvik:' && fail "a closing line with standard error redirected"

# --- A bad MORVIK_SPEED: its line is on the screen when the program has ended --------------------
run tty "MORVIK_SPEED=fast" /T0
warning='morvik: MORVIK_SPEED="fast" is not a whole number of steps a second from 1 to 10000000000 or "max"; using 30000'
[[ $(lines | grep -cxF "$warning") == 1 ]] || fail "the warning is not on the screen once at the end"
lines | sed -n 3p | grep -q ' steps painted; ' || fail "no closing line before the warning"
[[ $(lines | sed -n 4p) == "$warning" ]] || fail "the warning is not below the closing line"

echo "closing line: command repaints the saved file, none when redirected, warnings again"
