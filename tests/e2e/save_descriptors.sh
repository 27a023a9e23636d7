#!/usr/bin/env bash
# Started with standard output and error closed, both programs hold those numbers on /dev/null
# from the start, so the picture file never takes one of them: it is the same picture, byte for
# byte, as from a run with them open.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
[[ -d /proc/self/fd ]] || { echo "SKIP: needs /proc"; exit 77; }
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

mkdir open closed
(cd open && printf 'ab' | timeout 60 "$MORVIK" /T0 /FPIC >/dev/null 2>&1) || fail "morvik, open"
timeout 60 "$MORVIK_RENDER" --steps 5000 -o open/render.tga || fail "morvik-render, open"

# morvik waits at its start prompt for a key from the pipe: look at its descriptors meanwhile.
mkfifo keys
(cd closed && exec "$MORVIK" /T0 /FPIC <../keys >&- 2>&-) &
morvik=$!
exec 3>keys
for fd in 1 2; do
    for ((try = 0; try < 100; try++)); do
        [[ $(readlink "/proc/$morvik/fd/$fd" 2>/dev/null) == /dev/null ]] && break
        sleep 0.05
    done
    [[ $(readlink "/proc/$morvik/fd/$fd" 2>/dev/null) == /dev/null ]] ||
        fail "morvik's descriptor $fd: $(readlink "/proc/$morvik/fd/$fd" 2>&1)"
done
printf 'ab' >&3
exec 3>&-
wait "$morvik" || fail "morvik with closed output: exit status $?"
cmp -s open/PIC.TGA closed/PIC.TGA || fail "morvik with closed output saved another file"

timeout 60 "$MORVIK_RENDER" --steps 5000 --stats -o closed/render.tga >&- 2>&- ||
    fail "morvik-render with closed output: exit status $?"
cmp -s open/render.tga closed/render.tga || fail "morvik-render with closed output: another file"
[[ $(ls -A closed) == $'PIC.TGA\nrender.tga' ]] || fail "left behind: $(ls -A closed)"
echo PASS
