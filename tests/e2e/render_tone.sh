#!/usr/bin/env bash
# --tone, --cycle and --generator of morvik-render: the classic tone and generator change no byte;
# equalize and stretch keep the indices and follow their rules in the PNG's palette and the
# TARGA's colours; --cycle 32 turns the palette by 8 entries a frame over the still's indices,
# looping forever; the long generator paints the same picture twice and another than the
# classic one, and each generator refuses the starts it does not take.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

args=(--type 1 --x 2 --y 2 --steps 200000 --quiet)
for name in plain.tga plain.png; do "$MORVIK_RENDER" "${args[@]}" -o "$name"; done
"$MORVIK_RENDER" "${args[@]}" --frames 3 -o plain.gif
for name in plain.tga plain.png; do
    "$MORVIK_RENDER" "${args[@]}" --tone classic --generator classic -o "given-$name"
    cmp "$name" "given-$name"
done
"$MORVIK_RENDER" "${args[@]}" --frames 3 --tone classic --generator classic -o given-plain.gif
cmp plain.gif given-plain.gif

"$MORVIK_RENDER" "${args[@]}" -o classic.png
"$MORVIK_RENDER" "${args[@]}" --tone equalize -o equalize.png
"$MORVIK_RENDER" "${args[@]}" --tone equalize -o equalize.tga
"$MORVIK_RENDER" "${args[@]}" --tone stretch -o stretch.png
"$MORVIK_RENDER" "${args[@]}" -o classic.raw
"$MORVIK_RENDER" "${args[@]}" --tone equalize -o equalize.raw
cmp classic.raw equalize.raw
"$MORVIK_RENDER" "${args[@]}" --cycle 32 --fps 20 -o cycle.gif
python3 "$MORVIK_SOURCE/tests/e2e/tone_check.py" "$work"

"$MORVIK_RENDER" "${args[@]}" --generator long --start 18446744073709551615 -o long-1.raw
"$MORVIK_RENDER" "${args[@]}" --start 18446744073709551615 --generator long -o long-2.raw
cmp long-1.raw long-2.raw
# The recipe that the files carry names the tone, the generator, its start and the cycle, and
# paints the file again.
"$MORVIK_RENDER" "${args[@]}" --generator long --start 99 --tone stretch -o recipe.png
"$MORVIK_RENDER" --info recipe.png | grep -qx -- "recipe: --type 1 --x 2 --y 2 --palette gamma --generator long --start 99 --tone stretch --steps 200000"
"$MORVIK_RENDER" --from recipe.png -o again.png
cmp recipe.png again.png
# A toned picture of a palette file carries toned colours, not the file's: --from asks for it.
seasons=$MORVIK_SOURCE/tests/fixtures/four-seasons.gpl
"$MORVIK_RENDER" "${args[@]}" --palette "$seasons" --tone equalize -o seasons.png
! "$MORVIK_RENDER" --from seasons.png -o seasons-again.png 2>err.txt
grep -q "names the palette file .* and a tone.*: give --palette FILE" err.txt
"$MORVIK_RENDER" --from seasons.png --palette "$seasons" -o seasons-again.png
cmp seasons.png seasons-again.png
"$MORVIK_RENDER" --info cycle.gif | grep -q -- "--cycle 32 --fps 20$"
"$MORVIK_RENDER" --from cycle.gif -o cycle-again.gif
cmp cycle.gif cycle-again.gif
"$MORVIK_RENDER" "${args[@]}" --generator long -o long-0.raw
! cmp -s long-0.raw long-1.raw
! cmp -s long-0.raw classic.raw

# error_line EXPECTED ARGS...: status 1 and the one line expected on standard error.
error_line() {
    local expected=$1 status=0
    shift
    "$MORVIK_RENDER" --steps 10 "$@" 2>err.txt || status=$?
    [[ $status -eq 1 && $(wc -l <err.txt) -eq 1 ]] || { echo "status $status for $*:" >&2; cat err.txt >&2; exit 1; }
    grep -qF -- "$expected" err.txt || { echo "for $*:" >&2; cat err.txt >&2; exit 1; }
}
error_line "bad value '16777216' for --start: it must be a whole number from 0 to 16777215" \
    --start 16777216 -o a.png
error_line "bad value '18446744073709551616' for --start" --generator long \
    --start 18446744073709551616 -o a.png
error_line "for --tone: it must be classic, equalize or stretch" --tone gray -o a.png
error_line "for --generator: it must be classic or long" --generator pcg -o a.png
error_line "--cycle turns the finished picture's colours in an animated GIF" --cycle 8 -o a.png
error_line "bad value '257' for --cycle" --cycle 257 -o a.gif
error_line "--frames shapes the frames of a time-lapse" --cycle 8 --frames 4 -o a.gif
echo pass
