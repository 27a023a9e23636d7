#!/usr/bin/env bash
# The program at a real terminal: what the user sees at start and at the end, keys typed in raw
# mode, a modest output rate while the prompt animates, the transcript when only the output is
# redirected, and the terminal's settings the same afterwards, also when a signal from outside
# ends the program.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" terminal
row() { tm capture-pane -p | sed -n "$1p"; }
row_is() { [[ $(row "$1") == "$2" ]]; }
has_ended() { test -s "$work/after"; }
marks_moving() { [[ $(row 20) =~ ^[.:]+$ ]]; }
# The pane's text cursor: hidden while the program runs, shown again after it on every way out.
cursor_shown() { [[ $(tm display-message -p '#{cursor_flag}') == 1 ]]; }

PROMPT="         >>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"
CLOSING1="You did not specify a /Fsavename to write a TARGA 24-bit file."
CLOSING2="I hope you captured the screen with a TSR"

# start REDIRECTION OPTIONS...: runs morvik in a fresh 80 x 25 pane, noting the terminal
# settings before and after it, its process id and its exit status.
start() {
    local redirection=$1
    shift
    new_server
    rm -f "$work"/{before,after,pid,status,out,bytes}
    cat >"$work/pane.sh" <<PANE
unset DISPLAY WAYLAND_DISPLAY
# Without a display the window's console font is never looked for: a missing one says nothing.
export MORVIK_FONT=/no/such/font.psf.gz
ulimit -c 0
cd "$work"
stty -g >before
bash -c 'echo \$\$ >pid; exec "\$0" "\$@" $redirection' "$MORVIK" $*
echo \$? >status
echo "shell again"
stty -g >after.tmp && mv after.tmp after
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 test -s "$work/pid" || fail "the program did not start"
}
settings_restored() {
    wait_until 10 has_ended || fail "the program did not end ($1)"
    cmp -s "$work/before" "$work/after" || fail "terminal settings not restored ($1)"
}

