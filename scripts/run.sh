#!/usr/bin/env bash
# Builds the two programs (not the tests: scripts/test.sh builds those) and runs morvik with the
# options given, e.g. scripts/run.sh /T2 /X5 /Y5
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" release programs >&2
exec "$root/build/morvik" "$@"
