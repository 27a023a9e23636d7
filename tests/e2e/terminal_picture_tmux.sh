#!/usr/bin/env bash
# The picture in the terminal, in tmux (character cells): during the painting the pane shows the
# surface as coloured cells whose brightness follows morvik-render's picture, fitted 4:3 and
# centred, and it follows a resize of the window; after the key the pane holds exactly the
# closing screen; the terminal's settings are restored, also after SIGTERM during a frame. And
# the values of MORVIK_DISPLAY and MORVIK_TERMINAL_GRAPHICS.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${MORVIK_RENDER:?path of the morvik-render program}"
source "$here/lib/tmux_session.sh" picture
command -v python3 >/dev/null || exit 77

CLOSING1="You did not specify a /Fsavename to write a TARGA 24-bit file."
CLOSING2="I hope you captured the screen with a TSR"

# --- The environment's values -----------------------------------------------------------------
# Only the usage path runs: it shows whether the value was taken, and ends at once.
check_values() {
    local name=$1 expected=$2 value
    shift 2
    for value in "$@"; do
        env "$name=$value" "$MORVIK" >"$work/out" 2>"$work/err" </dev/null ||
            fail "$name='$value' changed the exit status"
        grep -q 'You must specify command line options now' "$work/out" ||
            fail "$name='$value' stopped the run"
        if [[ $expected == good ]]; then
            [[ ! -s "$work/err" ]] || fail "$name=$value was refused: $(cat "$work/err")"
        else
            [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$name='$value': not one line: $(cat "$work/err")"
            grep -q "^morvik: $name=.*; $expected\$" "$work/err" || fail "$name='$value': $(cat "$work/err")"
        fi
    done
}
check_values MORVIK_DISPLAY good window terminal none
check_values MORVIK_DISPLAY "using window" "" Window tty "none " $'term\x01inal'
check_values MORVIK_TERMINAL_GRAPHICS good kitty iterm2 sixel cells
check_values MORVIK_TERMINAL_GRAPHICS "choosing from the terminal" "" KITTY ascii "sixel,cells"

# --- Runs in a pane -----------------------------------------------------------------------------
# start WIDTH HEIGHT ENV OPTIONS...: runs morvik in a fresh pane of that size with the extra
# environment, noting the terminal settings before and after it, its process id and its status.
# Standard error goes to a file: the pane holds only what the program drew.
start() {
    local width=$1 height=$2 environment=$3
    shift 3
    new_server
    rm -rf "$work/run" && mkdir "$work/run"
    cat >"$work/pane.sh" <<PANE
unset DISPLAY WAYLAND_DISPLAY MORVIK_DISPLAY MORVIK_TERMINAL_GRAPHICS COLORTERM
ulimit -c 0
cd "$work/run"
stty -g >../before
export $environment
bash -c 'echo \$\$ >../pid; exec "\$0" "\$@" 2>../err' "$MORVIK" $*
echo \$? >../status
echo "shell again"
stty -g >../after.tmp && mv ../after.tmp ../after
sleep 600
PANE
    rm -f "$work"/{before,after,pid,status}
    tm new-session -d -x "$width" -y "$height" "bash $work/pane.sh"
    wait_until 10 test -s "$work/pid" || fail "the program did not start"
    wait_until 10 prompt_shown || fail "no start prompt"
}
prompt_shown() { tm capture-pane -p | grep -q "Any Key to Plot Picture"; }
capture() { tm capture-pane -e -p >"$work/$1"; }
shows() {
    local file=$1
    shift
    capture "$file" && python3 "$here/lib/pane_picture.py" "$work/$file" "$@" >"$work/check" 2>&1
}
expect_shown() {
    local file=$1
    shift
    wait_until 10 shows "$file" "$@" || fail "the pane does not show $*: $(cat "$work/check")"
}
has_ended() { test -s "$work/after"; }
settings_restored() {
    wait_until 10 has_ended || fail "the program did not end ($1)"
    cmp -s "$work/before" "$work/after" || fail "terminal settings not restored ($1)"
}
row() { tm capture-pane -p | sed -n "$1p"; }
no_colours_left() {
    ! tm capture-pane -e -p | grep -q $'\e\\[[0-9;]*[34]8;' || fail "colours left in the pane ($1)"
}
# The closing lines on rows 1 and 2 of a clean screen, the shell below, nothing else.
expect_closing_screen() {
    settings_restored "$1"
    [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status") ($1)"
    local rows expected=("$CLOSING1" "$CLOSING2" "shell again")
    mapfile -t rows < <(tm capture-pane -p)
    for r in "${!rows[@]}"; do
        [[ ${rows[$r]} == "${expected[$r]:-}" ]] || fail "row $((r + 1)) at the end ($1): '${rows[$r]}'"
    done
    no_colours_left "$1"
}
render() { "$MORVIK_RENDER" "$@" --quiet; }

# A picture that saturates (filled boxes of 40 x 40 steps are all white within 200,000 steps),
# unpaced, in 24-bit colour: the pane holds it in the 4:3 rectangle of 67 x 25 cells in the
# middle of 80 x 25 (cells twice as tall as wide), and nothing else.
render --type 4 --x 40 --y 40 --steps 1000000 -o "$work/full.tga"
render --type 4 --x 40 --y 40 --steps 2000000 -o "$work/full2.tga"
cmp -s "$work/full.tga" "$work/full2.tga" || fail "the picture of /T4 /X40 /Y40 does not saturate"
start 80 25 "MORVIK_SPEED=max COLORTERM=truecolor" /T4 /X40 /Y40
tm send-keys x
expect_shown full.txt --layout 1,7,67,25 --like "$work/full.tga"
grep -q $'\e\\[38;2;' "$work/full.txt" || fail "no 24-bit colours with COLORTERM=truecolor"
tm send-keys y
expect_closing_screen "saturated picture"

# A paced picture that keeps changing, in 256 colours: the pane seen just before the key follows
# the saved picture's step count (and not half of it).
start 80 25 "MORVIK_SPEED=3000" /T4 /X5 /Y5 /FPIC
tm send-keys x
sleep 2.5
capture paced.txt
tm send-keys y
wait_until 10 test -s "$work/run/PIC.TGA" || fail "no picture was saved"
settings_restored "paced picture"
steps=$(python3 "$here/lib/steps_of_picture.py" "$MORVIK_RENDER" "$work/run/PIC.TGA" 40000 \
    --type 4 --x 5 --y 5) || fail "PIC.TGA is not morvik-render's picture of any step count"
render --type 4 --x 5 --y 5 --steps "$steps" -o "$work/like.tga"
render --type 4 --x 5 --y 5 --steps $((steps / 2)) -o "$work/half.tga"
python3 "$here/lib/pane_picture.py" "$work/paced.txt" --layout 1,7,67,25 --like "$work/like.tga" \
    --unlike "$work/half.tga" || fail "the paced picture is not the painted one ($steps steps)"
grep -q $'\e\\[38;5;' "$work/paced.txt" || fail "no 256-colour cells without COLORTERM"

# The window resized during the painting: the picture follows, refitted and centred, with the
# rest of the screen blank; back at 80 x 25, the closing screen as ever.
start 80 25 "MORVIK_SPEED=3000" /T4 /X5 /Y5
tm send-keys x
expect_shown before_resize.txt --layout 1,7,67,25
tm resize-window -x 120 -y 40
expect_shown wide.txt --layout 1,7,107,40
tm resize-window -x 50 -y 30
expect_shown narrow.txt --layout 6,1,50,19
tm resize-window -x 80 -y 25
expect_shown after_resize.txt --layout 1,7,67,25
tm send-keys y
expect_closing_screen "resized window"

# SIGTERM in the middle of the frames (a large pane, 24-bit colour: big frames, sent without
# pause): the terminal's settings are back, no colour or half-sent sequence is left, and what
# the shell writes next shows as plain text.
for delay in 0.3 0.6 0.9; do
    start 200 60 "MORVIK_SPEED=max COLORTERM=truecolor" /T0
    tm send-keys x
    sleep "$delay"
    kill -TERM "$(cat "$work/pid")"
    settings_restored "SIGTERM after $delay s of painting"
    [[ $(cat "$work/status") == 143 ]] || fail "status after SIGTERM: $(cat "$work/status")"
    wait_until 5 bash -c "tmux -L '$socket' capture-pane -p | grep -qx 'shell again'" ||
        fail "the shell's text is not shown plainly after SIGTERM ($delay s)"
    no_colours_left "SIGTERM after $delay s"
done
echo PASS
