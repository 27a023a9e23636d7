#!/usr/bin/env bash
# Configures and builds MORVIK. Usage: scripts/build.sh [release|sanitize] [TARGET]...
#   TARGET: build only these CMake targets (e.g. morvik morvik-render); by default everything,
#   the tests and benchmarks included. CMAKE_BUILD_PARALLEL_LEVEL limits the jobs (default: one
#   for each processor).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
flavour=${1:-release}
shift || true
case "$flavour" in
    release) dir="$root/build"; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    sanitize) dir="$root/build-sanitize"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_SANITIZE=ON) ;;
    *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
targets=()
[[ $# -gt 0 ]] && targets=(--target "$@")
cmake -S "$root" -B "$dir" "${flags[@]}" -DMORVIK_WERROR="$werror" >/dev/null
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
