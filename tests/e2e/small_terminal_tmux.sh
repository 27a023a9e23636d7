#!/usr/bin/env bash
# A terminal smaller than the 80 x 25 text screen: nothing is drawn outside it, a centred notice
# asks for the size, the run goes on, and the whole screen comes as soon as it is large enough;
# at the end the text is left clipped, never wrapped.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" small
pane() { tm capture-pane -p; }
non_blank_rows() { pane | grep -c -v '^ *$' || true; }
NOTICE="MORVIK needs at least 80 x 25; this terminal is 60 x 20"
KEYS="Keys still work while this notice is shown"
PROMPT="         >>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"

cd "$work"
# The window keeps the sizes the test gives it; the program starts once that is so. Standard
# error goes to a file: the pane holds only what the program drew.
tm new-session -d -x 60 -y 20 "sleep 0.5; '$MORVIK' /T0 2>'$work/err'; sleep 600" \; set-option -g window-size manual
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -qF '$NOTICE'" || fail "no notice at 60 x 20"
sleep 0.3
# Only the notice, centred on rows 10 and 11: no text screen wrapped into the pane.
[[ $(non_blank_rows) == 2 ]] || fail "more than the notice in a small pane"
[[ $(pane | sed -n 10p) == "  $NOTICE" ]] || fail "the notice is not centred: '$(pane | sed -n 10p)'"
[[ $(pane | sed -n 11p) == "         $KEYS" ]] || fail "the notice does not say that keys work: '$(pane | sed -n 11p)'"
# The run goes on behind it: the notice follows the size, and a key starts the painting.
tm resize-window -x 70 -y 24
wait_until 5 bash -c "tmux -L '$socket' capture-pane -p | grep -qF 'this terminal is 70 x 24'" ||
    fail "the notice did not follow the size"
tm resize-window -x 80 -y 25
wait_until 5 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" ||
    fail "the whole screen did not come back at 80 x 25"
[[ $(pane | sed -n 1p) == "Welcome to MORVIK version C" ]] || fail "row 1: $(pane | sed -n 1p)"
[[ $(pane | sed -n 7p) == "Parsing command line.../T0" ]] || fail "row 7: $(pane | sed -n 7p)"
grep -qF "$NOTICE" <(pane) && fail "the notice stayed"
# Small again at the end: the closing lines are cut at the width, not wrapped.
tm resize-window -x 50 -y 10
tm send-keys x
sleep 0.3
tm send-keys y
wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 1p)\" == 'You did not specify a /Fsavename to write a TARGA' ]]" ||
    fail "the closing lines are not left clipped: '$(pane | sed -n 1p)'"
[[ $(pane | sed -n 2p) == "I hope you captured the screen with a TSR" ]] || fail "row 2: $(pane | sed -n 2p)"
[[ $(pane | sed -n 3p) =~ ^\ *$ ]] || fail "row 3 holds wrapped text: '$(pane | sed -n 3p)'"
echo "small terminal: notice, whole screen, clipped end"
