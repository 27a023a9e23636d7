#!/usr/bin/env bash
# morvik-render's time-lapses: every frame of a GIF and every numbered frame is exactly the still
# picture of its step count, for both spacings; the GIF loops forever with the delays asked for
# and stores only what changed. Failures leave no GIF and keep an old one; numbered frames
# already written stay.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
checker="$MORVIK_SOURCE/tests/e2e/gif_check.py"

# Pillow decodes the GIFs: the system's python3, where a python3 earlier on the PATH lacks it.
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' 2>/dev/null; then python=$candidate && break; fi
done
[[ -n "$python" ]] || { echo "skip: no python3 with Pillow (python3-pil)"; exit 77; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# frame_steps N F SPACING: the step count of each frame, worked out here with exact decimals.
frame_steps() {
    "$python" - "$@" <<'PY'
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 60
n, f, spacing = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
for k in range(1, f + 1):
    if spacing == "linear":
        print((2 * n * k + f) // (2 * f))
    else:
        print(int((Decimal(n) ** (Decimal(k) / Decimal(f))).quantize(Decimal(1), ROUND_HALF_UP)))
PY
}

# check_gif NAME N F SPACING FPS HOLD SETTINGS...: the GIF against the stills of its frames.
check_gif() {
    local name=$1 n=$2 f=$3 spacing=$4 fps=$5 hold=$6
    shift 6
    local timing=()
    [[ $fps != - ]] && timing+=(--fps "$fps") || fps=25
    [[ $hold != - ]] && timing+=(--hold "$hold") || hold=2
    if ! "$MORVIK_RENDER" "$@" --steps "$n" --frames "$f" --spacing "$spacing" "${timing[@]}" \
        -o "$name.gif"; then
        fail "$name: the GIF was not written"
        return
    fi
    local stills=() k=0 steps
    for steps in $(frame_steps "$n" "$f" "$spacing"); do
        k=$((k + 1))
        "$MORVIK_RENDER" "$@" --steps "$steps" -o "$name-still-$k.png"
        stills+=("$name-still-$k.png")
    done
    "$python" "$checker" "$name.gif" "$fps" "$hold" "${stills[@]}" || fail "$name: see above"
}

check_gif lines 20000 12 linear 30 1.5 --type 2 --x 9 --y 7
check_gif points-log 300000 15 log - - --type 1 --x 3 --y 2 --map linear
# More frames than steps: frames that repeat a step are kept, each a one-pixel rectangle.
check_gif repeats 7 10 linear 100 0 --type 4 --x 20 --y 20
check_gif one-frame 5000 1 log 1 600 --type 3

# However many threads compress the frames, the file holds the bytes that compressing every
# frame on the painter's thread made, hashed then and pinned (with the recipe and digest
# comments); a bad count is one warning line and the machine's own count.
pinned_gif() {
    local name=$1 sum=$2 encoders
    shift 2
    for encoders in 0 1 2 4; do
        MORVIK_GIF_ENCODERS=$encoders "$MORVIK_RENDER" "$@" -o "$name.gif" &&
            [[ $(sha256sum <"$name.gif") == "$sum  -" ]] || fail "$name with $encoders encoders"
    done
}
pinned_gif lines ab2ba4bc863a92550cac20bf109a9b3f1e36dcc4bb3bb6b0a8838344e7722ba8 \
    --type 2 --x 9 --y 7 --steps 20000 --frames 12 --fps 30 --hold 1.5
pinned_gif points-scaled b113635216f5c36142dd20f807c58fc1a405bea25eb1021b5604c39618ccab48 \
    --type 1 --x 3 --y 2 --map linear --steps 300000 --frames 15 --spacing log --scale 3
pinned_gif repeats a60c8d248a49ed57240fc5da02c19ebea0148b770eb6baec08e404b7c229bdb2 \
    --type 4 --x 20 --y 20 --steps 7 --frames 10 --fps 100 --hold 0
pinned_gif sized d15f81cc39451a715ad096984a635a8d6b3c69e0bbbaa5d4d5b179742d7aae2a \
    --type 3 --x 3 --y 2 --steps 20000 --frames 12 --size 401x37
# A large surface, whose frames fill the ring of frames in flight; then one too large for two
# frames in flight: the painter's thread compresses and writes as it goes.
pinned_gif large 95e89aba484409ecfad6b80374dca891b6d866ddc461c0e0620d2a632ddd07ed \
    --type 1 --x 400 --y 400 --steps 300k --frames 2 --size 3400x3400
pinned_gif larger 13d6f665d3c742e3cf29cf55a1f7a224b2614d6d1e0923be9c1a8ee6cb4b766d \
    --type 1 --x 400 --y 400 --steps 300k --frames 2 --size 4800x4800
MORVIK_GIF_ENCODERS=many "$MORVIK_RENDER" --type 4 --x 20 --y 20 --steps 7 --frames 10 --fps 100 \
    --hold 0 -o bad-count.gif 2>err.txt
[[ $(cat err.txt) == 'morvik-render: MORVIK_GIF_ENCODERS="many" is not a count of threads from 0 to 16; using '[0-9]* ]] ||
    fail "bad encoder count: $(cat err.txt)"
cmp -s bad-count.gif repeats.gif || fail "a bad encoder count changed the GIF"

# --stats counts the frames and the bytes of the file.
stats=$("$MORVIK_RENDER" --type 2 --steps 30k --frames 7 --stats -o stats.gif)
bytes=$(stat -c %s stats.gif | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta')
grep -qx "7 frames written, $bytes bytes" <<<"$stats" || fail "stats: $stats"
"$MORVIK_RENDER" --type 2 --steps 30k --frames 7 --scale 1 -o scale1.gif
cmp -s stats.gif scale1.gif || fail "--scale 1 changed the GIF's bytes"

# Numbered frames are the stills, byte for byte, in each format; %% is a percent sign.
mkdir frames
if "$MORVIK_RENDER" --type 3 --x 4 --y 9 --steps 40000 --frames 6 --spacing log \
    -o 'frames/box-%03d.raw' && "$MORVIK_RENDER" --steps 3000 --frames 3 -o 'frames/p%%-%d.tga'; then
    k=0
    for steps in $(frame_steps 40000 6 log); do
        k=$((k + 1))
        "$MORVIK_RENDER" --type 3 --x 4 --y 9 --steps "$steps" -o still.raw
        cmp -s still.raw "$(printf 'frames/box-%03d.raw' "$k")" || fail "numbered raw frame $k"
    done
    for k in 1 2 3; do
        "$MORVIK_RENDER" --steps $((k * 1000)) -o still.tga
        cmp -s still.tga "frames/p%-$k.tga" || fail "numbered TARGA frame $k"
    done
    [[ $(ls frames | wc -l) -eq 9 ]] || fail "numbered frames: $(ls frames)"
else
    fail "numbered frames were not written"
fi

# expect_failure PATTERN ARGS...: exit status 1 and one line on standard error matching PATTERN.
expect_failure() {
    local pattern=$1
    shift
    "$MORVIK_RENDER" "$@" 2>"$work/err.txt"
    local status=$?
    if [[ $status -ne 1 || $(wc -l <"$work/err.txt") -ne 1 ]] ||
        ! grep -Eqx "morvik-render: $pattern" "$work/err.txt"; then
        fail "$* -> status $status, stderr: $(cat "$work/err.txt")"
    fi
}

# An overflow in the middle of the walk: no GIF, no temporary file, the old GIF as it was.
mkdir overflow && cd overflow || exit 1
echo "old animation" >walk.gif
expect_failure "Overflow at step [0-9]+" --type 1 --x 32767 --steps 100000 --frames 50 -o walk.gif
[[ $(ls -A) == walk.gif && $(cat walk.gif) == "old animation" ]] || fail "overflow left: $(ls -A)"
step=$(sed -n 's/^morvik-render: Overflow at step \([0-9]*\)$/\1/p' "$work/err.txt")
# Numbered frames: those before the overflow are written and stay; the line names the frame.
# Frame 2 of 4 is the overflowing step itself; frame 1 is half way there.
expect_failure "Overflow at step $step \(frame 2 of 4; the frames before it are written\)" \
    --type 1 --x 32767 --steps $((2 * step)) --frames 4 -o 'f-%d.raw'
"$MORVIK_RENDER" --type 1 --x 32767 --steps $(((step + 1) / 2)) -o still.raw
[[ $(ls -A | sort | tr '\n' ' ') == "f-1.raw still.raw walk.gif " ]] || fail "numbered overflow left: $(ls -A)"
cmp -s f-1.raw still.raw || fail "the frame before the overflow"
cd .. || exit 1

# Paths that cannot be written fail before the walk; a frame that cannot be written is named,
# and the frames before it stay.
mkdir paths && cd paths || exit 1
touch file
expect_failure "Path not found: nodir/walk.gif" --steps 1000 -o nodir/walk.gif
expect_failure "Path not found: file/walk.gif" --steps 1000 -o file/walk.gif
expect_failure "Path not found: nodir/f-0001.png \(frame 1 of 100\)" --steps 1000 -o 'nodir/f-%04d.png'
mkdir f-3.png
expect_failure "Path/File access error: f-3.png \(frame 3 of 5\)" --steps 1000 --frames 5 -o 'f-%d.png'
[[ $(ls -A | sort | tr '\n' ' ') == "f-1.png f-2.png f-3.png file " ]] || fail "paths left: $(ls -A)"
cd .. || exit 1

# A signal during the walk leaves no temporary file and the old GIF as it was. (A background job
# of a script ignores SIGINT, as a program started so should; SIGTERM is the signal here.)
mkdir interrupt && cd interrupt || exit 1
echo "old animation" >walk.gif
"$MORVIK_RENDER" --steps 9e18 -o walk.gif &
pid=$!
# The file in progress: a hidden temporary, or a file without a name yet open in this folder.
in_progress() {
    compgen -G '.walk.gif.*.tmp' >/dev/null ||
        find "/proc/$pid/fd" -lname "$PWD/#* (deleted)" 2>/dev/null | grep -q .
}
for _ in $(seq 100); do in_progress && break; sleep 0.05; done
in_progress || fail "no file in progress while the GIF is made"
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status -eq 143 ]] || fail "terminated run: status $status"
[[ $(ls -A) == walk.gif && $(cat walk.gif) == "old animation" ]] || fail "interrupt left: $(ls -A)"
cd .. || exit 1

[[ $failures -eq 0 ]] && echo "pass"
exit $((failures > 0))
