#!/usr/bin/env bash
# Without options (an empty command line, or only blanks) the program writes the 18 usage rows
# as its transcript, and nothing else, and ends with exit status 0; so does --help, -h or /? as
# the only argument. --version alone prints one line with the version (morvik-render's too).
# Any other command line is taken as options.
set -euo pipefail
: "${MORVIK:?path of the morvik program}" "${MORVIK_RENDER:?path of morvik-render}"
: "${MORVIK_VERSION:?the version of the project}"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/expected" <<'TEXT'
Welcome to MORVIK version C, requires VGA, FPU recommended
You must specify command line options now
/M for gray map, 0 = linear, 1 = gamma corrected
/X for X multiplier for picture types that take that option
/Y for Y multiplier for picture types that take that option
/Ffilename for the TARGA 24-bit output file
Press any key while the picture is drawing to initiate save
/T for the picture type -
0 for the original PSET version
1 for PSET with Scaling
2 for LINEs with Scaling
3 for Empty BOXes with Scaling
4 for BOXes with Fill and Scaling

TEXT
# The four notice lines are the program's own wording: taken from the welcome block of a run
# with options, where they follow the first line.
printf '' | "$MORVIK" /T0 | sed -n 2,5p >>"$work/expected"
[[ $(wc -l <"$work/expected") -eq 18 ]] || fail "could not read the notice lines"

check_usage() {
    local status=0
    # Standard input is a terminal-less pipe with bytes waiting: the usage path reads none.
    printf 'xyz' | "$MORVIK" "$@" >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq 0 ]] || fail "exit status $status for '$*'"
    cmp "$work/expected" "$work/out" || {
        diff "$work/expected" "$work/out" >&2
        fail "usage transcript for '$*'"
    }
    [[ ! -s "$work/err" ]] || fail "standard error for '$*': $(cat "$work/err")"
}

check_usage
check_usage ""
check_usage "   "
check_usage " " "  "
check_usage --help
check_usage -h
check_usage "/?"

# The version of both programs: one line on standard output, status 0, nothing read.
check_version() { # PROGRAM NAME
    local status=0
    printf 'xyz' | "$1" --version >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq 0 ]] || fail "exit status $status for $2 --version"
    [[ $(cat "$work/out") == "$2 $MORVIK_VERSION" ]] || fail "$2 version line: $(cat "$work/out")"
    [[ $(wc -l <"$work/out") -eq 1 && ! -s "$work/err" ]] || fail "$2: more than the version line"
}
check_version "$MORVIK" morvik
check_version "$MORVIK_RENDER" morvik-render
for help in --help -h; do
    "$MORVIK_RENDER" "$help" >"$work/out" 2>"$work/err" || fail "morvik-render $help: status $?"
    [[ $(head -n1 "$work/out") == "Usage: morvik-render --steps N -o FILE [OPTION]..." &&
        ! -s "$work/err" ]] || fail "morvik-render $help: $(head -n1 "$work/out")"
done

# Only alone, and only as written, are they requests: otherwise options, with the welcome block.
for line in "--help x" "--HELP" "-h -h" "/?/T2" "--version now" "-H" "--vers"; do
    read -ra arguments <<<"$line"
    printf '' | "$MORVIK" "${arguments[@]}" >"$work/out" 2>"$work/err" ||
        fail "exit status $? for '$line'"
    [[ $(head -n1 "$work/out") == "Welcome to MORVIK version C" ]] ||
        fail "'$line' did not run as options: $(head -n1 "$work/out")"
done
echo PASS
