#!/usr/bin/env bash
# --size: 320x200 given is today's file in every format; another size gives every format at that
# size, the same picture in each (TARGA rows from the bottom, 3 bytes a pixel; PNG and raw
# indices; the GIF's last frame), and the walk wraps at that surface's edges.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Pillow decodes the pictures: the system's python3, where a python3 earlier on the PATH lacks it.
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' 2>/dev/null; then python=$candidate && break; fi
done
[[ -n "$python" ]] || { echo "skip: no python3 with Pillow (python3-pil)"; exit 77; }

args=(--type 2 --x 5 --y 3 --steps 20000 --quiet)
for name in plain.tga plain.png plain.raw plain.gif; do
    "$MORVIK_RENDER" "${args[@]}" -o "$name"
    "$MORVIK_RENDER" "${args[@]}" --size 320x200 -o "classic-$name"
    cmp "$name" "classic-$name"
done

# Not square and odd, so that a swap of width and height or an off-by-one shows.
for kind in tga png raw gif; do
    more=()
    [[ $kind == gif ]] && more=(--frames 4)
    "$MORVIK_RENDER" "${args[@]}" --size 37x19 --palette fire "${more[@]}" -o "small.$kind"
done
"$MORVIK_RENDER" "${args[@]}" --size 37x19 --palette fire -o "frames-%d.png" --frames 2

# --stats names the surface, the palette and the start only when they were asked for.
stats=$("$MORVIK_RENDER" "${args[@]}" --size 37x19 --palette fire --start 5 --stats -o s.raw)
grep -qx "surface 37x19: 703 bytes, 1.1 % of 320x200's; palette fire, start 5: no cost while painting" <<<"$stats"
grep -qx 'file written, 703 bytes in [0-9.]* s' <<<"$stats"
gif_stats=$("$MORVIK_RENDER" "${args[@]}" --size 1920x1080 --frames 2 --stats -o s.gif)
grep -qx "surface 1920x1080: 4,147,200 bytes with the GIF's last frame, 32.4 times 320x200's; palette gamma, start 327680: no cost while painting" <<<"$gif_stats"
! "$MORVIK_RENDER" "${args[@]}" --stats -o s.raw | grep -q surface

"$python" - <<'PY'
from PIL import Image, ImageSequence

W, H = 37, 19
raw = open("small.raw", "rb").read()
assert len(raw) == W * H, len(raw)
assert len(set(raw)) > 3, "the picture is all but blank"
# A walk of lines with multipliers 5 and 3 on 37 x 19 wraps: both first and last columns and rows
# are painted.
rows = [raw[y * W:(y + 1) * W] for y in range(H)]
assert any(rows[0]) and any(rows[H - 1]), "no wrap at the top and bottom"
assert any(r[0] for r in rows) and any(r[W - 1] for r in rows), "no wrap at the sides"

png = Image.open("small.png")
assert png.size == (W, H) and png.mode == "P", (png.size, png.mode)
assert png.tobytes() == raw, "PNG and raw indices differ"
palette = png.getpalette()[:768]
colour = [tuple(palette[3 * k:3 * k + 3]) for k in range(256)]

tga = open("small.tga", "rb").read()
assert len(tga) == 18 + 3 * W * H, len(tga)
assert tga[12:16] == bytes([W, 0, H, 0]) and tga[2] == 2 and tga[16] == 24, tga[:18]
for y in range(H):
    for x in range(W):
        at = 18 + 3 * (W * (H - 1 - y) + x)
        blue, green, red = tga[at:at + 3]
        assert colour[raw[y * W + x]] == (red, green, blue), (x, y)

gif = Image.open("small.gif")
assert gif.size == (W, H), gif.size
last = None
for frame in ImageSequence.Iterator(gif):
    last = frame.convert("RGB")
assert last.tobytes() == bytes(c for k in raw for c in colour[k]), "the GIF's last frame differs"
assert Image.open("frames-2.png").tobytes() == raw
print("pass")
PY
