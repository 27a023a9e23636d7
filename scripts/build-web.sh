#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build-web/site/ (index.html, render.html, the
# two modules' .js and .wasm). Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" web
# emscripten's JavaScript optimiser runs in node and needs Debian's acorn, which a node that is
# not Debian's own does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
emcmake cmake -S "$root" -B "$root/build-web" -DMORVIK_WEB=ON -DCMAKE_BUILD_TYPE=Release \
    -DMORVIK_WERROR="$werror" "$@" >/dev/null
cmake --build "$root/build-web" --parallel 2
echo "The page is in $root/build-web/site/; serve it with scripts/serve-web.sh" >&2
