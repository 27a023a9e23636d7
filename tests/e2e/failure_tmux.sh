#!/usr/bin/env bash
# The failure report at a real terminal: after the report an empty row, then the key prompt; a key
# typed before the prompt does not answer it, a key typed after it does; the terminal settings are
# the same afterwards as before.
set -euo pipefail
: "${MORVIK:?path of the morvik program}"
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
socket="morvik-failure-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    tm capture-pane -p >&2 2>/dev/null || true
    exit 1
}
# wait_until SECONDS COMMAND...: polls until the command succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}
screen_has() { tm capture-pane -p | grep -qF -- "$1"; }

cat >"$work/pane.sh" <<PANE
unset DISPLAY WAYLAND_DISPLAY
cd "$work"
stty -g >before
touch ready
sleep 1
"$MORVIK" /X32768
echo \$? >rc
stty -g >after
sleep 600
PANE
tm new-session -d -x 80 -y 25 "bash $work/pane.sh"

wait_until 10 test -e "$work/ready" || fail "the pane did not start"
tm send-keys -l q  # typed before the program has even started
wait_until 10 screen_has "Hit any key to return to system" || fail "no key prompt"

mapfile -t rows < <(tm capture-pane -p)
prompt_row=-1
for i in "${!rows[@]}"; do
    [[ ${rows[$i]} == "Hit any key to return to system" ]] && prompt_row=$i
done
((prompt_row >= 2)) || fail "key prompt not on a row of its own"
[[ -z ${rows[$((prompt_row - 1))]// /} ]] || fail "no empty row before the key prompt"
[[ ${rows[$((prompt_row - 2))]} =~ ^Overflow\ in\ module\ MORVIKC\ \ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    fail "report line: '${rows[$((prompt_row - 2))]}'"
! screen_has "Any Key to Plot" || fail "the start prompt came after the failure"

sleep 0.5
[[ ! -e "$work/rc" ]] || fail "a key typed before the prompt ended the wait"
tm send-keys -l z
wait_until 10 test -s "$work/after" || fail "the program did not end after a key"
[[ $(cat "$work/rc") == 0 ]] || fail "exit status $(cat "$work/rc")"
cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"
echo PASS
