#!/usr/bin/env bash
# Building for running and installing: configured with MORVIK_TESTS=OFF, CMake needs neither
# GoogleTest nor Google Benchmark (found or not), offers no test or benchmark target, and the
# target programs builds everything that `cmake --install` then installs; with the tests on, a
# missing GoogleTest stops the configure (so hiding it here means something).
set -euo pipefail
: "${MORVIK_SOURCE:?path of the source tree}" "${CMAKE_COMMAND:?cmake}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

! "$CMAKE_COMMAND" -S "$MORVIK_SOURCE" -B "$work/with-tests" "${hidden[@]}" >/dev/null 2>&1 ||
    fail "the tests configured without GoogleTest"
"$CMAKE_COMMAND" -S "$MORVIK_SOURCE" -B "$work/build" -DMORVIK_TESTS=OFF "${hidden[@]}" \
    >"$work/configure.log" 2>&1 || fail "no build without the tests: $(tail -n 5 "$work/configure.log")"
"$CMAKE_COMMAND" --build "$work/build" --target help >"$work/targets"
for target in morvik morvik-render programs; do
    grep -q "\.\.\. $target\$" "$work/targets" || fail "no target $target"
done
! grep -E '\.\.\. morvik_(tests|host_tests|bench|window_bench|fault_inject)$' "$work/targets" ||
    fail "test targets in a build without the tests"

"$CMAKE_COMMAND" --build "$work/build" --target programs --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
    >"$work/build.log" 2>&1 || fail "the target programs: $(tail -n 5 "$work/build.log")"
"$CMAKE_COMMAND" --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install after the target programs: $(tail -n 5 "$work/install.log")"
for file in bin/morvik bin/morvik-render share/man/man6/morvik.6.gz share/man/man1/morvik-render.1.gz \
    share/doc/morvik/changelog.Debian.gz; do
    [[ -s $work/prefix/$file ]] || fail "$file is not installed"
done
[[ $("$work/prefix/bin/morvik" --version) == "morvik "* ]] || fail "the installed morvik does not run"
echo "programs only: configured without the tests' libraries, built and installed"
