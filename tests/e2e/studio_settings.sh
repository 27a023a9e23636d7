#!/usr/bin/env bash
# morvik's studio settings: with MORVIK_PALETTE=fire the saved TARGA file is in fire's colours
# and the closing line's command, run as printed, repaints it byte for byte; with the tone, the
# long generator and a start too the command names them all and still repaints the file; a bad
# value of each is one line on standard error, and the run is the classic one.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
command -v script >/dev/null || exit 77
unset DISPLAY WAYLAND_DISPLAY MORVIK_PALETTE MORVIK_TONE MORVIK_GENERATOR MORVIK_START
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# run KEYS SETTINGS... -- OPTIONS...: morvik on a terminal (script's) with the settings in its
# environment, the keys typed by KEYS (a command); sets err (its lines beginning "morvik: ") and
# command (the closing line's command).
run() {
    local keys=$1 settings=() words
    shift
    while [[ $1 != -- ]]; do settings+=("$1") && shift; done
    shift
    printf -v words ' %q' env MORVIK_DISPLAY=none "${settings[@]}" "$MORVIK" "$@"
    rm -f PIC.TGA
    $keys | SHELL=/bin/bash script -qec "$words" /dev/null >typescript 2>&1
    err=$(tr -d '\r' <typescript | grep -a '^morvik: ')
    command=$(sed -En 's/^morvik: [0-9,]+ steps? painted; the same picture again: //p' <<<"$err")
    [[ -n $command && -s PIC.TGA ]] || fail "$*: no closing line or picture: $(cat -v typescript | tail -n 3)"
}

repaints() {
    mv PIC.TGA saved.TGA
    sh -c "$command" >/dev/null 2>&1 || fail "the printed command failed: $command"
    cmp -s PIC.TGA saved.TGA || fail "$command does not repaint the saved picture"
}

# A painting of a few thousand steps at a slow pace, the keys typed on the terminal.
typed_keys() { sleep 0.3; printf a; sleep 0.5; printf b; sleep 0.5; }
# Keys from a pipe: one step.
piped_keys() { printf ab; }

export MORVIK_SPEED=20000
run typed_keys MORVIK_PALETTE=fire -- /T1 /X3 /Y3 /FPIC
[[ $command == *" --palette fire "* && $command != *--map* ]] || fail "fire not named: $command"
steps=$(sed -En 's/.* --steps ([0-9]+) .*/\1/p' <<<"$command")
[[ $steps -gt 1000 ]] || fail "only $steps steps painted"
"$MORVIK_RENDER" --type 1 --x 3 --y 3 --steps "$steps" -o walk.raw
"$MORVIK_RENDER" --palette fire --steps 0 -o fire.png
python3 - <<'PY' || fail "the saved picture is not in fire's colours"
import struct, zlib
data = open("fire.png", "rb").read()
pos, palette = 8, None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"PLTE":
        body = data[pos + 8:pos + 8 + length]
        palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
    pos += 12 + length
raw, tga = open("walk.raw", "rb").read(), open("PIC.TGA", "rb").read()
assert len(set(raw)) > 3, "too few colours to tell"
for y in range(200):
    for x in range(320):
        at = 18 + 960 * (199 - y) + 3 * x
        blue, green, red = tga[at:at + 3]
        assert palette[raw[y * 320 + x]] == (red, green, blue), (x, y)
PY
repaints

run typed_keys MORVIK_PALETTE=fire MORVIK_TONE=equalize MORVIK_GENERATOR=long \
    MORVIK_START=18446744073709551615 -- /T0 /FPIC
for option in "--palette fire" "--tone equalize" "--generator long" "--start 18446744073709551615"; do
    [[ $command == *" $option "* ]] || fail "$option not named: $command"
done
repaints

# Bad values: one line each (told as it is found, and again below the closing line, where the
# text screen no longer covers it), and the classic run.
run piped_keys MORVIK_PALETTE=no-such-palette MORVIK_TONE=loud MORVIK_GENERATOR=pcg \
    MORVIK_START=-3 -- /T2 /FPIC
closing=$(sed -n '/the same picture again/,$p' <<<"$err")
for setting in MORVIK_PALETTE MORVIK_TONE MORVIK_GENERATOR MORVIK_START; do
    [[ $(grep -c "^morvik: $setting=" <<<"$closing") == 1 ]] || fail "$setting: not one line in: $err"
done
[[ $command == *" --map gamma --steps "* ]] || fail "not the classic command: $command"
repaints
run piped_keys MORVIK_GENERATOR=classic MORVIK_START=16777216 -- /T2 /FPIC
grep -q '^morvik: MORVIK_START="16777216" is not a whole number from 0 to 16777215' <<<"$err" ||
    fail "no line for a start beyond 24 bits: $err"
echo pass
