#!/usr/bin/env bash
# morvik-render paints exactly what morvik shows: a picture saved by morvik after a number of
# steps equals the TARGA file morvik-render writes for the same settings, byte for byte.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Redirected input gives one byte a poll: the first starts the plot, the second ends it after
# one step.
agree() {
    local morvik_args=$1 render_args=$2 name=$3
    printf 'ab' | "$MORVIK" $morvik_args "/F$name" >/dev/null
    # shellcheck disable=SC2086
    "$MORVIK_RENDER" $render_args --steps 1 -o "render_$name.tga"
    if ! cmp "$name.TGA" "render_$name.tga"; then
        echo "FAIL: morvik $morvik_args and morvik-render $render_args differ" >&2
        exit 1
    fi
}

agree "/T3 /X7 /Y2" "--type 3 --x 7 --y 2" PIC
# /X40000 wraps to the 16-bit multiplier -25536.
agree "/T1 /X40000 /Y90 /M0" "--type 1 --x -25536 --y 90 --map linear" LIN
agree "/T4 /X25 /Y25" "--type 4 --x 25 --y 25" BOX
echo "pass"
