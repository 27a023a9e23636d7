#!/usr/bin/env bash
# A storm of resizes on the window, on an X server of the test's own (Xvfb): 1,000 sizes drawn at
# random between a small window and nearly the whole screen in 20 s, while the painting goes on.
# The program's resident memory must stay bounded: after the first 100 resizes (the first of
# them to the largest size, which may grow what the window keeps to that size) the other 900 may
# take a little more for a moment and must leave it, at one size and settled, where it was before
# them. After the storm the window must show the whole picture in its 4:3 place and a key end
# the painting as ever. Once with the picture scaled by the window itself (as without a hardware
# renderer), once through SDL's software renderer: there the memory allocator keeps freed window
# buffers for a while (the settled memory went up and down by 35 MB from one storm to the next),
# so only a bound of a few window buffers above the first 100's highest holds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v Xvfb >/dev/null || exit 77
for tool in xdotool xwd convert python3 tmux; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
source "$here/lib/window_session.sh" storm
start_xvfb 1920x1200x24
# As in the window test: SDL's OpenGL driver leaks in ways a leak report cannot name. In the
# sanitize build the allocator's quarantine keeps freed memory on purpose: kept small, so that the
# memory measured is the program's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:quarantine_size_mb=1"

WARM_UP=100 STORM=900 SECONDS_IN_ALL=20 LARGEST="1899 1179"
# The window scaling the picture itself: what the storm's 900 resizes may take for a moment beyond
# the first 100's highest, and leave behind settled at one size (a leak of 10 KB a resize would
# be 9 MB). Through the software renderer: six buffers of the largest window above the first
# 100's highest, at any moment (a leak of 60 KB a resize would be more).
OWN_MOMENT_KB=$((8 * 1024)) OWN_LEFT_KB=$((4 * 1024)) SETTLED=1280x720
RENDERER_BOUND_KB=$((6 * 1899 * 1179 * 4 / 1024))

window_id() { xdotool search --name '^MORVIK( |$)' 2>/dev/null | head -n 1; }
window_shown() { [[ -n "$(window_id)" ]]; }
no_window() { [[ -z "$(window_id)" ]]; }
shows() {
    local id
    id=$(window_id)
    [[ -n "$id" ]] || return 1
    xwd -silent -id "$id" 2>/dev/null | convert xwd:- "$work/shot.ppm" 2>/dev/null || return 1
    python3 "$here/window_check.py" "$work/shot.ppm" "$@" >"$work/check" 2>&1
}
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The storm as an xdotool script for window ID: COUNT sizes (FIRST, if given, the first of
# them), each held for PAUSE seconds.
storm_script() {
    local id=$1 count=$2 pause=$3 first=${4:-} k
    for ((k = 0; k < count; k++)); do
        if ((k == 0)) && [[ -n $first ]]; then
            echo "windowsize $id $first"
        else
            echo "windowsize $id $((200 + RANDOM % 1700)) $((150 + RANDOM % 1030))"
        fi
        echo "sleep $pause"
    done >"$work/storm.xdo"
}
# Samples the resident memory of PID every 50 ms into $work/rss until $work/stop appears.
sample_memory() {
    rm -f "$work/stop" "$work/rss"
    while [[ ! -e $work/stop ]]; do
        resident_kb "$1" >>"$work/rss"
        sleep 0.05
    done
}
highest() { sort -n "$work/rss" | tail -n 1; }
# Runs the storm's script while the memory of PID is sampled; prints the highest sample.
storm_sampled() {
    local sampler
    sample_memory "$1" &
    sampler=$!
    xdotool "$work/storm.xdo"
    touch "$work/stop"
    wait "$sampler"
    highest
}

# settle ID PID: the window at the settled size, the whole picture shown in it, a second to
# settle; prints the resident memory then.
settle() {
    xdotool windowsize "$1" ${SETTLED/x/ }
    wait_until 10 shows column 160 || return 1
    sleep 1
    resident_kb "$2"
}

# storm RENDERER: one run through the storm, the picture scaled by the window itself (empty) or
# through SDL's renderer of that name.
storm() {
    local renderer=$1 pid id before_kb warm_kb storm_kb settled_kb after_kb started took_ms pause
    local where="renderer ${renderer:-none, the window scales}"
    new_server
    rm -f "$work/status" "$work/pid"
    cat >"$work/pane.sh" <<PANE
cd "$work"
export MORVIK_SPEED=30000
${renderer:+export SDL_RENDER_DRIVER=$renderer}
bash -c 'echo \$\$ >pid; exec "\$0" "\$@" 2>err' "$MORVIK" /T1 /X0 /Y1 /M0
echo \$? >"$work/status"
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "DISPLAY=$DISPLAY bash $work/pane.sh"
    wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
        fail "the start prompt did not come ($where)"
    tm send-keys x
    wait_until 10 window_shown || fail "no window opened for the painting ($where)"
    pid=$(cat "$work/pid")
    id=$(window_id)
    wait_until 10 shows column 160 ||
        fail "the window does not show the column ($where): $(cat "$work/check")"
    before_kb=$(resident_kb "$pid")

    pause=$(awk -v s="$SECONDS_IN_ALL" -v n=$((WARM_UP + STORM)) 'BEGIN { printf "%.4f", s / n }')
    started=$(date +%s%N)
    # The warm-up begins with the largest size, so that what it keeps is as large as it gets.
    storm_script "$id" "$WARM_UP" "$pause" "$LARGEST"
    warm_kb=$(storm_sampled "$pid")
    settled_kb=$(settle "$id" "$pid") || fail "after the first $WARM_UP resizes ($where): $(cat "$work/check")"
    storm_script "$id" "$STORM" "$pause"
    storm_kb=$(storm_sampled "$pid")
    took_ms=$((($(date +%s%N) - started) / 1000000))
    [[ -e /proc/$pid ]] || fail "the program did not live through the storm ($where)"

    # After the storm: the settled size again, and the picture whole in it.
    after_kb=$(settle "$id" "$pid") || fail "after the storm ($where): $(cat "$work/check")"
    echo "$where: $((WARM_UP + STORM)) resizes in $((took_ms / 1000)).$((took_ms % 1000 / 100)) s:" \
        "resident $((before_kb / 1024)) MB before; in the first $WARM_UP at most" \
        "$((warm_kb / 1024)) MB, then $((settled_kb / 1024)) MB at $SETTLED; in the other $STORM" \
        "at most $((storm_kb / 1024)) MB, then $((after_kb / 1024)) MB at $SETTLED"
    if [[ -z $renderer ]]; then
        ((storm_kb <= warm_kb + OWN_MOMENT_KB)) ||
            fail "memory rose by $(((storm_kb - warm_kb) / 1024)) MB in the last $STORM resizes ($where)"
        ((after_kb <= settled_kb + OWN_LEFT_KB)) ||
            fail "the last $STORM resizes left $(((after_kb - settled_kb) / 1024)) MB more ($where)"
    else
        ((storm_kb <= warm_kb + RENDERER_BOUND_KB && after_kb <= warm_kb + RENDERER_BOUND_KB)) ||
            fail "memory rose by $(((storm_kb - warm_kb) / 1024)) MB in the last $STORM resizes ($where)"
    fi

    xdotool mousemove --window "$id" 100 100 key Up
    wait_until 10 test -s "$work/status" || fail "the program did not end after the storm ($where)"
    [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status") ($where)"
    wait_until 5 no_window || fail "the window outlived the program ($where)"
    [[ ! -s "$work/err" ]] || fail "standard error not empty ($where): $(cat "$work/err")"
}

storm ""
storm software
echo "window resize storm: memory bounded, the picture whole"
