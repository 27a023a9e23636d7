#!/usr/bin/env bash
# The window as the monitor of the whole run, on an X server of the test's own (Xvfb): it shows
# the text screen drawn with the console font from the prompt on, exactly as the terminal shows
# it and with the same 4:3 shape as the picture; a failure report stands over the picture and a
# key typed into the window answers it; it is an ordinary top-level window whose title counts the
# steps, and which a plain window manager (twm) frames with its title bar; without its font it
# draws the text with another console font of the system, and without any the terminal shows the
# picture too; the line that says so comes at the end, never over the terminal's text screen.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v Xvfb >/dev/null || exit 77
for tool in xdotool xwd xprop xwininfo twm convert python3 tmux; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done
source "$here/lib/window_session.sh" window-screen
FONT=/usr/share/consolefonts/Uni2-VGA16.psf.gz
[[ -r $FONT ]] || fail "$FONT is missing (console-setup-linux, scripts/setup.sh)"
twm_pid=
cleanup() {
    exec 7>&- 2>/dev/null || true
    end_server
    [[ -n "$twm_pid" ]] && kill "$twm_pid" 2>/dev/null || true
    end_xvfb
    rm -rf "$work"
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

start_xvfb 1920x1200x24

# The window of the program that runs now: its pid, not its name alone, tells it from the window
# of the run before, which may still be going away when the next one opens.
morvik_pid=
window_id() {
    xdotool search --all --onlyvisible --pid "$morvik_pid" --name '^MORVIK( |$)' 2>/dev/null |
        head -n 1
}
window_shown() { [[ -n "$(window_id)" ]]; }
no_window() { [[ -z "$(window_id)" ]]; }
pane() { tm capture-pane -p; }
# The pane with its wrapped lines joined: a line longer than the pane is whole.
pane_joined() { tm capture-pane -p -J; }
# shot: the window's pixels in $work/shot.ppm.
shot() {
    local id
    id=$(window_id)
    [[ -n "$id" ]] || return 1
    xwd -silent -id "$id" 2>/dev/null | convert xwd:- "$work/shot.ppm" 2>/dev/null
}
# shows_text MODE: the window against the pane's text (window_text_check.py MODE).
shows_text() {
    pane >"$work/pane.txt"
    shot && python3 "$here/window_text_check.py" "$work/shot.ppm" "$FONT" "$work/pane.txt" "$1" \
        >"$work/check" 2>&1
}
expect_text() {
    wait_until 10 shows_text "$1" || fail "the window does not show the text ($1): $(cat "$work/check")"
}
# answer KEY: KEY typed into the window to answer a failure report. The program ends on the key's
# press, and its window may be gone before xdotool sends the release to it, which it reports as
# an error and gives up: the key would then stay held down in the X server, and the next window
# would be handed that key when it takes the focus (and a new press of it would be dropped). So
# the release goes to the server on its own; the test looks at the end of the program.
answer() {
    xdotool keydown --window "$(window_id)" "$1" 2>/dev/null || true
    xdotool keyup "$1" 2>/dev/null || true
}
title_is() { [[ $(xdotool getwindowname "$(window_id)" 2>/dev/null) == "$1" ]]; }

# start INPUT ENV OPTIONS...: morvik in a fresh 80 x 25 pane, its standard input the pane or
# (INPUT fifo) the FIFO that the test writes into on descriptor 7; its status in $work/status.
# Standard error goes to $work/err, or with errors=pane to the pane as at a user's terminal;
# $wrap comes before the program's path; with window=none no window is waited for.
errors=file wrap="" window=shown
start() {
    local input=$1 environment=$2
    shift 2
    new_server
    rm -f "$work/status" "$work/err" "$work/input" "$work/shell"
    local redirection=""
    if [[ $input == fifo ]]; then
        mkfifo "$work/input"
        redirection="<'$work/input'"
    fi
    cat >"$work/pane.sh" <<PANE
cd "$work"
echo \$\$ >shell
env $environment $wrap "$MORVIK" $* $([[ $errors == file ]] && echo "2>err") $redirection
echo \$? >status
sleep 600
PANE
    tm new-session -d -x 80 -y 25 "DISPLAY=$DISPLAY bash $work/pane.sh"
    [[ $input == fifo ]] && exec 7>"$work/input"
    wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Any Key to Plot Picture'" ||
        fail "the start prompt did not come"
    morvik_pid=$(pgrep -P "$(cat "$work/shell")" -x morvik) || fail "no morvik process in the pane"
    [[ $window == none ]] || wait_until 10 window_shown || fail "no window at the start prompt"
}
ended() { test -s "$work/status"; }

# expect_report_answered KIND KEY WHAT: the failure report of KIND (its first words) stands over
# the picture, and KEY typed into the window answers it; the program then ends with status 1.
expect_report_answered() {
    wait_until 10 bash -c "tmux -L '$socket' capture-pane -p | grep -q 'Hit any key to return to system'" ||
        fail "no failure report ($3)"
    pane | grep -q "^$1 in module MORVIKC  at address " || fail "the report is not $1 ($3)"
    expect_text over
    sleep 0.3
    answer "$2"
    expect_status 1 "$3"
}
expect_status() {
    wait_until 10 ended || fail "the program did not end ($2)"
    [[ $(cat "$work/status") == "$1" ]] || fail "exit status $(cat "$work/status"), not $1 ($2)"
    wait_until 5 no_window || fail "the window outlived the program ($2)"
}

# --- The prompt: the text screen, pixel for pixel, in every shape of the window ----------------
# Keys from a FIFO: the prompt waits at its first pass for the byte, so the screen stands still.
start fifo "" /T2 /X3 /FPIC
expect_text screen
# The terminal's text screen at the prompt, as the runs without their font must leave it.
pane >"$work/prompt-pane.txt"
id=$(window_id)
xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'not found' ||
    fail "the window is transient for another: $(xprop -id "$id" WM_TRANSIENT_FOR)"
title_is MORVIK || fail "title at the prompt: $(xdotool getwindowname "$id")"
xdotool windowmove "$id" 0 0 windowsize "$id" 1600 720
expect_text screen
xdotool windowsize "$id" 960 1000
expect_text screen
# One step painted: the title counts it in the singular.
printf 'a' >&7
wait_until 10 title_is "MORVIK - 1 step" || fail "title after one step: $(xdotool getwindowname "$id")"
printf 'b' >&7
exec 7>&-
expect_status 0 "one step saved"
[[ ! -s "$work/err" ]] || fail "standard error not empty: $(cat "$work/err")"

# --- A failure while the picture is shown: the report over it, the key from the window ---------
# /X32767 leaves the 16-bit range at step 677; the key that starts the plot and the one that
# answers the report are both typed into the window.
start tty "MORVIK_SPEED=max" /T1 /X32767
xdotool key --window "$(window_id)" x
expect_report_answered Overflow y "report answered in the window"

# A save into a missing folder fails while the picture is shown: its report stands over the
# picture too, and the key that answers it comes from the window.
start tty "" /T4 /X5 /Y5 /FNOPE/PIC
xdotool key --window "$(window_id)" x
sleep 0.5
xdotool key --window "$(window_id)" y
expect_report_answered "Path not found" z "save report answered in the window"

# --- Without the font: another console font, or the picture in the terminal --------------------
# The configured file is missing: the window draws the text with the first font of the order of
# preference (console-setup's Uni2-VGA16 here); standard error is the pane, so the line that
# says so waits for the end: the pane at the prompt is exactly that of a run with its font.
missing="$work/no-such-font.psf.gz"
errors=pane
start fifo "MORVIK_FONT=$missing" /T2 /X3 /FPIC
expect_text screen
pane | diff "$work/prompt-pane.txt" - >/dev/null ||
    fail "the pane at the prompt differs from a run with its font: $(pane | diff "$work/prompt-pane.txt" -)"
printf 'ab' >&7
exec 7>&-
expect_status 0 "without the configured font"
pane_joined | grep -qF "morvik: cannot read the console font $missing: No such file or directory; the window uses $FONT instead" ||
    fail "the closing block does not say which font the window used"
errors=file

# The font folders hidden in a mount namespace of the run's own: unshare -m as root, else in a
# user namespace of its own (-rm); where neither is allowed, these two runs are left out.
hide_fonts="$work/hide_fonts.sh"
cat >"$hide_fonts" <<'HIDE'
# hide_fonts.sh FOLDER PROGRAM ARGUMENTS...: PROGRAM with the console font folders holding only
# FOLDER's files (an empty folder: none).
set -e
folder=$1
shift
for fonts in /usr/share/consolefonts /usr/share/kbd/consolefonts /usr/lib/kbd/consolefonts; do
    [ -d "$fonts" ] && mount -t tmpfs morvik-fonts "$fonts"
done
cp -R "$folder/." /usr/share/consolefonts/
exec "$@"
HIDE
unshare_flags=-m
[[ $(id -u) -eq 0 ]] || unshare_flags=-rm
if unshare $unshare_flags sh -c 'mount -t tmpfs morvik-fonts /usr/share/consolefonts' 2>/dev/null; then
    # Only a broken Uni2-VGA16 and Terminus: the window draws with Terminus.
    mkdir "$work/terminus" "$work/no-fonts"
    echo "no font" >"$work/terminus/Uni2-VGA16.psf.gz"
    terminus=/usr/share/consolefonts/Lat2-Terminus16.psf.gz
    [[ -r $terminus ]] || fail "$terminus is missing (console-setup-linux)"
    cp "$terminus" "$work/terminus/"
    wrap="unshare $unshare_flags sh $hide_fonts $work/terminus"
    start fifo "" /T2 /X3 /FPIC
    FONT=$terminus expect_text screen
    printf 'ab' >&7
    exec 7>&-
    expect_status 0 "another font of the folder"
    [[ $(cat "$work/err") == "morvik: cannot read the console font $FONT: it is not a PSF font; the window uses $terminus instead" ]] ||
        fail "the line about the font used: $(cat "$work/err")"

    # No font at all: no window; the terminal shows the text screen as ever and then the picture
    # (character cells in tmux), and the line comes at the end.
    wrap="unshare $unshare_flags sh $hide_fonts $work/no-fonts" errors=pane window=none
    start fifo "" /T2 /X3 /FPIC
    sleep 0.5
    no_window || fail "a window opened without a font"
    pane | diff "$work/prompt-pane.txt" - >/dev/null ||
        fail "the pane at the prompt differs from a run with its font: $(pane | diff "$work/prompt-pane.txt" -)"
    printf 'a' >&7
    picture_in_pane() { tm capture-pane -e -p | grep -q $'\e\\[[0-9;]*48;'; }
    wait_until 10 picture_in_pane || fail "no picture in the terminal without a font"
    no_window || fail "a window opened for the picture without a font"
    printf 'b' >&7
    exec 7>&-
    expect_status 0 "no font at all"
    pane_joined | grep -qF "morvik: cannot read the console font $FONT: No such file or directory, and no other 8 x 16 console font is in /usr/share/consolefonts, /usr/share/kbd/consolefonts, /usr/lib/kbd/consolefonts (console-setup-linux installs them); so no window opens and the picture is shown in the terminal" ||
        fail "the closing block does not say that no font was found"
    wrap="" errors=file window=shown
else
    echo "note: no mount namespace to be had here: the runs with the font folders hidden are left out"
fi

# --- Under a plain window manager: a frame with a title bar above the window ---------------------
# twm places new windows where the user clicks unless told to place them itself, and it finds its
# default fonts only in font packages that the server here lacks: the server's own "fixed" serves.
cat >"$work/twmrc" <<'TWMRC'
RandomPlacement
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
TWMRC
LC_ALL=C twm -f "$work/twmrc" >"$work/twm.log" 2>&1 &
twm_pid=$!
start fifo "" /T0
id=$(window_id)
managed() { xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }
wait_until 10 managed || fail "twm does not manage the window: $(tail -n 3 "$work/twm.log")"
# geometry WINDOW: its width, height and offset in its parent, and the parent's id.
geometry() {
    xwininfo -id "$1" | awk '/Relative upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
        END {print w, h, y}'
}
frame=$(xwininfo -children -id "$id" | awk '/Parent window id/ {print $4}')
root=$(xwininfo -root | awk '/Window id/ {print $4}')
[[ $frame != "$root" ]] || fail "twm put no frame around the window"
read -r width height top < <(geometry "$id")
read -r frame_width frame_height _ < <(geometry "$frame")
# The title bar is the frame's part above the window: a line of twm's font, some 17 pixels.
((top >= 10 && frame_height >= height + 10)) ||
    fail "no title bar: the window is ${width}x$height at $top in a ${frame_width}x$frame_height frame"
xwininfo -children -id "$frame" | grep -q '"MORVIK"' || fail "the frame does not hold the window"
title_is MORVIK || fail "title under twm: $(xdotool getwindowname "$id")"
printf 'a' >&7
printf 'b' >&7
exec 7>&-
expect_status 0 "under twm"

echo "window screen: text screen, report over the picture, keys, title, a missing font and the title bar under twm checked"
