#!/usr/bin/env bash
# Configures and builds MORVIK. Usage: scripts/build.sh [release|sanitize] [programs | TARGET...]
#   by default everything, the tests and benchmarks included (their packages too);
#   programs: only the two programs and what is installed with them (the packages of
#   scripts/packages.txt only; the tests are configured only in a build that has them already);
#   TARGET: only these CMake targets, in a build configured with the tests.
#   CMAKE_BUILD_PARALLEL_LEVEL limits the jobs (default: one for each processor).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
tests=ON
if [[ "${1:-}" == programs ]]; then
    "$root/scripts/setup.sh"
    targets=(--target programs)
    # A build that has the tests keeps them: the next ctest there still finds its tests.
    grep -qx 'MORVIK_TESTS:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null || tests=OFF
else
    "$root/scripts/setup.sh" test
    [[ $# -gt 0 ]] && targets=(--target "$@")
fi
cmake -S "$root" -B "$dir" "${flags[@]}" -DMORVIK_WERROR="$werror" -DMORVIK_TESTS="$tests" >/dev/null
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
