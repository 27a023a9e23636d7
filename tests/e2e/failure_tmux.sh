#!/usr/bin/env bash
# Failure reports at a real terminal: after the report an empty row, then the key prompt; a key
# typed before the prompt does not answer it, a key typed after it does; no file is saved after a
# failure while painting; a report while the graphics surface is shown stands clear of the
# picture and of the old text screen; the terminal settings are the same afterwards as before;
# exit status 1, and below the text, once the terminal is restored, one line that says what failed.
set -euo pipefail
source "$(dirname "$0")/lib/tmux_session.sh" failure
screen_has() { tm capture-pane -p | grep -qF -- "$1"; }

# start_in_pane OPTIONS...: runs morvik in a fresh 80 x 25 pane, one second after the pane starts
# (time to type ahead), noting the terminal settings before and after and the exit status.
# pane_env: extra environment of the run (the picture is shown in the pane by default).
pane_env=
start_in_pane() {
    rm -rf "$work/run" && mkdir "$work/run"
    cat >"$work/pane.sh" <<PANE
unset DISPLAY WAYLAND_DISPLAY
cd "$work/run"
stty -g >../before
touch ../ready
sleep 1
env $pane_env "$MORVIK" $*
echo \$? >../status
stty -g >../after
sleep 600
PANE
    rm -f "$work"/{ready,before,after,status}
    tm new-session -d -x 80 -y 25 "bash $work/pane.sh"
    wait_until 10 test -e "$work/ready" || fail "the pane did not start"
}

# check_report [MESSAGE]: the report line (of an overflow unless told), an empty row and the key
# prompt, one below the other.
check_report() {
    local message=${1:-Overflow}
    wait_until 20 screen_has "Hit any key to return to system" || fail "no key prompt"
    local rows prompt_row=-1 i
    mapfile -t rows < <(tm capture-pane -p)
    for i in "${!rows[@]}"; do
        [[ ${rows[$i]} == "Hit any key to return to system" ]] && prompt_row=$i
    done
    ((prompt_row >= 2)) || fail "key prompt not on a row of its own"
    [[ -z ${rows[$((prompt_row - 1))]// /} ]] || fail "no empty row before the key prompt"
    [[ ${rows[$((prompt_row - 2))]} =~ ^$message\ in\ module\ MORVIKC\ \ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
        fail "report line: '${rows[$((prompt_row - 2))]}'"
}

# answer_and_check_end LINE: a key ends the wait; status 1, settings restored, and LINE on the
# row below the key prompt. The key comes well after the prompt: one typed during the short
# pause after it is discarded as typed ahead.
answer_and_check_end() {
    sleep 0.5
    tm send-keys -l z
    wait_until 10 test -s "$work/after" || fail "the program did not end after a key"
    [[ $(cat "$work/status") == 1 ]] || fail "exit status $(cat "$work/status")"
    cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"
    local rows i below=
    mapfile -t rows < <(tm capture-pane -p)
    for i in "${!rows[@]}"; do
        [[ ${rows[$i]} == "Hit any key to return to system" ]] && below=${rows[$((i + 1))]}
    done
    [[ $below == "$1" ]] || fail "below the key prompt: '$below', not '$1'"
    new_server
}

# A multiplier too large for 16 bits, with a key typed before the program has even started.
start_in_pane /X32768
tm send-keys -l q
check_report
! screen_has "Any Key to Plot" || fail "the start prompt came after the failure"
sleep 0.5
[[ ! -e "$work/status" ]] || fail "a key typed before the prompt ended the wait"
answer_and_check_end "morvik: /X32768 is out of range (-32768 to 32767)"

# A position overflow while painting: the scaled points with the largest multiplier get there
# within a few hundred steps, at the step that morvik-render names too. The report comes instead
# of the save.
step=$("$MORVIK_RENDER" --type 1 --x 32767 --steps 1000000 -o "$work/x.tga" 2>&1 |
    sed -n 's/.*Overflow at step //p' || true)
[[ -n $step ]] || fail "morvik-render did not overflow"
start_in_pane /T1 /X32767 /FPIC
wait_until 10 screen_has "Any Key to Plot Picture" || fail "no start prompt"
tm send-keys -l a
check_report
answer_and_check_end "morvik: the walk left the 16-bit range (-32768 to 32767) at step $step"
[[ -z $(ls -A "$work/run") ]] || fail "files left after the failure: $(ls -A "$work/run")"
# A save that fails while the graphics surface is shown: the report is written where the cursor
# stands, on rows cleared first. With the picture in the pane, the picture stays on the other
# rows; without one (MORVIK_DISPLAY=none), the other rows are blank: no old text screen behind.
for pane_env in "" MORVIK_DISPLAY=none; do
    start_in_pane /T4 /X5 /Y5 /FNOPE/PIC
    wait_until 10 screen_has "Any Key to Plot Picture" || fail "no start prompt ($pane_env)"
    tm send-keys -l a
    sleep 0.5
    tm send-keys -l b
    check_report "Path not found"
    mapfile -t rows < <(tm capture-pane -p)
    for i in "${!rows[@]}"; do
        [[ ${rows[$i]} == "Hit any key to return to system" ]] && prompt_row=$i
    done
    for i in "${!rows[@]}"; do
        ((i >= prompt_row - 2 && i <= prompt_row)) && continue
        if [[ -z $pane_env ]]; then
            [[ ${rows[$i]} == "" || ${rows[$i]} =~ ^\ *▀+\ *$ ]] ||
                fail "row $((i + 1)) beside the report over the picture: '${rows[$i]}'"
        else
            [[ -z ${rows[$i]// /} ]] || fail "row $((i + 1)) beside the report: '${rows[$i]}'"
        fi
    done
    [[ -n $pane_env ]] || tm capture-pane -p | sed -n 1p | grep -q '▀' || fail "the picture went"
    answer_and_check_end "morvik: cannot save NOPE/PIC.TGA: No such file or directory"
done
pane_env=

# Standard output redirected while the keyboard is the terminal: the report goes into the file
# and nothing waits for a key.
start_in_pane '/X32768 >out'
wait_until 10 test -s "$work/after" || fail "waited for a key with standard output redirected"
[[ $(cat "$work/status") == 1 ]] || fail "exit status $(cat "$work/status") with output redirected"
grep -q '^Overflow in module MORVIKC  at address ' "$work/run/out" || fail "no report in the file"
! grep -q "Hit any key" "$work/run/out" || fail "key prompt written with output redirected"
cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"
echo PASS
