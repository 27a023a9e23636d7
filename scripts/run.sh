#!/usr/bin/env bash
# Builds MORVIK and runs it with the options given, e.g. scripts/run.sh /T2 /X5 /Y5
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" release >&2
exec "$root/build/morvik" "$@"
