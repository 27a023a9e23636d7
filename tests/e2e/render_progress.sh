#!/usr/bin/env bash
# On a terminal a long run shows a progress bar on standard error, and --quiet silences it. The
# bar fits the terminal's width, dropping whole fields (the time left last but for the bar and the
# percentage), and follows a resize.
set -euo pipefail
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
# A tmux server of the test's own: no client of another size attaches to its sessions and
# shrinks them, and killing it ends every run the test started.
socket="morvik-render-progress-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts, in its own terminal COLUMNS wide, a run that would take far longer than the test.
start_run() {
    local name="morvik-render-progress-$$-$1" columns=$2
    shift 2
    tm new-session -d -s "$name" -x "$columns" -y 8 -c "$work" "exec $MORVIK_RENDER $*"
}

# What the terminal shows once the bar has had time to appear (half a second into a run).
screen_of() {
    tm capture-pane -p -t "=morvik-render-progress-$$-$1:"
}

fail() {
    echo "FAIL: $1:" >&2
    echo "$2" >&2
    exit 1
}

start_run bar 120 --steps 9223372036854775807 -o x.tga
start_run quiet 120 --steps 9223372036854775807 -o x.tga --quiet
# Lines above the bar, where a terminal that rewraps the longer line on a resize puts its rows.
tmux_lines_above="printf 'above\\nabove\\nabove\\n'; exec"
tm new-session -d -s "morvik-render-progress-$$-gif" -x 200 -y 8 -c "$work" \
    "$tmux_lines_above $MORVIK_RENDER --steps 9.2e18 --frames 10k -o x.gif"
sleep 2
shown=$(screen_of bar)
quiet=$(screen_of quiet)
gif=$(screen_of gif)

steps='[0-9.]+[kMGT]? of 9\.2E steps'
rate='[0-9.]+[kMGT]? steps/s'
left='[0-9]+h[0-9]{2}m left'
grep -Eq "^\[#*-+\] +0%  $steps  $rate  $left\$" <<<"$shown" || fail "no progress bar" "$shown"
[[ -z "${quiet//[[:space:]]/}" ]] || fail "--quiet still shows" "$quiet"
grep -Eq "^\[#*-+\] +0%  $steps  0 of 10000 frames  $rate  $left\$" <<<"$gif" ||
    fail "no frames in the bar at 200 columns" "$gif"

# Narrower and wider again: only the fields that fit, on one line, and nothing left of the
# longer line that was there before.
# The time left stays longest after the bar and the percentage: at 80 columns it is there.
for case in "40|^\[#*-+\] +0%\$" "60|^\[#*-+\] +0%  $left\$" "80|^\[#*-+\] +0%  $steps  $left\$"; do
    columns=${case%%|*} line=${case#*|}
    tm resize-window -t "=morvik-render-progress-$$-gif:" -x "$columns"
    sleep 1
    gif=$(screen_of gif | grep -v '^above$')
    [[ $(grep -c . <<<"$gif") -eq 1 ]] || fail "more than the bar at $columns columns" "$gif"
    grep -Eq "$line" <<<"$gif" || fail "the bar at $columns columns" "$gif"
done
echo "pass"
