#!/usr/bin/env bash
# Serves the built web page on 127.0.0.1 with Python's http.server.
# Usage: scripts/serve-web.sh [port]   (default 8000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
site="$root/build-web/site"
if [[ ! -f "$site/morvik.js" ]]; then
    echo "No built page in $site: run scripts/build-web.sh first" >&2
    exit 1
fi
port=${1:-8000}
if ! [[ "$port" =~ ^[0-9]+$ ]] || (( port < 1 || port > 65535 )); then
    echo "Bad port '$port': it must be a whole number from 1 to 65535" >&2
    exit 2
fi
echo "MORVIK: http://127.0.0.1:$port/  batch page: http://127.0.0.1:$port/render.html?type=2&x=5&y=5&steps=100000"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
