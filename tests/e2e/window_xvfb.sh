#!/usr/bin/env bash
# The picture live in a window, on an X server of the test's own (Xvfb): the window shows the
# surface through the palette in its 4:3 shape with black bars when resized, keys typed into it
# and a close request end the painting, and the window is gone at the end. Without a display the
# program runs headless and says nothing about it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v Xvfb >/dev/null || exit 77
for tool in xdotool xwd convert python3 tmux; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done
source "$here/lib/window_session.sh" window

CLOSING1="You did not specify a /Fsavename to write a TARGA 24-bit file."
CLOSING2="I hope you captured the screen with a TSR"

# --- Without a display: headless, silent, exit 0 -------------------------------------------------
# headless_run WHAT ENV...: a piped run (one step) with the environment changed by ENV.
headless_run() {
    local what=$1 status=0
    shift
    printf 'ab' | env -u WAYLAND_DISPLAY "$@" "$MORVIK" /T0 >"$work/out" 2>"$work/err" || status=$?
    ((status == 0)) || fail "headless run ($what) ended with status $status"
    grep -qxF "$CLOSING2" "$work/out" || fail "headless run ($what) did not paint and end"
    [[ ! -s "$work/err" ]] || fail "headless run ($what) wrote: $(cat "$work/err")"
}
headless_run "no DISPLAY" -u DISPLAY
headless_run "DISPLAY naming no server" DISPLAY=:4321
# A server that refuses us: Xlib would tell standard error so, and that is the user's terminal.
if command -v xauth >/dev/null && command -v Xvfb >/dev/null; then
    : >"$work/server-auth"
    xauth -q -f "$work/server-auth" add :0 MIT-MAGIC-COOKIE-1 0123456789abcdef0123456789abcdef
    Xvfb -displayfd 9 -auth "$work/server-auth" -nolisten tcp 9>"$work/refusing" 2>/dev/null &
    refusing_pid=$!
    if wait_until 10 test -s "$work/refusing"; then
        headless_run "server refusing the connection" \
            DISPLAY=":$(tr -d '[:space:]' <"$work/refusing")" XAUTHORITY="$work/no-such-file"
    fi
    kill "$refusing_pid" 2>/dev/null || true
    wait "$refusing_pid" 2>/dev/null || true
fi

# --- Our own X server ----------------------------------------------------------------------------
start_xvfb 1920x1200x24
# With a display, SDL tries the OpenGL driver, which leaks and is unloaded before a leak report
# can name it: leak checking is left to the headless runs above and to the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

window_id() { xdotool search --name '^MORVIK( |$)' 2>/dev/null | head -n 1; }
no_window() { [[ -z "$(window_id)" ]]; }
window_shown() { [[ -n "$(window_id)" ]]; }
# shows CHECK...: screenshots the window and runs window_check.py on it.
shows() {
    local id
    id=$(window_id)
    [[ -n "$id" ]] || return 1
    xwd -silent -id "$id" 2>/dev/null | convert xwd:- "$work/shot.ppm" 2>/dev/null || return 1
    python3 "$here/window_check.py" "$work/shot.ppm" "$@" >"$work/check" 2>&1
}
expect_shown() {
    wait_until 10 shows "$@" || fail "the window does not show $*: $(cat "$work/check" 2>/dev/null)"
}

# --- Redirected input: one step, then the program waits for the next byte ------------------------
# The first byte starts the plot, the painter takes one step, plots colour 1 at the centre and
# shows it before it waits; gamma entry 1 is (5, 3, 5), shown as (20, 12, 20).
# one_step_shown WHAT: that run with the environment as it stands.
one_step_shown() {
    rm -f "$work/input" "$work/status"
    mkfifo "$work/input"
    (
        status=0
        "$MORVIK" /T0 <"$work/input" >"$work/out" 2>"$work/err" || status=$?
        echo "$status" >"$work/status"
    ) &
    exec 7>"$work/input"
    printf 'a' >&7
    wait_until 10 window_shown || fail "no window opened for the painting ($1)"
    expect_shown pixel 160 100 20,12,20
    printf 'b' >&7
    exec 7>&-
    wait_until 10 test -s "$work/status" || fail "the program did not end after the second byte ($1)"
    [[ $(cat "$work/status") == 0 ]] || fail "redirected run ended with status $(cat "$work/status") ($1)"
    wait_until 5 no_window || fail "the window outlived the program ($1)"
    grep -qxF "$CLOSING1" "$work/out" || fail "the closing lines are missing ($1): $(cat "$work/out")"
    [[ ! -s "$work/err" ]] || fail "the window said something ($1): $(cat "$work/err")"
}

