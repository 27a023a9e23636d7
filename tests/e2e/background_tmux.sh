#!/usr/bin/env bash
# A stopped morvik continued in the background, by the shell's bg or by a SIGCONT from outside,
# leaves the terminal to the shell: its settings stay the shell's, nothing is drawn over the
# shell's lines, an interactive sh keeps reading its commands, and a paced run sleeps meanwhile.
# Brought back with fg it takes the terminal again: the whole screen drawn again, the keys
# working, and the settings as they were found at the end. Started in the background it stops
# before it changes anything, and fg lets it go on. Under an interactive bash and sh.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" background
PROMPT="         >>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"
pane() { tm capture-pane -p; }
row() { pane | sed -n "$1p"; }
state_of() { awk '{print $3}' "/proc/$1/stat"; }
# The processor time (user and system, in clock ticks) the process has used so far.
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# new_session COMMAND: a fresh 80 x 25 pane on a server of its own.
new_session() {
    new_server
    tm new-session -d -x 80 -y 25 "$1"
}
# A command line typed into the shell; a shell that read the end of its input has ended the pane.
type_line() { tm send-keys "$1" Enter 2>/dev/null || fail "$case: the shell is gone"; }

# run SHELL HOW STAGE: morvik in an interactive SHELL, stopped at STAGE (prompt or painting),
# continued in the background (HOW: bg or cont), then brought back with fg.
run() {
    local shell=$1 how=$2 stage=$3 case="$1, $2, $3"
    local start="sh -i"
    [[ $shell == bash ]] && start="bash --norc --noprofile -i"
    rm -f "$work"/{before,during,after,pid}
    new_session "env PS1='$ ' $start"
    sleep 0.3
    tm send-keys "cd $work && stty -g >before && MORVIK_SPEED=30000 sh -c 'echo \$\$ >pid; exec $MORVIK /T0'; stty -g >after" Enter
    wait_until 10 test -s "$work/pid" || fail "$case: the program did not start"
    local pid
    pid=$(cat "$work/pid")
    wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" ||
        fail "$case: no prompt"
    if [[ $stage == painting ]]; then
        tm send-keys x
        wait_until 5 bash -c "! tmux -L '$socket' capture-pane -p | grep -q 'Any Key'" ||
            fail "$case: the painting did not start"
        sleep 0.3
    fi

    kill -s TSTP "$pid"
    wait_until 5 bash -c "[[ \$(awk '{print \$3}' /proc/$pid/stat) == T ]]" || fail "$case: not stopped"
    sleep 0.3
    if [[ $how == bg ]]; then
        type_line bg
    else
        kill -s CONT "$pid"
    fi
    wait_until 5 bash -c "[[ \$(awk '{print \$3}' /proc/$pid/stat) != T ]]" ||
        fail "$case: not running again"

    # In the background: the shell keeps its terminal and its settings, and the screen stays as
    # the shell left it while morvik runs on.
    sleep 0.5
    type_line "stty -g >during"
    wait_until 5 test -s "$work/during" || fail "$case: the shell did not take a command"
    cmp -s "$work/before" "$work/during" ||
        fail "$case: the shell's terminal settings changed: $(cat "$work/during")"
    # The shell's next prompt is the last line it draws.
    wait_until 5 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | grep . | tail -n 1)\" == '\$' ]]" ||
        fail "$case: no shell prompt after the command"
    local shown ticks
    shown=$(pane)
    ticks=$(ticks_of "$pid")
    sleep 2
    [[ $(pane) == "$shown" ]] ||
        fail "$case: drawn over the shell while in the background; before that the screen was:
$shown
and then"
    # A paced run sleeps while it is ahead of its pace: far less than a processor's time.
    (($(ticks_of "$pid") - ticks < 100)) ||
        fail "$case: $(($(ticks_of "$pid") - ticks)) ticks in 2 s in the background"
    [[ $(state_of "$pid") != T ]] || fail "$case: stopped itself in the background"

    # Back in the foreground: the screen is drawn again and the keys work.
    type_line fg
    if [[ $stage == prompt ]]; then
        wait_until 5 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" ||
            fail "$case: the prompt was not drawn again after fg"
        [[ $(row 1) == "Welcome to MORVIK version C" ]] || fail "$case: row 1 after fg: $(row 1)"
        tm send-keys x
        sleep 0.3
    else
        wait_until 5 bash -c "! tmux -L '$socket' capture-pane -p | grep -q 'stty -g >during'" ||
            fail "$case: the picture was not drawn again after fg"
    fi
    tm send-keys y
    wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 2p)\" == 'I hope you captured the screen with a TSR' ]]" ||
        fail "$case: the keys did nothing after fg"
    wait_until 10 test -s "$work/after" || fail "$case: the program did not end"
    cmp -s "$work/before" "$work/after" || fail "$case: terminal settings not restored at the end"
}

# started SHELL: morvik started in the background stops at its first change of the terminal's
# settings, and again after bg, leaving them as they were; fg lets it go on as if started there.
started() {
    local case="$1, started in the background"
    local start="sh -i"
    [[ $1 == bash ]] && start="bash --norc --noprofile -i"
    rm -f "$work"/{before,during,after,pid}
    new_session "env PS1='$ ' $start"
    sleep 0.3
    type_line "cd $work && stty -g >before"
    type_line "sh -c 'echo \$\$ >pid; exec $MORVIK /T0' &"
    wait_until 10 test -s "$work/pid" || fail "$case: the program did not start"
    local pid
    pid=$(cat "$work/pid")
    wait_until 5 bash -c "[[ \$(awk '{print \$3}' /proc/$pid/stat) == T ]]" || fail "$case: not stopped"
    type_line bg
    sleep 0.5
    wait_until 5 bash -c "[[ \$(awk '{print \$3}' /proc/$pid/stat) == T ]]" ||
        fail "$case: not stopped again after bg"
    type_line "stty -g >during"
    wait_until 5 test -s "$work/during" || fail "$case: the shell did not take a command"
    cmp -s "$work/before" "$work/during" || fail "$case: the shell's terminal settings changed"
    type_line fg
    wait_until 5 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 18p)\" == '$PROMPT' ]]" ||
        fail "$case: no prompt after fg"
    tm send-keys x
    sleep 0.3
    tm send-keys y
    wait_until 10 bash -c "[[ \"\$(tmux -L '$socket' capture-pane -p | sed -n 2p)\" == 'I hope you captured the screen with a TSR' ]]" ||
        fail "$case: the keys did nothing after fg"
    wait_until 10 bash -c "[[ ! -e /proc/$pid ]] || [[ \$(awk '{print \$3}' /proc/$pid/stat) == Z ]]" ||
        fail "$case: the program did not end"
    type_line "stty -g >after"
    wait_until 5 test -s "$work/after" || fail "$case: the shell did not take a command at the end"
    cmp -s "$work/before" "$work/after" || fail "$case: terminal settings not restored at the end"
}

for shell in bash sh; do
    for how in bg cont; do
        run "$shell" "$how" prompt
    done
    started "$shell"
done
run bash bg painting
run sh cont painting
echo "background: the shell kept its terminal in every case"
