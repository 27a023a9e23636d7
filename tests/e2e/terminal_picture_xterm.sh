#!/usr/bin/env bash
# The picture in a terminal that shows sixels: an xterm emulating a VT340, on an X server of the
# test's own (Xvfb), white like xterm's default. It answers the device attributes query with
# sixel graphics, so a screenshot during the painting shows the picture as an image at full
# resolution, exactly morvik-render's picture of a step count in every pixel's colour, black
# all around it; afterwards the text screen alone. The terminal settings are restored.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${MORVIK:?path of the morvik program}"
: "${MORVIK_RENDER:?path of the morvik-render program}"
command -v Xvfb >/dev/null && command -v xterm >/dev/null || exit 77
for tool in xdotool xwd convert python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
source "$here/lib/xvfb_display.sh"
xterm_pid=
cleanup() {
    [[ -n "$xterm_pid" ]] && kill "$xterm_pid" 2>/dev/null || true
    end_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_xvfb 1280x1024x24

# The xterm has a display: MORVIK_DISPLAY=terminal keeps the picture out of a window. A very slow
# pace, a step every 100 ms, so that a screenshot seldom catches a frame half drawn and the key
# comes only a few steps after the screenshots. Large boxes of many shades, each one of the
# terminal's colour registers.
mkdir "$work/run"
cat >"$work/pane.sh" <<PANE
cd "$work/run"
stty -g >../before
touch ../started
MORVIK_DISPLAY=terminal MORVIK_SPEED=10 "$MORVIK" /T4 /X40 /Y40 /FPIC 2>../err
echo \$? >../status
stty -g >../after
sleep 600
PANE
# Keys come as X events sent to the window: xterm takes them when told to.
xterm -ti vt340 -xrm 'XTerm*allowSendEvents: true' -geometry 80x24 -e bash "$work/pane.sh" \
    2>/dev/null &
xterm_pid=$!
window() { xdotool search --pid "$xterm_pid" 2>/dev/null | tail -n 1; }
has_window() { [[ -n $(window) ]]; }
wait_until 10 has_window || fail "no xterm window"
wait_until 10 test -e "$work/started" || fail "the pane did not start"
screenshot() { xwd -silent -id "$(window)" | convert xwd:- "$work/$1"; }
key() { xdotool key --window "$(window)" "$1" 2>/dev/null; }

sleep 1  # the prompt is up
key x
sleep 2
for shot in 1 2 3; do
    screenshot "during$shot.ppm"
    sleep 0.25
done
key y
wait_until 20 test -s "$work/status" || fail "the program did not end"
[[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
[[ ! -s "$work/err" ]] || fail "standard error: $(cat "$work/err")"
cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"
sleep 0.5
screenshot after.ppm

saved=$(python3 "$here/lib/steps_of_picture.py" "$MORVIK_RENDER" "$work/run/PIC.TGA" 1000 \
    --type 4 --x 40 --y 40) || fail "PIC.TGA is not morvik-render's picture of any step count"
RENDER_OPTIONS="--type 4 --x 40 --y 40" python3 "$here/lib/xterm_picture.py" "$MORVIK_RENDER" \
    "$saved" 80 24 "$work/after.ppm" "$work"/during{1,2,3}.ppm ||
    fail "the screenshots are not the picture and the text"
echo PASS
