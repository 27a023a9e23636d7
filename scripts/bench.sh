#!/usr/bin/env bash
# Builds MORVIK and runs the painter benchmarks (steps per second for each picture type).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" release >&2
exec "$root/build/morvik_bench" "$@"
