#!/usr/bin/env bash
# The live loops run at a set pace: MORVIK_SPEED steps a second. A paced run in a real terminal
# paints exactly morvik-render's picture of a step count that matches the pace and the time the
# painting ran; bad MORVIK_SPEED values get one line on standard error and the default.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${MORVIK_RENDER:?path of the morvik-render program}"
source "$here/lib/tmux_session.sh" pace
command -v python3 >/dev/null || exit 77

# --- The environment's values -----------------------------------------------------------------
# Only the usage path runs: it shows whether the value was taken, and ends at once.
for good in 1 5000 30000 000000000030000 10000000000 30k .5M 3e4 30,000 max; do
    MORVIK_SPEED=$good "$MORVIK" >/dev/null 2>"$work/err" </dev/null || fail "MORVIK_SPEED=$good ended badly"
    [[ ! -s "$work/err" ]] || fail "MORVIK_SPEED=$good was refused: $(cat "$work/err")"
done
for bad in 0 -5 1e11 2.5 fast "" 10000000001 " 5" "5 " 0x10 $'1\n2'; do
    MORVIK_SPEED=$bad "$MORVIK" >"$work/out" 2>"$work/err" </dev/null || fail "MORVIK_SPEED='$bad' changed the exit status"
    [[ $(wc -l <"$work/err") -eq 1 ]] || fail "MORVIK_SPEED='$bad': not one line: $(cat "$work/err")"
    grep -q '^morvik: MORVIK_SPEED=.*using 30000$' "$work/err" || fail "MORVIK_SPEED='$bad': $(cat "$work/err")"
    grep -q 'You must specify command line options now' "$work/out" || fail "MORVIK_SPEED='$bad' stopped the run"
done

# --- The start prompt of an unpaced run ------------------------------------------------------
# MORVIK_SPEED=max paints unpaced, but the prompt's dots keep the default pace: waiting for the
# key leaves the processor idle (it spun a whole core before). Its CPU time over two seconds,
# from /proc, is far below a core's even on a busy machine.
cd "$work"
tm new-session -d -x 80 -y 25 "MORVIK_SPEED=max MORVIK_DISPLAY=none '$MORVIK' /T0; sleep 30"
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
    fail "no start prompt at max"
pid=$(pgrep -n -f "^$MORVIK /T0\$") || fail "the program's process was not found"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
ticks_before=$(cpu_ticks)
sleep 2
ticks=$(($(cpu_ticks) - ticks_before))
hz=$(getconf CLK_TCK)
((ticks * 10 < 2 * hz)) || fail "the prompt at max took $ticks of $((2 * hz)) ticks of CPU in 2 s"
echo "prompt at max: $ticks ticks of CPU in 2 s ($hz a second)"
new_server

# --- A paced run in a terminal ----------------------------------------------------------------
pace=5000
cd "$work"
tm new-session -d -x 80 -y 25 "MORVIK_SPEED=$pace '$MORVIK' /T0 /FPIC; sleep 30"
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
    fail "no start prompt"
tm send-keys x
start=$(date +%s%N)
sleep 2
tm send-keys y
stop=$(date +%s%N)
wait_until 10 test -s PIC.TGA || fail "no picture was saved"
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Saved file as PIC.TGA'" ||
    fail "the save was not reported"
steps=$(python3 "$here/lib/steps_of_picture.py" "$MORVIK_RENDER" PIC.TGA 200000 --type 0) ||
    fail "PIC.TGA is not morvik-render's picture of any step count"
# The keys took their way through tmux: allow a tenth of the time either side.
elapsed_ms=$(((stop - start) / 1000000))
low=$((pace * elapsed_ms * 9 / 10000))
high=$((pace * elapsed_ms * 11 / 10000))
((steps >= low && steps <= high)) ||
    fail "$steps steps painted in ${elapsed_ms} ms at $pace a second (expected $low..$high)"
echo "paced run: $steps steps in ${elapsed_ms} ms at $pace steps a second"
