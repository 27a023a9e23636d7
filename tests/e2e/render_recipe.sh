#!/usr/bin/env bash
# A picture carries its recipe: for each type, both classic maps, a palette, --size and --start,
# the PNG's --from repaint is the same file byte for byte, --steps +N is the direct run of the
# sum, --palette recolours to the direct run's bytes, and a GIF's --from repaint is the same GIF.
# The digest of --stats, of --info and in the file is sha256sum of the raw indices. A recipe
# changed to a bad value, cut short or removed is one line, status 1 and no file.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
png_text() { python3 "$MORVIK_SOURCE/tests/e2e/lib/png_text.py" "$@"; }

# settings | steps
cases=(
    "--type 0|30000"
    "--type 1 --x 3 --y -2 --map linear|20000"
    "--type 2 --x 5 --y 5 --palette fire|9000"
    "--type 3 --x 20 --y 20 --size 200x120|2000"
    "--type 4 --x 7 --y 3 --start 12345 --palette cubehelix|3000"
    "--type 2 --x 9 --y 7 --scale 2|5000"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r settings steps <<<"$entry"
    read -ra args <<<"$settings"
    n=$((n + 1))
    "$MORVIK_RENDER" "${args[@]}" --steps "$steps" --quiet -o "p$n.png"
    "$MORVIK_RENDER" --from "p$n.png" -o "again$n.png"
    cmp "p$n.png" "again$n.png"

    "$MORVIK_RENDER" "${args[@]}" --steps $((steps + 1234)) --quiet -o "sum$n.png"
    "$MORVIK_RENDER" --from "p$n.png" --steps +1234 -o "on$n.png"
    cmp "sum$n.png" "on$n.png"

    "$MORVIK_RENDER" "${args[@]}" --steps "$steps" --palette ice --quiet -o "ice$n.png"
    "$MORVIK_RENDER" --from "p$n.png" --palette ice -o "recoloured$n.png"
    cmp "ice$n.png" "recoloured$n.png"

    "$MORVIK_RENDER" "${args[@]}" --steps "$steps" --frames 7 --spacing log --quiet -o "w$n.gif"
    "$MORVIK_RENDER" --from "w$n.gif" -o "again$n.gif"
    cmp "w$n.gif" "again$n.gif"

    # One digest: --stats, the file's, --info's, and sha256sum of the raw indices.
    raw_args=("${args[@]}")
    [[ "$settings" == *--scale* ]] && raw_args=("${args[@]:0:${#args[@]}-2}")
    "$MORVIK_RENDER" "${raw_args[@]}" --steps "$steps" -o "p$n.raw"
    expected=$(sha256sum "p$n.raw" | cut -d' ' -f1)
    stats=$("$MORVIK_RENDER" "${args[@]}" --steps "$steps" --stats -o "stats$n.png")
    grep -qx "digest $expected" <<<"$stats" || { echo "--stats: $stats" >&2; exit 1; }
    [[ $(png_text get "p$n.png" morvik-digest) == "$expected" ]]
    info=$("$MORVIK_RENDER" --info "p$n.png")
    grep -qx "digest: $expected" <<<"$info"
    grep -qx "pixels: they match the digest written with them" <<<"$info"
    "$MORVIK_RENDER" --info "w$n.gif" | grep -qx "digest: $expected"
done

# The recipe as written: the options of the example, the standard Software chunk, and a raw file
# without anything but the indices.
"$MORVIK_RENDER" --type 2 --x 5 --y 5 --steps 90001 -o example.png
[[ $(png_text get example.png morvik-render) == "--type 2 --x 5 --y 5 --palette gamma --steps 90001" ]]
[[ $(png_text get example.png Software) == "morvik-render $MORVIK_VERSION" ]]
"$MORVIK_RENDER" --type 2 --x 5 --y 5 --steps 90001 -o example.raw
[[ $(stat -c %s example.raw) -eq 64000 ]]
"$MORVIK_RENDER" --info example.png >info.txt
grep -qx "recipe: --type 2 --x 5 --y 5 --palette gamma --steps 90001" info.txt
grep -qx "size: 320x200" info.txt
grep -qx "steps: 90,001" info.txt

# Numbered frames: each file's recipe paints that frame alone.
"$MORVIK_RENDER" --type 4 --x 5 --y 5 --steps 4000 --frames 4 --quiet -o 'f-%d.png'
[[ $(png_text get f-3.png morvik-render) == "--type 4 --x 5 --y 5 --palette gamma --steps 3000" ]]
"$MORVIK_RENDER" --type 4 --x 5 --y 5 --steps 3000 -o direct3.png
cmp direct3.png f-3.png
# A GIF's last frame as a still, and a large painting of a small picture's recipe.
"$MORVIK_RENDER" --from w1.gif -o last.png
cmp last.png p1.png
"$MORVIK_RENDER" --type 2 --x 9 --y 7 --size 640x400 --steps 5000 -o big-direct.png
"$MORVIK_RENDER" --from p6.png --size 640x400 -o big.png
cmp big-direct.png big.png
# A palette file's colours come from the picture itself: the file named is not read again.
"$MORVIK_RENDER" --type 2 --steps 3000 --palette "$MORVIK_SOURCE/tests/fixtures/four-seasons.gpl" -o seasons.png
cp seasons.png moved.png
"$MORVIK_RENDER" --from moved.png -o seasons-again.png
cmp seasons.png seasons-again.png

# expect_refusal PATTERN FILE: one line matching it, status 1, no file written.
expect_refusal() {
    local status=0
    "$MORVIK_RENDER" --from "$2" -o refused.png 2>err.txt || status=$?
    if [[ $status -ne 1 || $(wc -l <err.txt) -ne 1 ]] || ! grep -Eq "^morvik-render: $1\$" err.txt ||
        [[ -e refused.png ]]; then
        echo "FAIL: --from $2 -> status $status:" >&2
        cat err.txt >&2
        exit 1
    fi
}
png_text set example.png morvik-render "--type 9 --steps 10" bad-type.png
expect_refusal "the recipe in 'bad-type.png' is wrong: bad value '9' for --type: .*" bad-type.png
png_text set example.png morvik-render "--type 2 --x 5 --y" cut.png
expect_refusal "the recipe in 'cut.png' is not one: --y has no value" cut.png
png_text set example.png morvik-render "--type 2 --x 5" no-steps.png
expect_refusal "the recipe in 'no-steps.png' is not one: it has no --steps" no-steps.png
png_text set example.png morvik-render "--steps 10 -o /tmp/elsewhere.png" output.png
expect_refusal "the recipe in 'output.png' is not one: '-o' is not an option of a picture" output.png
png_text drop example.png morvik-render removed.png
expect_refusal "'removed.png' holds no recipe: .*" removed.png
head -c 200 example.png >short.png
expect_refusal "cannot read the PNG file 'short.png': .*" short.png
"$MORVIK_RENDER" --steps 10 -o plain.tga
expect_refusal "'plain.tga' is neither a PNG nor a GIF file: .*" plain.tga
expect_refusal "cannot read 'absent.png': No such file or directory" absent.png
# --info of a picture whose pixels were changed says so, with status 1.
python3 - <<'PY'
import struct, zlib
data = bytearray(open("example.png", "rb").read())
pos, parts, idat = 8, [], b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = bytes(data[pos + 8:pos + 8 + length])
    if kind == b"IDAT":
        if not idat:
            parts.append((b"IDAT", None))
        idat += body
    else:
        parts.append((kind, body))
    pos += 12 + length
raw = bytearray(zlib.decompress(idat))
raw[1 + 160] ^= 1  # one pixel of the first row (filtered or not, it changes)
out = bytearray(data[:8])
for kind, body in parts:
    body = zlib.compress(bytes(raw)) if body is None else body
    out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open("touched.png", "wb").write(out)
PY
status=0
"$MORVIK_RENDER" --info touched.png >info.txt 2>err.txt || status=$?
[[ $status -eq 1 ]]
grep -q "^pixels: they do not match the digest written with them" info.txt
echo pass
