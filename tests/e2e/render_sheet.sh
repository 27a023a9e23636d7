#!/usr/bin/env bash
# --sheet: each cell of 4 x 2 sheets varying start, xy, type and palette is, at the rectangle the
# sheet's text gives, the picture that its recipe paints on its own, and --from SHEET --cell K
# writes that picture's file byte for byte; -j 1 and -j 4 write the same bytes; --cell-scale reduces each block to its largest index; every cell has its label;
# bad values and an overflowing cell end the run with one line naming them.
set -euo pipefail
source "$(dirname "$0")/lib/pillow_python.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

sheet() { # NAME ARGS...: the sheet on one and on four processors, the same bytes
    local name=$1
    shift
    "$MORVIK_RENDER" --sheet 4x2 "$@" -j 1 -o "$name-1.png"
    "$MORVIK_RENDER" --sheet 4x2 "$@" -j 4 -o "$name.png"
    cmp "$name-1.png" "$name.png" || fail "$name: -j 1 and -j 4 differ"
}
sheet start --type 0 --steps 200k --vary start=1000..1007
sheet xy --type 2 --steps 50k --vary xy=1..8
sheet type --x 7 --y 5 --steps 30k --vary type=0..4
sheet palette --type 3 --x 9 --y 9 --steps 40k \
    --vary "palette=gamma,linear,fire,ice,cubehelix,$MORVIK_SOURCE/tests/fixtures/four-seasons.gpl"
sheet spread --type 1 --x 2 --y 2 --steps 100k
sheet reduced --type 2 --x 3 --y 3 --steps 20k --vary x=1,5..7 --cell-scale 3

# Each cell's recipe painted directly, as the sheet's text gives it.
"$python" - "$MORVIK_RENDER" <<'PY'
import shlex, subprocess, sys
from PIL import Image

render = sys.argv[1]

def cells(path):
    text = Image.open(path).text["morvik-sheet"]
    out = []
    for line in text.splitlines():
        if not line.startswith("cell "):
            continue
        head, recipe = line.split(": ", 1)
        geometry = head.split()[2]
        size, x, y = geometry.split("+")
        w, h = size.split("x")
        out.append((int(x), int(y), int(w), int(h), recipe))
    return out

def direct(recipe, name):
    subprocess.run([render, *shlex.split(recipe), "--quiet", "-o", name], check=True)
    return Image.open(name)

def same_bytes(a, b):
    return open(a, "rb").read() == open(b, "rb").read()

expected = {"start": 8, "xy": 8, "type": 5, "palette": 6, "spread": 8, "reduced": 4}
for name, count in expected.items():
    sheet = Image.open(name + ".png").convert("RGB")
    listed = cells(name + ".png")
    assert len(listed) == count, (name, len(listed))
    scale = 3 if name == "reduced" else 1
    for k, (x, y, w, h, recipe) in enumerate(listed, 1):
        picture = direct(recipe, f"{name}-cell{k}.png")
        subprocess.run([render, "--from", name + ".png", "--cell", str(k), "--quiet", "-o",
                        f"{name}-from{k}.png"], check=True)
        assert same_bytes(f"{name}-cell{k}.png", f"{name}-from{k}.png"), (name, k, "--cell")
        if scale == 1:
            assert sheet.crop((x, y, x + w, y + h)).tobytes() == picture.convert("RGB").tobytes(), \
                (name, k, recipe)
        else:
            # The largest index of each 3 x 3 block, in the picture's palette.
            indices = picture.load()
            palette = picture.getpalette()
            width, height = picture.size
            cell = sheet.load()
            for by in range(h):
                for bx in range(w):
                    top = max(indices[px, py] for px in range(bx * 3, min(width, bx * 3 + 3))
                              for py in range(by * 3, min(height, by * 3 + 3)))
                    assert cell[x + bx, y + by] == tuple(palette[3 * top:3 * top + 3]), \
                        (name, k, bx, by)
        # The label: light ink in the strip under the picture.
        strip = sheet.crop((x, y + h, x + w, y + h + 20))
        assert any(sum(p) > 600 for p in strip.getdata()), (name, k, "no label")
    # The states spread over the whole range from the default start, and no two cells alike.
    if name == "spread":
        starts = [shlex.split(c[4]) for c in listed]
        values = [int(w[w.index("--start") + 1]) if "--start" in w else 327680 for w in starts]
        assert values == [(327680 + k * 2**24 // 8) % 2**24 for k in range(8)], values
print("cells pass")
PY

# Problems: one line each, status 1, no file.
expect_problem() { # TEXT ARGS...
    local text=$1
    shift
    local status=0
    "$MORVIK_RENDER" "$@" 2>err || status=$?
    [[ $status -eq 1 ]] || fail "status $status for $*"
    grep -qF -- "$text" err || fail "no '$text' for $*: $(cat err)"
    [[ $(wc -l <err) -eq 1 ]] || fail "more than one line for $*: $(cat err)"
}
expect_problem "NAME one of start, x, y, xy, type and palette" --sheet 2x2 --steps 1k --vary z=1 -o a.png
expect_problem "more values than the sheet's 4 cells" --sheet 2x2 --steps 1k --vary x=1..5 -o a.png
expect_problem "--vary x needs its values" --sheet 2x2 --steps 1k --vary x -o a.png
expect_problem "bad value '7' for --type" --sheet 2x2 --steps 1k --vary type=3,7 -o a.png
expect_problem "(--vary type, cell 2)" --sheet 2x2 --steps 1k --vary type=3,7 -o a.png
expect_problem "a sheet is a PNG file" --sheet 2x2 --steps 1k -o a.tga
expect_problem "reduced with --cell-scale" --sheet 2x2 --steps 1k --scale 2 -o a.png
expect_problem "bad value '0x2' for --sheet" --sheet 0x2 --steps 1k -o a.png
expect_problem "give --sheet COLUMNSxROWS too" --vary x=1,2 --steps 1k -o a.png
expect_problem "more than 8192 a side" --sheet 8x1 --size 2000x100 --steps 1k -o a.png
expect_problem "Overflow at step 677 (cell 2, x=32767)" --sheet 2x1 --type 2 \
    --steps 1M --vary x=1,32767 -o a.png
expect_problem "'start.png' is a sheet of 8 cells: give --cell K, K from 1 to 8" --from start.png -o a.png
expect_problem "'start.png' is a sheet of 8 cells: give --cell K" --from start.png --cell 9 -o a.png
expect_problem "--cell paints a cell of a sheet, and 'start-cell1.png' is none" \
    --from start-cell1.png --cell 1 -o a.png
expect_problem "--cell paints one cell of a sheet alone: give it with --from SHEET.png" --cell 1 \
    --steps 1 -o a.png
# A cell painted again at another size and further on is that recipe's picture.
"$MORVIK_RENDER" --from xy.png --cell 4 --size 640x400 --steps +10k --quiet -o big.png
"$MORVIK_RENDER" --type 2 --x 4 --y 4 --size 640x400 --steps 60k --quiet -o big-direct.png
cmp big.png big-direct.png || fail "--from xy.png --cell 4 at another size is not the direct run"
[[ ! -e a.png ]] || fail "a failed sheet left a file"
ls -A | grep -q '^\.' && fail "a hidden file was left: $(ls -A)"
echo PASS
