#!/usr/bin/env bash
# Signals from outside at a real terminal: every signal that ends the program by default gives
# the terminal back first, SIGXFSZ and SIGPIPE too; a stop gives it back while the program waits and a continue takes it
# again with the whole screen redrawn; a file size limit makes a save fail as a full disk does.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" signals
row() { tm capture-pane -p | sed -n "$1p"; }
PROMPT="         >>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"
cursor_shown() { [[ $(tm display-message -p '#{cursor_flag}') == 1 ]]; }

# start LIMITS OPTIONS...: runs morvik in a fresh 80 x 25 pane under the shell's limits LIMITS,
# noting the terminal settings before and after it, its process id and its exit status.
start() {
    local limits=$1
    shift
    new_server
    rm -rf "$work/run"
    mkdir "$work/run"
    cat >"$work/pane.sh" <<PANE
cd "$work/run"
stty -g >../before
bash -c '$limits; echo \$\$ >../pid; exec "\$0" "\$@"' "$MORVIK" $*
echo \$? >../status
stty -g >../after.tmp && mv ../after.tmp ../after
sleep 600
PANE
    rm -f "$work"/{before,after,pid,status}
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 test -s "$work/pid" || fail "the program did not start"
    wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" ||
        fail "no prompt"
}
ended_restored() {
    wait_until 10 test -s "$work/after" || fail "the program did not end ($1)"
    cmp -s "$work/before" "$work/after" || fail "terminal settings not restored ($1)"
}

# --- Signals that end the program, while it paints ----------------------------------------------
# SIGXFSZ and SIGPIPE, which the kernel also sends for a write of the program's own (that write
# then fails and is reported), end it like the rest when sent from outside; at the prompt too.
ends_with_status() {
    kill -s "$1" "$(cat "$work/pid")"
    ended_restored "SIG$1 $2"
    local number
    number=$(kill -l "$1")
    [[ $(cat "$work/status") == $((128 + number)) ]] || fail "SIG$1 $2: status $(cat "$work/status")"
}
for sig in USR1 USR2 ALRM VTALRM PROF XCPU TERM HUP XFSZ PIPE; do
    start "ulimit -c 0" /T0
    tm send-keys x
    sleep 0.3
    ends_with_status "$sig" "while painting"
done
for sig in XFSZ PIPE; do
    start "ulimit -c 0" /T0 /FPIC
    ends_with_status "$sig" "at the prompt"
    [[ -z $(ls -A "$work/run") ]] || fail "SIG$sig: files left behind: $(ls -A "$work/run")"
done

# A warning held off the text screen is seen when a signal ends the run, which has no closing block.
start "ulimit -c 0; export MORVIK_SPEED=bogus" /T0
tm send-keys x
sleep 0.3
kill -s TERM "$(cat "$work/pid")"
ended_restored "SIGTERM with a bad setting"
tm capture-pane -p | grep -q "^morvik: .*MORVIK_SPEED.*bogus" ||
    fail "SIGTERM: the held warning was not written: $(tm capture-pane -p | grep -v '^$')"

# --- A stop and a continue, as a user's shell gives them: SIGTSTP, then fg ---------------------
new_server
rm -f "$work"/{before,after,pid,status}
tm new-session -d -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
sleep 0.3
tm send-keys "cd $work && stty -g >before && ulimit -c 0 && bash -c 'echo \$\$ >pid; exec $MORVIK /T0'; stty -g >after.tmp; mv after.tmp after" Enter
wait_until 10 test -s "$work/pid" || fail "the program did not start"
pid=$(cat "$work/pid")
wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" || fail "no prompt"
kill -s TSTP "$pid"
wait_until 5 bash -c "[[ \$(awk '{print \$3}' /proc/$pid/stat) == T ]]" || fail "SIGTSTP did not stop it"
# While it is stopped, the shell has the terminal as it was.
tm send-keys "stty -g >stopped" Enter
wait_until 5 test -s "$work/stopped" || fail "the shell did not answer while the program was stopped"
cmp -s "$work/before" "$work/stopped" || fail "the terminal stayed raw while the program was stopped"
cursor_shown || fail "the text cursor stayed hidden while the program was stopped"
tm send-keys "fg" Enter
# The whole screen is drawn again, and the keys work: the prompt ends, the painting ends.
wait_until 5 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 1p)\" == 'Welcome to MORVIK version C' ]]" ||
    fail "the screen was not redrawn after fg"
[[ $(row 18) == "$PROMPT" ]] || fail "row 18 after fg: $(row 18)"
cursor_shown && fail "the text cursor is shown again after fg"
tm send-keys x
sleep 0.3
tm send-keys y
wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 2p)\" == 'I hope you captured the screen with a TSR' ]]" ||
    fail "keys did nothing after fg"
ended_restored "a stop and fg"
cursor_shown || fail "the text cursor is not shown after the end (a stop and fg)"

# --- A file size limit during a save ------------------------------------------------------------
# 100 KB is less than the picture: the write fails as on a full disk, and nothing is left behind.
start "ulimit -c 0; ulimit -f 100" /T0 /FPIC
tm send-keys x
sleep 0.2
tm send-keys y
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Disk full in module MORVIKC'" ||
    fail "no Disk full report under a file size limit"
wait_until 5 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Hit any key to return to system'" ||
    fail "no key prompt after the report"
# Keys typed before the prompt has been seen for a moment are discarded.
sleep 0.5
tm send-keys z
ended_restored "a file size limit"
[[ -z $(ls -A "$work/run") ]] || fail "files left behind: $(ls -A "$work/run")"
echo "signals: all restored"
