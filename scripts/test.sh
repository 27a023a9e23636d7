#!/usr/bin/env bash
# Builds MORVIK and runs the whole test suite.
# Usage: scripts/test.sh [release|sanitize]   (sanitize: AddressSanitizer + UBSan build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
"$root/scripts/build.sh" "$flavour"
dir="$root/build"
[[ "$flavour" == sanitize ]] && dir="$root/build-sanitize"
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
