#!/usr/bin/env bash
# On a terminal a long run shows a progress bar on standard error, and --quiet silences it.
set -euo pipefail
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
sessions=()
cleanup() {
    for s in "${sessions[@]}"; do tmux kill-session -t "=$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts, in its own terminal, a run that would take far longer than the test. The session is
# recorded here, in the script's own shell, so that the cleanup ends every run it started.
start_run() {
    local name="morvik-render-progress-$$-$1"
    shift
    sessions+=("$name")
    tmux new-session -d -s "$name" -x 120 -y 5 -c "$work" \
        "exec $MORVIK_RENDER --steps 9223372036854775807 -o x.tga $*"
}

# What the terminal shows once the bar has had time to appear (half a second into a run).
screen_of() {
    tmux capture-pane -p -t "=morvik-render-progress-$$-$1:"
}

start_run bar
start_run quiet --quiet
sleep 2
shown=$(screen_of bar)
quiet=$(screen_of quiet)

if ! grep -Eq '^\[#*-+\] +0%  [0-9.]+[kMGT]? of 9\.2E steps  [0-9.]+[kMGT]? steps/s  [0-9]+h[0-9]{2}m left' <<<"$shown"; then
    echo "FAIL: no progress bar on the terminal:" >&2
    echo "$shown" >&2
    exit 1
fi
if [[ -n "${quiet//[[:space:]]/}" ]]; then
    echo "FAIL: --quiet still shows:" >&2
    echo "$quiet" >&2
    exit 1
fi
echo "pass"
