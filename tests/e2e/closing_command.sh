#!/usr/bin/env bash
# The closing line's command, run as printed (through sh, from the folder morvik ran in), writes
# the picture morvik saved, byte for byte: into the file as it is on disk (/Fpics/a saves
# pics/A.TGA), with every word quoted (A&B.TGA), through a morvik-render that runs (beside morvik
# when the shell would not find that one by name). After a failed save (a bad name, a full or a
# write-protected disk) it names a file that can be written, and writes there the picture that
# the save would have written. A name with U+202E is shown escaped, in the error line and in the
# command. The keys come from a pipe, so that each run paints the same steps; standard error is
# a terminal (script's), where the closing line is written.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
command -v script >/dev/null || exit 77
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
mounted=()
cleanup() {
    local point
    for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home
mkdir "$HOME"
# A search path without the build folder, as after the quick start.
export PATH=/usr/local/bin:/usr/bin:/bin

fail() { echo "FAIL: $*"; exit 1; }

# run FOLDER PROGRAM OPTIONS...: PROGRAM with the keys "ab" from a pipe in FOLDER, standard
# output and error on a terminal. Sets err (the lines that begin with "morvik: ") and command
# (the closing line's command).
run() {
    local folder=$1 words
    shift
    printf -v words ' %q' "$@"
    (cd "$folder" && SHELL=/bin/bash script -qec "printf ab | MORVIK_DISPLAY=none $words" /dev/null) \
        >"$work/typescript" 2>&1
    err=$(tr -d '\r' <"$work/typescript" | grep -a '^morvik: ')
    command=$(sed -En 's/^morvik: [0-9,]+ steps? painted; the same picture again: //p' <<<"$err")
    [[ -n $command ]] || fail "$*: no closing line in: $(cat -v "$work/typescript" | tail -n 3)"
}

# repaints FOLDER FILE REFERENCE: the command, run as printed from FOLDER, writes FILE (a path
# from FOLDER, or an absolute one) with the bytes of REFERENCE, and FILE was not there before.
repaints() {
    local folder=$1 file=$2 reference=$3
    [[ $file == /* ]] || file=$folder/$file
    [[ ! -e $file ]] || fail "$file is there before the command"
    (cd "$folder" && sh -c "$command" >/dev/null 2>&1) || fail "the printed command failed: $command"
    cmp -s "$file" "$reference" || fail "$command: $file is not the picture"
}

# The pictures morvik saves with these settings and these keys.
options=(/T2 /X3 /Y65533 /M0)
mkdir "$work/reference"
run "$work/reference" "$MORVIK" "${options[@]}" /FPIC
run "$work/reference" "$MORVIK" /T0 /FPIC0
reference=$work/reference/PIC.TGA plain=$work/reference/PIC0.TGA
[[ $(stat -c %s "$reference") == 192018 ]] || fail "no reference picture"
render=$MORVIK_RENDER
[[ $render =~ ^[A-Za-z0-9._/+,-]+$ ]] || render=\'${render//\'/\'\\\'\'}\'
settings="--type 2 --x 3 --y -3 --map linear --steps 1"

# --- The file as it is on disk, by the morvik-render beside morvik ------------------------------
mkdir -p "$work/case/pics"
run "$work/case" "$MORVIK" "${options[@]}" /Fpics/a
[[ $command == "$render $settings -o pics/A.TGA" ]] || fail "/Fpics/a: $command"
mv "$work/case/pics/A.TGA" "$work/saved.tga"
cmp -s "$work/saved.tga" "$reference" || fail "/Fpics/a saved another picture"
repaints "$work/case" pics/A.TGA "$reference"

# --- Quoted for the shell: unquoted, & would start morvik-render in the background -------------
run "$work/case" "$MORVIK" /T0 '/FA&B'
[[ $command == *" -o 'A&B.TGA'" ]] || fail "/FA&B: $command"
mv "$work/case/A&B.TGA" "$work/saved.tga"
repaints "$work/case" 'A&B.TGA' "$work/saved.tga"

# --- A name with U+202E: escaped where it is shown, the command still writes it -----------------
rlo=$'\u202e'
run "$work/case" "$MORVIK" /T0 "/FA${rlo}GPJ"
[[ $command == *" -o \"\$(printf 'A\\342\\200\\256GPJ.TGA')\"" ]] || fail "U+202E: $command"
[[ $err != *"$rlo"* ]] || fail "U+202E shown as it is: $err"
mv "$work/case/A${rlo}GPJ.TGA" "$work/saved.tga"
repaints "$work/case" "A${rlo}GPJ.TGA" "$work/saved.tga"
run "$work/case" "$MORVIK" /T0 "/FA${rlo}+B"
[[ $(head -n 1 <<<"$err") == 'morvik: cannot save A\u202e+B.TGA: a file name may not hold a control character or any of " | + , ; < = > [ ] * ?' ]] ||
    fail "U+202E in the error line: $err"
[[ $err != *"$rlo"* ]] || fail "U+202E shown as it is: $err"
rm -f "$work/case/MORVIK.TGA"

# --- Names the save refuses: the picture goes to MORVIK.TGA in the working folder ---------------
for name in A+B 'C:PIC'; do
    run "$work/case" "$MORVIK" "${options[@]}" "/F$name"
    grep -aqE '(Bad file name|Device unavailable) in module MORVIKC  at address ' "$work/typescript" ||
        fail "/F$name: no report"
    [[ $command == "$render $settings -o MORVIK.TGA" ]] || fail "/F$name: $command"
    repaints "$work/case" MORVIK.TGA "$reference"
    # A name that is taken is never written over: the next one gets a number.
    run "$work/case" "$MORVIK" "${options[@]}" "/F$name"
    [[ $command == *" -o MORVIK1.TGA" ]] || fail "/F$name with MORVIK.TGA there: $command"
    rm "$work/case/MORVIK.TGA"
done

# --- The run saved nothing: MORVIK.TGA ----------------------------------------------------------
run "$work/case" "$MORVIK" /T0
repaints "$work/case" MORVIK.TGA "$plain"
rm "$work/case/MORVIK.TGA"

# --- morvik-render by name where the shell finds the same one, by its quoted path where not ------
bin="$work/it's a bin"
mkdir "$bin"
cp "$MORVIK" "$MORVIK_RENDER" "$bin/"
run "$work/case" "$bin/morvik" /T0 /FPIC
[[ $command == "'$work/it'\\''s a bin/morvik-render' "* ]] || fail "the program's path: $command"
mv "$work/case/PIC.TGA" "$work/saved.tga"
repaints "$work/case" PIC.TGA "$work/saved.tga"
PATH="$bin:$PATH" run "$work/case" "$bin/morvik" /T0 /FPIC
[[ $command == "morvik-render --type 0 "* ]] || fail "morvik-render on PATH: $command"
rm "$work/case/PIC.TGA"
PATH="$(dirname "$MORVIK_RENDER"):$PATH" run "$work/case" "$bin/morvik" /T0 /FPIC
[[ $command == "'$work/it'\\''s a bin/morvik-render' "* ]] ||
    fail "another morvik-render on PATH is not the one beside morvik: $command"
rm "$work/case/PIC.TGA"

# --- A full disk, a write-protected one: the picture goes to the home folder --------------------
if [[ $(id -u) == 0 ]] && mkdir "$work/full" && mount -t tmpfs -o size=100k tmpfs "$work/full"; then
    mounted+=("$work/full")
    run "$work/full" "$MORVIK" "${options[@]}" /FPIC
    grep -aq 'Disk full in module MORVIKC' "$work/typescript" || fail "no Disk full report"
    [[ $command == "$render $settings -o $HOME/MORVIK.TGA" ]] || fail "a full disk: $command"
    repaints "$work/full" "$HOME/MORVIK.TGA" "$reference"
    rm "$HOME/MORVIK.TGA"
    mount -o remount,ro "$work/full" || fail "cannot make the tmpfs read-only"
    run "$work/full" "$MORVIK" "${options[@]}" /FPIC
    grep -aq 'Permission denied in module MORVIKC' "$work/typescript" || fail "no report"
    [[ $command == "$render $settings -o $HOME/MORVIK.TGA" ]] || fail "a read-only disk: $command"
    repaints "$work/full" "$HOME/MORVIK.TGA" "$reference"
else
    echo "not root or no tmpfs: the full and the write-protected disk are not tried"
fi
echo PASS
