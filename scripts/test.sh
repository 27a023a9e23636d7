#!/usr/bin/env bash
# Builds MORVIK and runs the whole test suite.
# Usage: scripts/test.sh [release|sanitize|web]
#   sanitize: AddressSanitizer + UBSan build
#   web: the web page (build-web/) and its tests in headless Chromium, compared with the release
#        build's programs; installs emscripten, chromium, nodejs and the tests' npm packages
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
if [[ "$flavour" == web ]]; then
    "$root/scripts/build.sh" release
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
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
