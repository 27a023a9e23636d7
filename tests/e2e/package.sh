#!/usr/bin/env bash
# Installing: `cmake --install` into a scratch prefix gives programs that run from there, their
# manual pages (rendered without a warning), the README and licence and the bash completion;
# `cpack -G DEB` gives morvik_<version>-1_<arch>.deb, whose dependencies are the packages of the
# libraries the programs link, whose programs run from its unpacked tree, which holds the
# documents Debian asks for (a machine-readable copyright file, the changelog, a README for users,
# with the two guides it links to: every link of them leads to a document installed beside it)
# and in which lintian finds no error. Only under CI=true is the package also installed with dpkg
# and removed again.
set -euo pipefail
: "${MORVIK_BUILD:?the build directory}" "${MORVIK_VERSION:?the version of the project}"
: "${CMAKE_COMMAND:?cmake}" "${CPACK_COMMAND:?cpack}"
for tool in dpkg-deb dpkg-shlibdeps man groff readelf lintian; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# check_programs ROOT: the programs under ROOT/bin run, on the usage path and the normal path.
check_programs() {
    local bin=$1/bin run=$work/run
    rm -rf "$run" && mkdir "$run"
    [[ $(printf '' | "$bin/morvik" | head -n1) == \
        "Welcome to MORVIK version C, requires VGA, FPU recommended" ]] ||
        fail "$bin/morvik: no usage text"
    [[ $("$bin/morvik" --version) == "morvik $MORVIK_VERSION" ]] || fail "$bin/morvik --version"
    (cd "$run" && printf 'ab' | "$bin/morvik" /T2 /X3 /FPIC >/dev/null) ||
        fail "$bin/morvik: a run with a save failed"
    [[ $(stat -c %s "$run/PIC.TGA") -eq 192018 ]] || fail "$bin/morvik saved no picture"
    "$bin/morvik-render" --type 2 --x 3 --steps 1 -o "$run/render.tga" ||
        fail "$bin/morvik-render failed"
    cmp -s "$run/PIC.TGA" "$run/render.tga" || fail "the two installed programs disagree"
    "$bin/morvik-render" --help >"$work/help" || fail "$bin/morvik-render --help"
    [[ $("$bin/morvik-render" --version) == "morvik-render $MORVIK_VERSION" ]] ||
        fail "$bin/morvik-render --version"
}

# check_manual PAGE: renders with neither man nor groff warning, and names what it documents.
check_manual() {
    local page=$1
    [[ -f $page ]] || fail "no manual page $page"
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man warns about $page: $warnings"
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
    [[ -z $warnings ]] || fail "groff warns about $page: $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "$page has no NAME"
    # scdoc takes an underscore inside a word as it is: an emphasis meant there shows as _X_.
    local marks
    marks=$(MANWIDTH=200 man -l "$page" 2>/dev/null | grep -E '_[A-Za-z]+_([^A-Za-z0-9]|$)' || true)
    [[ -z $marks ]] || fail "$page shows scdoc's emphasis marks: $marks"
}

