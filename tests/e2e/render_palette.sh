#!/usr/bin/env bash
# --palette and --start: the defaults given explicitly change no byte; a GIMP palette file is the
# PNG's palette, stretched, and the TARGA's colours; another start state is another walk; a bad
# palette file is one line on standard error naming the file and the line.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fixtures="$MORVIK_SOURCE/tests/fixtures"

args=(--type 2 --x 9 --y 7 --steps 20000 --quiet)
for name in plain.tga plain.png plain.gif; do
    "$MORVIK_RENDER" "${args[@]}" -o "$name"
    "$MORVIK_RENDER" "${args[@]}" --start 327680 --palette gamma -o "given-$name"
    cmp "$name" "given-$name"
done
"$MORVIK_RENDER" "${args[@]}" --map linear -o linear.png
"$MORVIK_RENDER" "${args[@]}" --palette linear -o linear-palette.png
cmp linear.png linear-palette.png

"$MORVIK_RENDER" "${args[@]}" --start 1 -o other.raw
"$MORVIK_RENDER" "${args[@]}" -o plain.raw
! cmp -s plain.raw other.raw

for kind in tga png; do
    "$MORVIK_RENDER" "${args[@]}" --palette "$fixtures/four-seasons.gpl" -o "seasons.$kind"
done

python3 - <<'PY'
import struct, zlib

def png_palette_and_size(path):
    data = open(path, "rb").read()
    pos, palette, size = 8, None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        pos += 12 + length
    return palette, size

seasons = [(34, 139, 34), (255, 215, 0), (205, 92, 12), (230, 240, 250)]
palette, size = png_palette_and_size("seasons.png")
assert size == (320, 200), size
assert palette == [seasons[k // 64] for k in range(256)], palette
raw = open("plain.raw", "rb").read()
tga = open("seasons.tga", "rb").read()
assert len(tga) == 192018
for y in range(200):
    for x in range(320):
        at = 18 + 960 * (199 - y) + 3 * x
        blue, green, red = tga[at:at + 3]
        assert palette[raw[y * 320 + x]] == (red, green, blue), (x, y)
print("palette pass")
PY

status=0
"$MORVIK_RENDER" --steps 10 --palette "$fixtures/bad-line.gpl" -o bad.png 2>err.txt || status=$?
[[ $status -eq 1 ]] || { echo "a bad palette ended with status $status" >&2; exit 1; }
[[ $(wc -l <err.txt) -eq 1 ]] || { echo "not one line:" >&2; cat err.txt >&2; exit 1; }
grep -q "^morvik-render: bad palette file '.*bad-line.gpl', line 3: " err.txt
[[ ! -e bad.png ]]
echo pass
