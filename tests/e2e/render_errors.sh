#!/usr/bin/env bash
# morvik-render's errors: one line on standard error naming the reason, exit status 1, and no
# file left behind.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# expect_error PATTERN ARGS...: exit status 1, exactly one line on stderr matching PATTERN,
# nothing in the working directory afterwards.
expect_error() {
    local pattern=$1
    shift
    # No error waits for the walk: an output that cannot be written fails at once, even when a
    # trillion steps would come before it (so no case takes more than a moment).
    timeout 20 "$MORVIK_RENDER" "$@" >out.txt 2>err.txt
    local status=$?
    local lines
    lines=$(wc -l <err.txt)
    if [[ $status -ne 1 || $lines -ne 1 ]] || ! grep -Eq "^morvik-render: $pattern\$" err.txt; then
        echo "FAIL: $* -> status $status, stderr:" >&2
        cat err.txt >&2
        failures=$((failures + 1))
    fi
    rm -f out.txt err.txt
    if [[ -n "$(ls -A)" ]]; then
        echo "FAIL: $* left files: $(ls -A)" >&2
        failures=$((failures + 1))
        rm -rf ./*
    fi
}

expect_error "bad value '5' for --type: .*" --type 5 --steps 1 -o x.tga
expect_error "bad value '40000' for --x: .*" --x 40000 --steps 1 -o x.tga
expect_error "bad value 'abc' for --steps: .*" --steps abc -o x.tga
expect_error "bad value 'foo' for --map: .*" --map foo --steps 1 -o x.tga
expect_error "missing -o FILE: .*" --steps 1
expect_error "missing --steps N: .*" -o x.tga
expect_error "cannot tell the format of 'x.bmp' \\(-o\\): .*" --steps 1 -o x.bmp
expect_error "Path not found: nodir/x.tga" --steps 1T -o nodir/x.tga
expect_error "Path not found: nodir/x.png" --steps 1T -o nodir/x.png
expect_error "Bad file name: a\\*b.raw" --steps 1T -o 'a*b.raw'
expect_error "Device unavailable: C:x.tga" --steps 1T -o C:x.tga
expect_error "Path not found: nodir/x.gif" --steps 1T -o nodir/x.gif
expect_error "Path not found: nodir/f1.png \\(frame 1 of 100\\)" --steps 1T -o 'nodir/f%d.png'
# A folder that takes no new file (and holds none to write in place): only the test creation
# can tell, and it leaves nothing there.
locked=$(mktemp -d)
chmod a-w "$locked"
if [[ $(id -u) -ne 0 ]]; then
    expect_error "Path/File access error: $locked/x.png" --steps 1T -o "$locked/x.png"
    [[ -z $(ls -A "$locked") ]] || { echo "FAIL: left in $locked: $(ls -A "$locked")" >&2; failures=$((failures + 1)); }
fi
rmdir "$locked"
# Names and arguments are shown escaped, on one line, whatever bytes they hold.
expect_error "Bad file name: a\\\\nb\\\\x1b\\[0m\\.tga" --steps 1 -o $'a\nb\e[0m.tga'
expect_error "bad value '1\\\\x01\\\\xff' for --type: .*" --type $'1\x01\xff' --steps 1 -o x.tga
# The animation options.
expect_error "bad value '0' for --frames: .*" --frames 0 --steps 1 -o x.gif
expect_error "bad value '10001' for --frames: .*" --frames 10001 --steps 1 -o x.gif
expect_error "bad value '500' for --fps: .*" --fps 500 --steps 1 -o x.gif
expect_error "bad value 'cubic' for --spacing: it must be linear or log" --spacing cubic --steps 1 -o x.gif
expect_error "bad value 'soon' for --hold: .*" --hold soon --steps 1 -o x.gif
expect_error "bad value 'f%d%d.png' for -o: it holds two frame numbers.*" --steps 1 -o 'f%d%d.png'
expect_error "bad value 'f%s.png' for -o: '%s' is not a frame number.*" --steps 1 -o 'f%s.png'
expect_error "bad value 'f%04d.gif' for -o: numbered frames are still pictures.*" --steps 1 -o 'f%04d.gif'
expect_error "--frames needs frames to make: .*" --frames 10 --steps 1 -o x.png
expect_error "--fps times a GIF animation or a video: .*" --fps 10 --steps 1 -o 'f%d.png'
expect_error "--hold keeps a GIF on its last frame before it starts over: a video plays once.*" \
    --hold 1 --steps 1 -o x.mp4
expect_error "bad value 'f%04d.mkv' for -o: numbered frames are still pictures.*" --steps 1 -o 'f%04d.mkv'
# A multiplier this large throws the point past the 16-bit range within a few hundred steps.
expect_error "Overflow at step [0-9]+" --type 1 --x 32767 --steps 100000 -o x.tga

# The step reported is the one that overflowed: one step fewer paints and writes the picture.
"$MORVIK_RENDER" --type 1 --x 32767 --steps 100000 -o x.tga 2>err.txt
step=$(sed -n 's/^morvik-render: Overflow at step \([0-9]*\)$/\1/p' err.txt)
if ! "$MORVIK_RENDER" --type 1 --x 32767 --steps $((step - 1)) -o before.tga ||
    "$MORVIK_RENDER" --type 1 --x 32767 --steps "$step" -o at.tga 2>/dev/null; then
    echo "FAIL: step $step is not the first one that overflows" >&2
    failures=$((failures + 1))
fi

# No argument at all: the usage line and where to look, status 2.
"$MORVIK_RENDER" >out.txt 2>err.txt
status=$?
if [[ $status -ne 2 || -s out.txt ]] || [[ "$(cat err.txt)" != "Usage: morvik-render --steps N -o FILE [OPTION]...
Try 'morvik-render --help' for more information." ]]; then
    echo "FAIL: no arguments -> status $status, stderr: $(cat err.txt)" >&2
    failures=$((failures + 1))
fi
rm -f out.txt err.txt

# The version is one line on standard output with status 0.
if ! "$MORVIK_RENDER" --version | grep -Eqx 'morvik-render [0-9]+\.[0-9]+\.[0-9]+'; then
    echo "FAIL: --version" >&2
    failures=$((failures + 1))
fi

# The help goes to standard output with status 0.
if ! "$MORVIK_RENDER" --help | grep -q -- '--steps'; then
    echo "FAIL: --help" >&2
    failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] && echo "pass"
exit $((failures > 0))