# A whole run: the welcome block on a cleared screen, a key for the prompt, a key for the
# painting, the closing lines on rows 1 and 2, and the shell's output below them. Standard error
# goes to a file, so that the screen holds only what the program drew (the closing line that a
# terminal gets on standard error is closing_line_tmux.sh's).
start "2>err" /T2 /X3
wait_until 10 row_is 18 "$PROMPT" || fail "no prompt"
row_is 1 "Welcome to MORVIK version C" || fail "row 1: $(row 1)"
row_is 7 "Parsing command line.../T2 /X3" || fail "row 7: $(row 7)"
row_is 9 "Picture Type is LINEs with Scaling" || fail "row 9: $(row 9)"
wait_until 5 marks_moving || fail "no marks on row 20"
cursor_shown && fail "the text cursor is shown at the prompt"
tm pipe-pane -o "cat >>$work/bytes"
sleep 1
tm pipe-pane
# The animation is sent as it changes at a steady frame rate, not once a pass.
bytes=$(wc -c <"$work/bytes")
echo "$bytes bytes sent in a second of the prompt"
((bytes < 60000)) || fail "$bytes bytes sent in a second of the prompt"
tm send-keys a
sleep 0.3
has_ended && fail "the first key ended the program"
cursor_shown && fail "the text cursor is shown while painting"
tm send-keys Up  # an escape sequence: one keystroke that ends the painting
settings_restored "normal end"
[[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
cursor_shown || fail "the text cursor is not shown after a normal end"
row_is 1 "$CLOSING1" || fail "row 1 at the end: $(row 1)"
row_is 2 "$CLOSING2" || fail "row 2 at the end: $(row 2)"
# The shell's output comes right below the text.
row_is 3 "shell again" || fail "row 3 at the end: $(row 3)"
[[ ! -s $work/err ]] || fail "standard error without a display: $(cat "$work/err")"
for r in $(seq 4 25); do
    [[ -z $(row "$r") ]] || fail "row $r at the end: $(row "$r")"
done

# Ctrl+C is a key like any other; SIGTERM from outside in the middle of painting (the picture in
# the pane) still leaves the terminal as it was, the picture gone: the shell writes on the
# cleared screen.
start "" /T4 /X2 /Y2
wait_until 10 row_is 18 "$PROMPT" || fail "no prompt (Ctrl+C run)"
tm send-keys C-c
sleep 0.3
has_ended && fail "Ctrl+C ended the program"
kill -TERM "$(cat "$work/pid")"
settings_restored "SIGTERM while painting"
cursor_shown || fail "the text cursor is not shown after SIGTERM"
# (the shell may first say that the program was terminated)
row_is 1 "shell again" || row_is 2 "shell again" || fail "the shell does not write at the top"
! tm capture-pane -e -p | grep -q $'\e\\[[0-9;]*[34]8;' || fail "the picture stayed after SIGTERM"
[[ $(cat "$work/status") == 143 ]] || fail "status after SIGTERM: $(cat "$work/status")"

# SIGINT and SIGHUP sent from outside end it as they would, with the terminal restored; so does
# a crash (SIGSEGV stands for them: the same handler restores and re-raises).
for signal in INT HUP SEGV; do
    start "" /T1
    wait_until 10 marks_moving || fail "no marks ($signal run)"
    kill -"$signal" "$(cat "$work/pid")"
    settings_restored "SIG$signal"
    cursor_shown || fail "the text cursor is not shown after SIG$signal"
    [[ $(cat "$work/status") -gt 128 ]] || fail "status after SIG$signal: $(cat "$work/status")"
done

# Option reports past row 24: the terminal scrolls rows 1 to 24 as the console does, row 25
# stays blank, and the prompt is written over what scrolled to its rows.
start "" $(for i in $(seq 1 20); do printf '/X%d ' "$i"; done)
wait_until 10 marks_moving || fail "no marks (scrolling run)"
row_is 1 "/X1 /X2 /X3 /X4 /X5 /X6 /X7 /X8 /X9 /X10 /X11 /X12 /X13 /X14 /X15 /X16 /X17 /X18" ||
    fail "row 1 after scrolling: $(row 1)"
row_is 2 " /X19 /X20" || fail "row 2 after scrolling: $(row 2)"
row_is 4 "X multiplier is  1" || fail "row 4 after scrolling: $(row 4)"
row_is 18 "X multipl${PROMPT:9}" || fail "row 18 after scrolling: $(row 18)"
row_is 23 "X multiplier is  20" || fail "row 23 after scrolling: $(row 23)"
row_is 24 "" && row_is 25 "" || fail "rows 24 and 25 after scrolling"
kill -TERM "$(cat "$work/pid")"
settings_restored "SIGTERM in the prompt"

# Keys from a file, output to the terminal: two bytes, two keys, then the closing lines on a
# cleared screen.
printf 'ab' >"$work/keys"
start "<keys" /T3
settings_restored "keys from a file"
[[ $(cat "$work/status") == 0 ]] || fail "exit status with keys from a file: $(cat "$work/status")"
row_is 1 "$CLOSING1" && row_is 2 "$CLOSING2" || fail "closing lines with keys from a file"

# Output redirected, keys from the terminal: a transcript with one row of marks, however long
# the prompt ran.
start ">out" /T0
wait_until 10 bash -c "grep -q 'Any Key' '$work/out' 2>/dev/null" || true
sleep 0.5
tm send-keys x
sleep 0.2
tm send-keys y
settings_restored "transcript"
grep -qx "$(printf '.%.0s' {1..80})" "$work/out" || fail "no row of 80 marks: $(cat "$work/out")"
[[ $(grep -c '[.:]\{10\}' "$work/out") == 1 ]] || fail "more than one row of marks"
[[ $(tail -n 1 "$work/out") == "$CLOSING2" ]] || fail "transcript end: $(tail -n 1 "$work/out")"
echo PASS
