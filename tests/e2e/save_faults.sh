#!/usr/bin/env bash
# A save that the file system refuses ends the run with the report and exit status 1, then one
# line on standard error with the file's name and the reason, and leaves what was there before:
# no file, no temporary file, an old picture unchanged.
set -u
[[ -x "${MORVIK:-}" ]] || { echo "MORVIK is not set to the built program"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work" "$work.err"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

mkdir DIR.TGA
echo "old picture" >OLD.TGA
before=$(ls -AR)

forbidden='a file name may not hold a control character or any of " | + , ; < = > [ ] * ?'
cases=(
    "NOPE/PIC|Path not found|No such file or directory"
    'NOPE\PIC|Path not found|No such file or directory'
    "DIR|Path/File access error|Is a directory"
    "C:|Bad file name|the file's own name is empty or begins with a full stop"
    'A\|Bad file name|the file'"'"'s own name is empty or begins with a full stop'
    "A*|Bad file name|$forbidden"
    "A?|Bad file name|$forbidden"
    "C:PIC|Device unavailable|there are no drive letters here"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name message reason <<<"$case"
    output=$(printf 'ab' | timeout 60 "$MORVIK" /T0 "/F$name" 2>"$work.err")
    status=$?
    [[ $status -eq 1 ]] || fail "$name: exit status $status"
    grep -qF "$message in module MORVIKC  at address " <<<"$output" ||
        fail "$name: no '$message' report in: $output"
    grep -q "Saved file as" <<<"$output" && fail "$name: reported as saved"
    # Error lines show a backslash doubled, as they show any escaped byte.
    [[ $(cat "$work.err") == "morvik: cannot save ${name//\\/\\\\}.TGA: $reason" ]] ||
        fail "$name: standard error: $(cat "$work.err")"
    [[ $(ls -AR) == "$before" ]] || fail "$name: directory changed to: $(ls -AR)"
    [[ $(cat OLD.TGA) == "old picture" ]] || fail "$name: old picture changed"
done

# A name holding control bytes is shown escaped, on one line: an escape sequence in it must not
# reach the terminal (a title change here) nor a line feed split the line.
names=($'\e]2;PWN\a' $'A\nB')
shown=('\x1b]2;PWN\x07' 'A\nB')
for i in "${!names[@]}"; do
    printf 'ab' | timeout 60 "$MORVIK" /T0 "/F${names[i]}" >/dev/null 2>"$work.err"
    [[ $(cat "$work.err") == "morvik: cannot save ${shown[i]}.TGA: $forbidden" ]] ||
        fail "$(printf %q "${names[i]}"): standard error: $(od -c "$work.err" | head -n4)"
done
rm -f "$work.err"
echo PASS