# --- At a terminal: the painting runs freely while the window shows it ---------------------------
# start OPTIONS...: runs morvik in a fresh 80 x 25 pane in $work, recording its exit status; with
# $pane_env (VAR=value ...) in its environment, and $prompt_wait seconds at the prompt.
start() {
    new_server
    rm -f "$work/status" "$work/pid"
    cat >"$work/pane.sh" <<PANE
cd "$work"
${pane_env:+export $pane_env}
bash -c 'echo \$\$ >pid; exec "\$0" "\$@" 2>err' "$MORVIK" $*
echo \$? >"$work/status"
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "DISPLAY=$DISPLAY bash $work/pane.sh"
    wait_until 10 prompt_shown || fail "the start prompt did not come"
    sleep "${prompt_wait:-0}"
    tm send-keys x
    wait_until 10 window_shown || fail "no window opened for the painting ($(still_at_prompt))"
}
# Tells whether the prompt still animates, that is whether the key that starts the plot was lost.
still_at_prompt() {
    local before
    before=$(pane_row 20)
    sleep 0.5
    if [[ $(pane_row 20) != "$before" ]]; then echo "still at the prompt"; else echo "painting"; fi
}
prompt_shown() { tm capture-pane -p | grep -q "Any Key to Plot Picture"; }
ended() { test -s "$work/status"; }
expect_end() {
    wait_until 10 ended || fail "the program did not end ($1)"
    [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status") ($1)"
    wait_until 5 no_window || fail "the window is still there ($1)"
    [[ ! -s "$work/err" ]] || fail "standard error not empty ($1): $(cat "$work/err")"
}
pane_row() { tm capture-pane -p | sed -n "$1p"; }

# Type 1 with multipliers 0 and 1 walks up and down column 160 only and soon covers all of it; the
# linear map shows gray levels. The column must span the picture's height whatever the window's
# shape, with the picture kept 4:3 and centred: bars at the sides, then above and below.
# column_shown WHAT: that run with the environment as it stands, ended by keys in the window.
column_shown() {
    start /T1 /X0 /Y1 /M0
    expect_shown column 160
    local id
    id=$(window_id)
    xdotool windowmove "$id" 0 0 windowsize "$id" 1600 720
    expect_shown column 160
    xdotool windowsize "$id" 960 1000
    expect_shown column 160
    # Modifier keys alone are no keystrokes; a cursor key (an extended key) ends the painting.
    xdotool mousemove --window "$id" 100 100 key Shift_L Control_L Alt_L
    sleep 1
    ! ended && window_shown || fail "a modifier key alone ended the painting ($1)"
    xdotool key Up
    expect_end "cursor key typed into the window ($1)"
    [[ $(pane_row 1) == "$CLOSING1" && $(pane_row 2) == "$CLOSING2" ]] ||
        fail "the closing lines are not on rows 1 and 2 ($1)"
}

# Without a hardware renderer the picture is scaled into the window's own pixels; a renderer named
# through SDL's own setting is used as it is: the same pictures through each.
for renderer in default software opengl; do
    if [[ $renderer == default ]]; then unset SDL_RENDER_DRIVER; else export SDL_RENDER_DRIVER=$renderer; fi
    one_step_shown "renderer $renderer"
    column_shown "renderer $renderer"
done
unset SDL_RENDER_DRIVER

# Closing the window ends the painting too, and the picture is saved. The default type and map
# fill the picture with many colours; all must be ones the palette can show, none in the bars.
start /T0 /FWINDOW
id=$(window_id)
xdotool windowmove "$id" 0 0 windowsize "$id" 1200 720
expect_shown lit
python3 "$here/window_close.py" "$(window_id)" || fail "could not ask the window to close"
expect_end "window closed"
tm capture-pane -p | grep -qF "Saved file as WINDOW.TGA" || fail "no save reported"
[[ $(stat -c %s "$work/WINDOW.TGA") == 192018 ]] || fail "WINDOW.TGA is not a whole picture"

# A signal from outside is the host's to handle (restore the terminal, end as killed), not turned
# into a close request by the window: the painting does not go on to save.
start /T0 /FKILLED
expect_shown lit
kill -TERM "$(cat "$work/pid")"
wait_until 10 ended || fail "the program did not end on SIGTERM"
[[ $(cat "$work/status") == 143 ]] || fail "SIGTERM gave exit status $(cat "$work/status"), not 143"
wait_until 5 no_window || fail "the window outlived the killed program"
[[ ! -e "$work/KILLED.TGA" ]] || fail "SIGTERM was taken for a key: the picture was saved"

# The title counts the steps painted and nothing else (not the checks the start prompt made while
# it waited): the count it shows last paints the saved picture again.
pane_env=MORVIK_SPEED=30000 prompt_wait=1 start /T2 /X3 /Y5 /FTITLE
xprop -id "$(window_id)" -spy WM_NAME >"$work/titles" 2>/dev/null &
spy=$!
sleep 0.5
tm send-keys y
expect_end "the title's count"
kill "$spy" 2>/dev/null || true
last_title=$(tail -n 1 "$work/titles")
[[ $last_title =~ ^WM_NAME\(STRING\)\ =\ \"MORVIK\ -\ ([0-9,]+)\ steps\"$ ]] ||
    fail "the last title is no count of steps: $last_title"
steps=${BASH_REMATCH[1]//,/}
((steps > 1000)) || fail "only $steps steps in half a second at 30,000 a second"
"$MORVIK_RENDER" --type 2 --x 3 --y 5 --steps "$steps" -o "$work/again.tga" --quiet ||
    fail "morvik-render failed"
cmp -s "$work/TITLE.TGA" "$work/again.tga" ||
    fail "the title's $steps steps paint another picture than the one saved"

echo "window: all checks passed"
