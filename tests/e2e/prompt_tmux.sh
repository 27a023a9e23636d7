#!/usr/bin/env bash
# The start prompt at a real terminal: rows 18 to 20 as the user sees them, with and without a
# save name, and the terminal settings the same afterwards as before.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" prompt

PROMPT=">>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<"
REMINDER="Press any key while the picture is drawing to initiate save"

row() { tm capture-pane -p | sed -n "$1p"; }
prompt_shown() { [[ $(row 18) == "         $PROMPT" ]]; }

# check_prompt ROW19 OPTIONS...: runs morvik with the options, checks rows 18-20 while the marks
# sweep, then ends it from outside and compares the terminal settings.
check_prompt() {
    local row19=$1
    shift
    rm -f "$work"/{before,after,pid,status}
    cat >"$work/pane.sh" <<PANE
unset DISPLAY WAYLAND_DISPLAY
cd "$work"
stty -g >before
bash -c 'echo \$\$ >pid; exec "\$0" "\$@"' "$MORVIK" $*
echo \$? >status
stty -g >after
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 prompt_shown || fail "no prompt on row 18 for $*"
    [[ $(row 19) == "$row19" ]] || fail "row 19 for $*: '$(row 19)'"
    # The marks move: row 20 holds only dots and colons, and changes while we look.
    local first second
    first=$(row 20)
    [[ $first =~ ^[.:]{1,80}$ ]] || fail "row 20 for $*: '$first'"
    wait_until 5 bash -c '[[ $(tmux -L "$0" capture-pane -p | sed -n 20p) != "$1" ]]' \
        "$socket" "$first" || fail "the marks do not move"
    kill -TERM "$(cat "$work/pid")"
    wait_until 10 test -s "$work/after" || fail "the program did not end on SIGTERM"
    cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"
    new_server
}

check_prompt "" /T3
check_prompt "$REMINDER" /T3 /FPIC
echo PASS
