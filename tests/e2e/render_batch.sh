#!/usr/bin/env bash
# --batch: a file of 8 runs with one bad line writes the 7 files that the lines write when run
# one by one, tells each line's result in the file's order with the bad line's number, and ends
# with status 1; from standard input the same; GNU parallel over the same lines on this machine
# writes the same 7 files; a batch killed while it paints leaves no file, hidden or not, and no
# process painting.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >batch.txt <<'EOF'
# eight runs, one of them bad
--type 0 --steps 1M -o out/points.png
--type 2 --x 5 --y 5 --steps 300k -o out/lines.png   # a comment after the run

--type 4 --x 40 --y 40 --steps 10k -o out/boxes.tga
--type 9 --steps 1k -o out/bad.png
--palette fire --start 4242 --steps 2M -o 'out/fire walk.png'
--sheet 2x2 --type 3 --x 9 --y 9 --steps 50k --vary palette=gamma,fire,ice -o out/sheet.png
--type 1 --x 3 --y 3 --size 400x300 --steps 1M -o out/scaled.raw
--type 0 --steps 500k --frames 10 -o "out/walk.gif"
EOF
runs=$(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' batch.txt)

# Each line run on its own, as a shell splits it.
mkdir direct out
while IFS= read -r line; do
    eval "\"\$MORVIK_RENDER\" $line --quiet" 2>/dev/null || true
done <<<"$runs"
mv out/* direct/
[[ $(ls direct | wc -l) -eq 7 ]] || fail "the direct runs wrote $(ls direct)"

same_files() { # DIR: the 7 files of the direct runs, byte for byte, and nothing else
    diff <(ls -A "$1") <(ls -A direct) || fail "$1 holds other files"
    for name in direct/*; do
        cmp "$name" "$1/$(basename "$name")" || fail "$1: $(basename "$name") differs"
    done
}

status=0
"$MORVIK_RENDER" --batch batch.txt -j 3 >results 2>errors || status=$?
[[ $status -eq 1 ]] || fail "status $status with a bad line"
cat >expected <<'EOF'
2: out/points.png
3: out/lines.png
5: out/boxes.tga
6: failed: bad value '9' for --type: it must be a whole number from 0 to 4
7: out/fire walk.png
8: out/sheet.png
9: out/scaled.raw
10: out/walk.gif
EOF
diff expected results || fail "the results differ"
[[ ! -s errors ]] || fail "standard error: $(cat errors)"
same_files out

rm -r out
mkdir out
grep -v -e --type\ 9 batch.txt | "$MORVIK_RENDER" --batch - >results || fail "status $? without the bad line"
[[ $(wc -l <results) -eq 7 ]] || fail "results from standard input: $(cat results)"
same_files out

# GNU parallel on this machine (as on others: --sshlogin names them), each line a command.
if command -v parallel >/dev/null; then
    rm -r out
    mkdir out
    status=0
    PATH="$(dirname "$MORVIK_RENDER"):$PATH" parallel --sshlogin : 'morvik-render {=uq=} --quiet' \
        <<<"$runs" 2>errors || status=$?
    [[ $status -eq 1 ]] || fail "GNU parallel's status $status: one line fails"
    same_files out
else
    echo "GNU parallel is not installed (Debian's parallel): its part is not run"
fi

# Killed while painting, by a signal it catches and by SIGKILL: every line paints for seconds,
# none finishes, and the lines end with the batch.
source "$MORVIK_SOURCE/tests/e2e/lib/wait_until.sh"
rm -r out
for k in 1 2 3 4; do
    echo "--type 0 --size 4000x4000 --steps 2G -o out/long-$k.png"
done >long.txt
# The lines' processes are forks of the batch's: they show its command line.
painters() { [[ $(pgrep -c -f -- "--batch long.txt -j 2") -ge 3 ]]; }
no_painter() { ! pgrep -f -- "--batch long.txt -j 2" >/dev/null; }
for signal in TERM KILL; do
    mkdir out
    "$MORVIK_RENDER" --batch long.txt -j 2 >/dev/null &
    batch=$!
    wait_until 10 painters || fail "the batch's two lines do not paint"
    sleep 0.5
    kill -"$signal" "$batch"
    wait "$batch" || true
    wait_until 10 no_painter || fail "a line still paints after SIG$signal ended the batch"
    [[ -z $(ls -A out) ]] || fail "a batch ended by SIG$signal left $(ls -A out)"
    rmdir out
done
echo PASS
