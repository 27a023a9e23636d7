#!/usr/bin/env bash
# morvik's command text is upper case, so its save name finds folders and files whatever the
# case of their names; a new file is made as typed. morvik-render takes its names as they are.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

save() { # NAME: morvik saves /FNAME, which must succeed
    output=$(printf 'ab' | timeout 60 "$MORVIK" /T0 "/F$1" 2>&1) || fail "/F$1: exit status $?"
    grep -q "Saved file as" <<<"$output" || fail "/F$1: $output"
}
is_picture() { [[ $(stat -c %s "$1" 2>/dev/null) -eq 192018 ]]; }

mkdir pics
save pics/a
is_picture pics/A.TGA || fail "/Fpics/a: $(ls -AR)"

echo old >pic.tga
save PIC
is_picture pic.tga || fail "/FPIC did not replace pic.tga"
[[ ! -e PIC.TGA ]] || fail "/FPIC made PIC.TGA beside pic.tga"

# Several that differ only in case: the one spelt as typed, else the first in byte order.
mkdir several && cd several || exit 1
echo old >Pic.tga
echo old >pic.tga
save PIC
is_picture Pic.tga && [[ $(cat pic.tga) == old ]] || fail "several: $(ls -l)"
echo old >PIC.TGA
echo old >Pic.tga
save PIC
is_picture PIC.TGA && [[ $(cat Pic.tga) == old && $(cat pic.tga) == old ]] ||
    fail "several, one as typed: $(ls -l)"
cd .. || exit 1

output=$(timeout 60 "$MORVIK_RENDER" --steps 10 -o PICS/B.tga 2>&1)
[[ $? -eq 1 && $output == "morvik-render: Path not found: PICS/B.tga" ]] ||
    fail "morvik-render matched PICS: $output"
[[ $(ls -A pics) == A.TGA ]] || fail "pics: $(ls -A pics)"
echo PASS
