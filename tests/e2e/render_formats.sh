#!/usr/bin/env bash
# The three output formats hold the same picture: the PNG's indices are the raw indices and its
# palette gives the colours of the TARGA file; zero steps give the blank picture; --stats reports.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for map in gamma linear; do
    args=(--type 2 --x 9 --y 7 --map "$map" --steps 20000 --quiet)
    "$MORVIK_RENDER" "${args[@]}" -o "$map.tga"
    "$MORVIK_RENDER" "${args[@]}" -o "$map.PNG"
    "$MORVIK_RENDER" "${args[@]}" -o "$map.raw"
    "$MORVIK_RENDER" "${args[@]}" --raw -o "$map-forced.tga"
    cmp "$map.raw" "$map-forced.tga"
done
# --scale 1 is the picture as it always was, byte for byte.
"$MORVIK_RENDER" --type 2 --x 9 --y 7 --steps 20000 --quiet --scale 1 -o scale1.png
cmp gamma.PNG scale1.png
"$MORVIK_RENDER" --steps 0 -o blank.raw
"$MORVIK_RENDER" --steps 0 -o blank.tga
# Zero is zero whatever power of ten follows it.
"$MORVIK_RENDER" --steps 0e41 -o blank-e41.raw
cmp blank.raw blank-e41.raw
stats=$("$MORVIK_RENDER" --type 4 --steps 123456 --stats -o stats.png)

python3 - "$stats" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert (width, height, depth, colour_type) == (320, 200, 8, 3), body
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, rows, prev = zlib.decompress(idat), [], bytearray(320)
    for y in range(200):
        line = raw[y * 321:(y + 1) * 321]
        kind, row = line[0], bytearray(line[1:])
        for x in range(320):
            a = row[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1: row[x] = (row[x] + a) & 255
            elif kind == 2: row[x] = (row[x] + b) & 255
            elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[x] = (row[x] + pred) & 255
        rows.append(bytes(row))
        prev = row
    return b"".join(rows), palette

for name in ("gamma", "linear"):
    indices, palette = read_png(name + ".PNG")
    raw = open(name + ".raw", "rb").read()
    tga = open(name + ".tga", "rb").read()
    assert len(palette) == 256, name
    assert len(raw) == 64000 and indices == raw, name + ": PNG and raw indices differ"
    assert len(tga) == 192018, name
    assert len(set(raw)) > 3, name + ": the picture is all but blank"
    for y in range(200):
        for x in range(320):
            at = 18 + 960 * (199 - y) + 3 * x
            blue, green, red = tga[at:at + 3]
            assert palette[raw[y * 320 + x]] == (red, green, blue), (name, x, y)
    if name == "linear":
        assert palette == [(k, k, k) for k in range(256)]

assert open("blank.raw", "rb").read() == bytes(64000)
assert open("blank.tga", "rb").read()[18:] == bytes(192000)

stats = sys.argv[1].split()
assert stats[:2] == ["123,456", "steps"] and "steps per second" in sys.argv[1], sys.argv[1]
read_png("stats.png")
print("pass")
PY
