# The X server of an end-to-end script's own (Xvfb).
# Usage: source "$here/lib/xvfb_display.sh" once $work is set (lib/tmux_session.sh sets it), then
# start_xvfb SCREEN (as Xvfb's -screen 0 takes it, e.g. 1280x1024x24).
# Gives: after start_xvfb, DISPLAY exported for that server and WAYLAND_DISPLAY unset; end_xvfb
# (kills the server, if one was started: for the script's cleanup). A server that never tells its
# display number skips the test (status 77). Its standard error is in $work/xvfb.log.
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"
xvfb_pid=
# -displayfd makes the server pick a free display number and tell us which; -noreset keeps it from
# resetting whenever its last client leaves (between two runs), which refuses connections a moment.
start_xvfb() {
    Xvfb -displayfd 9 -screen 0 "$1" -nolisten tcp -noreset 9>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_until 10 test -s "$work/display" || exit 77
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    unset WAYLAND_DISPLAY
}
end_xvfb() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
}
