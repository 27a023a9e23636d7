#!/usr/bin/env bash
# Builds MORVIK and runs the test suite: the unit tier first (`ctest -L unit`, seconds), so that
# a broken unit test is seen before the slow stages begin, then the rest.
# Usage: scripts/test.sh [release|sanitize|web] [all|unit|rest]
#   sanitize: AddressSanitizer + UBSan build
#   web: the web page (build-web/) and its tests in headless Chromium, compared with the release
#        build's programs (whose unit tier runs first); installs emscripten, chromium, nodejs and
#        the tests' npm packages
#   unit: only the unit tier; rest: only what follows it; all (the default): both, in that order
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
tier=${2:-all}
case "$tier" in
    all | unit | rest) ;;
    *) echo "unknown test tier: $tier" >&2; exit 2 ;;
esac
run_ctest() {
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
}
if [[ "$flavour" == web ]]; then
    "$root/scripts/build.sh" release
    if [[ "$tier" != rest ]]; then (cd "$root/build" && run_ctest -L unit); fi
    [[ "$tier" == unit ]] && exit 0
    "$root/scripts/build-web.sh"
    command -v npm >/dev/null || { echo "npm is missing (it comes with nodejs)" >&2; exit 1; }
    (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    cd "$root/build-web"
    exec ctest --output-on-failure --timeout 600
fi
"$root/scripts/build.sh" "$flavour"
dir="$root/build"
[[ "$flavour" == sanitize ]] && dir="$root/build-sanitize"
cd "$dir"
if [[ "$tier" != rest ]]; then run_ctest -L unit; fi
if [[ "$tier" != unit ]]; then run_ctest -LE unit; fi