# check_copyright FILE: the machine-readable format, its one paragraph of files, and the licence's
# terms word for word (each line of the field indented, an empty line a lone dot).
check_copyright() {
    local file=$1
    [[ $(head -n1 "$file") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
        fail "copyright: no Format line"
    grep -qx 'Files: \*' "$file" || fail "copyright: no Files: *"
    grep -qx 'Copyright: 2026 the MORVIK authors' "$file" || fail "copyright: no Copyright field"
    grep -qx 'License: Expat' "$file" || fail "copyright: no License: Expat"
    diff <(sed -n '/^License: Expat$/,$p' "$file" | tail -n +2 | sed 's/^ //; s/^\.$//') \
        <(sed -n '/^Permission is hereby granted/,$p' "$MORVIK_SOURCE/LICENSE") >/dev/null ||
        fail "copyright: the licence's terms differ from LICENSE"
}

# check_tree ROOT: everything that `cmake --install` and the package put under the prefix.
check_tree() {
    local root=$1
    check_programs "$root"
    check_manual "$root/share/man/man6/morvik.6.gz"
    check_manual "$root/share/man/man1/morvik-render.1.gz"
    local doc=$root/share/doc/morvik
    cmp -s "$doc/README.md" "$MORVIK_SOURCE/doc/README.user.md" || fail "README"
    ! grep -nE '(build|scripts|tests|src)/|ctest|cmake' "$doc/README.md" ||
        fail "the installed README names the developers' paths and tools"
    for guide in user-guide.md developer-guide.md; do
        cmp -s "$doc/$guide" "$MORVIK_SOURCE/doc/$guide" || fail "$guide"
    done
    python3 "$MORVIK_SOURCE/tests/e2e/doc_links_check.py" "$doc"/*.md >"$work/links" ||
        fail "links of the installed documents: $(cat "$work/links")"
    cmp -s "$doc/LICENSE" "$MORVIK_SOURCE/LICENSE" || fail "LICENSE"
    check_copyright "$doc/copyright"
    [[ $(zcat "$doc/changelog.Debian.gz" | head -n1) == "morvik ($MORVIK_VERSION-1) "* ]] ||
        fail "changelog.Debian.gz: $(zcat "$doc/changelog.Debian.gz" | head -n1)"
    [[ -f $root/share/bash-completion/completions/morvik-render ]] || fail "no bash completion"
}

# --- cmake --install into a scratch prefix --------------------------------------------------
prefix=$work/prefix
"$CMAKE_COMMAND" --install "$MORVIK_BUILD" --prefix "$prefix" >/dev/null
check_tree "$prefix"
[[ $(man -M "$prefix/share/man" -w morvik) == "$prefix/share/man/man6/morvik.6.gz" ]] ||
    fail "man does not find morvik(6) in the prefix"

# Every option that morvik-render --help lists is in its manual page and in the completion.
page_text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/morvik-render.1.gz" 2>/dev/null)
completion=$prefix/share/bash-completion/completions/morvik-render
for option in $(grep -oE -- '(^|[ ,])--?[a-z]+' "$work/help" | tr -d ' ,' | sort -u); do
    grep -qF -- "$option" <<<"$page_text" || fail "$option is not in the manual page"
    grep -qF -- "$option" "$completion" || fail "$option is not in the completion"
done
# The completion, as bash runs it: options, and the words that options take (sorted).
complete_line() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _morvik_render; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" |
        sort | paste -sd' '
}
[[ $(complete_line morvik-render --ma) == "--map" ]] || fail "completing --ma"
[[ $(complete_line morvik-render --map "") == "gamma linear" ]] || fail "completing --map"
[[ $(complete_line morvik-render --s) == "--scale --sheet --show --size --spacing --start --stats --steps" ]] ||
    fail "completing --s"
[[ $(complete_line morvik-render --map = li) == "linear" ]] || fail "completing --map=li"
[[ $(complete_line morvik-render --palette f) == "fire" ]] || fail "completing --palette"
[[ $(complete_line morvik-render --size 3) == "320x200 3840x2160" ]] || fail "completing --size"
[[ $(complete_line morvik-render --spacing lo) == "log" ]] || fail "completing --spacing"
mkdir "$work/files" && touch "$work/files/"{a.tga,b.PNG,c.txt}
[[ $(cd "$work/files" && complete_line morvik-render -o "") == "a.tga b.PNG" ]] ||
    fail "completing -o: $(cd "$work/files" && complete_line morvik-render -o "")"

# --- the Debian package ---------------------------------------------------------------------
"$CPACK_COMMAND" --config "$MORVIK_BUILD/CPackConfig.cmake" -G DEB -B "$work/package" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$work/package/morvik_${MORVIK_VERSION}-1_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"): $(ls "$work/package")"
info=$(dpkg-deb -I "$deb")
grep -qx ' Package: morvik' <<<"$info" || fail "package name: $info"
grep -qx " Version: $MORVIK_VERSION-1" <<<"$info" || fail "package version: $info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# The window's console font is recommended, not required: morvik looks for another without it.
grep -qx ' Recommends: console-setup-linux' <<<"$info" || fail "console-setup-linux not recommended: $info"
scratch=$work/unpacked
dpkg-deb -x "$deb" "$scratch"
check_tree "$scratch/usr"
# lintian judges the package as Debian's archive would; errors fail, warnings are shown.
lintian_report=$(lintian --fail-on error "$deb" 2>&1) ||
    fail "lintian reports errors on $(basename "$deb"): $lintian_report"
grep -v 'running with root privileges' <<<"$lintian_report" || true

# The dependencies are the packages that hold the libraries the programs need.
package_of() {
    local path=$1
    for candidate in "$path" "/usr$path" "${path#/usr}"; do
        dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return
    done
}
for program in "$scratch/usr/bin/morvik" "$scratch/usr/bin/morvik-render"; do
    for library in $(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 }')
        package=$(package_of "$path")
        [[ -n $package ]] || fail "no package holds $library ($path)"
        sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends" | grep -qxF -- "$package" ||
            fail "$package (for $library) is not in Depends: $depends"
    done
done

# --- installed for real, only in CI ---------------------------------------------------------
if [[ "${CI:-}" != "true" ]]; then
    echo "PASS (without CI=true the package is not installed with dpkg)"
    exit 0
fi
[[ $(id -u) -eq 0 ]] || fail "CI=true: installing the package needs root"
dpkg-query -W morvik >/dev/null 2>&1 && fail "a morvik package is installed already"
trap 'dpkg -r morvik >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb"
[[ $(command -v morvik) == /usr/bin/morvik ]] || fail "morvik is not on the PATH"
[[ $(morvik --version) == "morvik $MORVIK_VERSION" ]] || fail "installed morvik --version"
[[ $(cd "$work" && printf '' | morvik | head -n1) == "Welcome to MORVIK version C"* ]] ||
    fail "installed morvik: no usage text"
if grep -qs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: dpkg is told to leave out manual pages here; man -w is not tried"
else
    [[ $(man -w morvik) == /usr/share/man/man6/morvik.6.gz ]] || fail "man -w morvik"
fi
dpkg -r morvik >/dev/null || fail "dpkg -r morvik"
[[ ! -e /usr/bin/morvik ]] || fail "/usr/bin/morvik is left after removing the package"
echo PASS
