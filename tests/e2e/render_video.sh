#!/usr/bin/env bash
# morvik-render's videos, decoded by FFmpeg's own programs: every frame of an MKV is exactly the
# still picture of its step count in the palette's colours (both spacings, a --size, --scale);
# an MP4 and a WebM hold the frames asked for, last frames / fps, and each frame is close to its
# still; each carries its recipe. A size that H.264 cannot take is padded with one line that says so; a killed run and a
# full disk leave nothing under the name.
set -uo pipefail
source "$(dirname "$0")/lib/fault_shim.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
checker="$MORVIK_SOURCE/tests/e2e/video_check.py"

command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null ||
    { echo "skip: no ffprobe and ffmpeg (Debian's ffmpeg)"; exit 77; }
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

# check_video NAME CODEC BOUND N F SPACING FPS SETTINGS...: the video against the PNG stills of
# its frames (made with the same settings, --scale included).
check_video() {
    local name=$1 codec=$2 bound=$3 n=$4 f=$5 spacing=$6 fps=$7
    shift 7
    if ! "$MORVIK_RENDER" "$@" --steps "$n" --frames "$f" --spacing "$spacing" --fps "$fps" \
        -o "$name" 2>"$name.err"; then
        fail "$name: the video was not written: $(cat "$name.err")"
        return
    fi
    local stills=() k=0 steps
    for steps in $(frame_steps "$n" "$f" "$spacing"); do
        k=$((k + 1))
        "$MORVIK_RENDER" "$@" --steps "$steps" -o "$name-still-$k.png"
        stills+=("$name-still-$k.png")
    done
    "$python" "$checker" "$name" "$codec" "$fps" "$bound" "${stills[@]}" || fail "$name: see above"
}

# FFmpeg's libraries are loaded for a video only: linked in, they would slow every run.
ldd "$MORVIK_RENDER" | grep -q libavcodec && fail "morvik-render links FFmpeg's libraries"

# Lossless: the frames are the stills.
check_video lines.mkv ffv1 exact 20000 6 linear 10 --type 2 --x 9 --y 7 --scale 2
check_video log.mkv ffv1 exact 300000 7 log 25 --type 1 --x 3 --y 2 --palette fire
check_video sized.mkv ffv1 exact 20000 5 linear 30 --type 3 --x 3 --y 2 --size 401x37 --map linear
# Lossy: close to the stills. At the constant qualities chosen, the walk's frames come out at
# 35.5 dB (MP4) and 33 dB (WebM) at least against the RGB stills, yuv420p's own rounding
# included; a frame against the still next to it is about 26 dB.
check_video walk.mp4 h264 33 400000 8 linear 25 --type 0
check_video walk.webm vp9 31 400000 8 log 12 --type 2 --x 5 --y 5 --palette cubehelix
# H.264 in yuv420p takes even sides: an odd one gets the last column (row) once more, and a line.
check_video odd.mp4 h264 33 30000 3 linear 5 --type 3 --x 3 --y 2 --size 101x37
[[ $(cat odd.mp4.err) == "morvik-render: odd.mp4 is 102x38, the picture's last column and row repeated: H.264 in yuv420p takes even sides only" ]] ||
    fail "odd size: $(cat odd.mp4.err)"
check_video odd.webm vp9 31 30000 3 linear 5 --type 3 --x 3 --y 2 --size 101x37
[[ -s odd.webm.err ]] && fail "VP9 takes odd sides, yet: $(cat odd.webm.err)"

# The recipe in the container's comment tag, as a GIF carries it (a video takes no --hold).
for name in lines.mkv walk.mp4 walk.webm; do
    comment=$(ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$name")
    case $name in
        lines.mkv) want="morvik-render --type 2 --x 9 --y 7 --palette gamma --steps 20000 --frames 6 --spacing linear --fps 10 --scale 2" ;;
        walk.mp4) want="morvik-render --type 0 --x 1 --y 1 --palette gamma --steps 400000 --frames 8 --spacing linear --fps 25" ;;
        walk.webm) want="morvik-render --type 2 --x 5 --y 5 --palette cubehelix --steps 400000 --frames 8 --spacing log --fps 12" ;;
    esac
    [[ $comment == "$want" ]] || fail "$name's comment tag: '$comment'"
done

# One MP4 with its index before the frames, for players that start while it loads.
atoms=$("$python" - walk.mp4 <<'PY'
import struct, sys
data, at, names = open(sys.argv[1], "rb").read(), 0, []
while at < len(data):
    size, name = struct.unpack(">I4s", data[at:at + 8])
    names.append(name.decode())
    at += size
print(" ".join(names))
PY
)
[[ $atoms == "ftyp moov "*mdat ]] || fail "walk.mp4's top-level atoms: $atoms"

# Written in place (the file has another name), over a longer old file: the index still moves to
# the front, read back from the file itself, and the old bytes beyond the new ones are cut off.
mkdir inplace
head -c 3000000 /dev/urandom >inplace/walk.mp4
ln inplace/walk.mp4 inplace/other.mp4
check_video inplace/walk.mp4 h264 33 30000 4 linear 25 --type 2 --x 3 --y 3
cmp -s inplace/walk.mp4 inplace/other.mp4 || fail "in place: the other name lost the video"

# A killed run leaves nothing under the name: neither an old file's loss nor a part of the video.
# SIGKILL cannot remove the hidden temporary (left for the next save to ignore); SIGTERM does.
for signal in KILL TERM; do
    mkdir "killed-$signal" && cd "killed-$signal" || exit 1
    echo "old video" >walk.mp4
    "$MORVIK_RENDER" --steps 9e18 --frames 10000 -o walk.mp4 &
    pid=$!
    for _ in $(seq 100); do compgen -G '.walk.mp4.*.tmp' >/dev/null && break; sleep 0.05; done
    sleep 0.2
    kill -"$signal" "$pid"
    wait "$pid" 2>/dev/null
    [[ $(cat walk.mp4) == "old video" ]] || fail "SIGKILL: walk.mp4 was replaced"
    [[ $signal == KILL ]] && rm -f .walk.mp4.*.tmp
    [[ $(ls -A) == walk.mp4 ]] || fail "SIGTERM left: $(ls -A)"
    cd .. || exit 1
done

# A full disk while the frames go out, and when the index is moved to the front at the end: one
# line and status 1, no file under the name.
mkdir full && cd full || exit 1
preload=$(shim_preload "$MORVIK_RENDER")
for at in 2 4; do
    env LD_PRELOAD="$preload" MORVIK_FAULT_CALL=write MORVIK_FAULT_AT=$at MORVIK_FAULT_ERRNO=ENOSPC \
        "$MORVIK_RENDER" --steps 400000 --frames 40 -o walk.mp4 2>err.txt
    status=$?
    [[ $status -eq 1 && $(cat err.txt) == "morvik-render: Disk full: walk.mp4" ]] ||
        fail "full disk at write $at: status $status, $(cat err.txt)"
    [[ -z $(ls -A | grep -v err.txt) ]] || fail "full disk at write $at left: $(ls -A)"
done
cd .. || exit 1

[[ $failures -eq 0 ]] && echo "pass"
exit $((failures > 0))
