#!/usr/bin/env bash
# --show in tmux (character cells): a sheet of a fire and an ice cell is drawn as coloured cells,
# red on the left and blue on the right; a TARGA file and a GIF's first frame are drawn too; each
# run returns at once with status 0, the shell's prompt after it and the terminal's settings as
# they were. Not a terminal, or not a picture: one line and status 1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${MORVIK_RENDER:?path of the morvik-render program}"
MORVIK=${MORVIK:-$MORVIK_RENDER}
source "$here/lib/tmux_session.sh" show
command -v python3 >/dev/null || exit 77
cd "$work"

"$MORVIK_RENDER" --sheet 2x1 --type 4 --x 40 --y 40 --steps 15k --vary palette=fire,ice \
    -o sheet.png
"$MORVIK_RENDER" --type 4 --x 40 --y 40 --steps 15k --palette fire -o fire.tga
"$MORVIK_RENDER" --type 4 --x 40 --y 40 --steps 15k --palette ice --frames 3 -o ice.gif

show() { # FILE: shown in a fresh pane of 100 x 30 in 24-bit colour
    new_server
    rm -f before after status
    cat >pane.sh <<PANE
cd "$work"
stty -g >before
COLORTERM=truecolor "$MORVIK_RENDER" --show "$1" 2>err
echo \$? >status
echo "shell again"
stty -g >after.tmp && mv after.tmp after
sleep 600
PANE
    tm new-session -d -x 100 -y 30 "bash $work/pane.sh"
    wait_until 10 test -s after || fail "--show $1 did not return"
    [[ $(cat status) == 0 ]] || fail "--show $1: status $(cat status): $(cat err)"
    cmp -s before after || fail "--show $1 changed the terminal's settings"
    tm capture-pane -e -p >pane
    grep -q "shell again" pane || fail "no shell after --show $1"
}

# Which colour the picture's cells are on each side: a red one has red above green and blue, a
# blue one blue above red and green.
sides() {
    python3 - pane <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
counts = {"left": {"red": 0, "blue": 0}, "right": {"red": 0, "blue": 0}}
for line in text.splitlines():
    column = 0
    colour = None
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            fields = part[2:-1].split(";")
            for k in range(len(fields) - 4):
                if fields[k] in ("38", "48") and fields[k + 1] == "2":
                    colour = tuple(int(v) for v in fields[k + 2:k + 5])
            continue
        for ch in part:
            column += 1
            if ch != "\u2580" or colour is None:
                continue
            r, g, b = colour
            side = "left" if column <= 50 else "right"
            if r > g + 40 and r > b + 40:
                counts[side]["red"] += 1
            elif b > r + 40 and b > g:
                counts[side]["blue"] += 1
print(counts["left"]["red"], counts["left"]["blue"], counts["right"]["red"], counts["right"]["blue"])
PY
}

show sheet.png
read -r left_red left_blue right_red right_blue < <(sides)
((left_red > 100 && right_blue > 100 && left_blue < left_red / 10 && right_red < right_blue / 10)) ||
    fail "the sheet's cells are not red beside blue: $left_red $left_blue $right_red $right_blue"
show fire.tga
read -r left_red _ right_red _ < <(sides)
((left_red > 100 && right_red > 100)) || fail "the TARGA file is not shown red: $left_red $right_red"
show ice.gif
read -r _ left_blue _ right_blue < <(sides)
((left_blue > 100 && right_blue > 100)) || fail "the GIF is not shown blue: $left_blue $right_blue"

status=0
"$MORVIK_RENDER" --show sheet.png >out 2>err || status=$?
[[ $status -eq 1 && $(cat err) == "morvik-render: --show draws in a terminal: standard output is not one" ]] ||
    fail "--show to a file: status $status, $(cat err)"
echo "not a picture" >text.png
status=0
"$MORVIK_RENDER" --show text.png 2>err || status=$?
[[ $status -eq 1 ]] && grep -q "^morvik-render: cannot show 'text.png': " err ||
    fail "--show of a text file: status $status, $(cat err)"
echo PASS
