#!/usr/bin/env bash
# The window's title shows how far the walk is at the pace: "MORVIK" before the painting, then
# "MORVIK - N steps" (plain ASCII: X11 titles in the C locale keep nothing else), growing by about the pace each second.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v Xvfb >/dev/null || exit 77
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/setup.sh test)" >&2; exit 1; }
source "$here/lib/window_session.sh" pace-window
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
start_xvfb 1280x1024x24

pace=30000
tm new-session -d -x 80 -y 25 "MORVIK_SPEED=$pace DISPLAY=$DISPLAY '$MORVIK' /T0; sleep 30"
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
    fail "no start prompt"
tm send-keys x
window=
wait_until 10 bash -c "xdotool search --name '^MORVIK' >/dev/null 2>&1" || fail "no window opened"
window=$(xdotool search --name '^MORVIK' | head -n 1)
# steps_shown: the count in the title, digits only; empty while the title is "MORVIK" alone.
steps_shown() { xdotool getwindowname "$window" | sed -n 's/^MORVIK - \([0-9,]*\) steps$/\1/p' | tr -d ,; }
wait_until 5 bash -c "[[ -n \"\$(xdotool getwindowname $window | grep steps)\" ]]" ||
    fail "the title never showed the steps: $(xdotool getwindowname "$window")"
first=$(steps_shown)
t0=$(date +%s%N)
sleep 2
second=$(steps_shown)
t1=$(date +%s%N)
[[ -n "$first" && -n "$second" ]] || fail "unreadable title: $(xdotool getwindowname "$window")"
elapsed_ms=$(((t1 - t0) / 1000000))
grown=$((second - first))
# The title is updated four times a second: allow a quarter of a second of pace either side.
low=$((pace * (elapsed_ms - 300) / 1000))
high=$((pace * (elapsed_ms + 300) / 1000))
((grown >= low && grown <= high)) ||
    fail "the title grew by $grown steps in ${elapsed_ms} ms at $pace a second (expected $low..$high)"
tm send-keys y
wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'I hope you captured'" ||
    fail "the painting did not end"
echo "title: $first then $second steps, $grown in ${elapsed_ms} ms at $pace a second"
