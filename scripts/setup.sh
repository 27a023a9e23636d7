#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root), or prints the one line to run.
# Usage: scripts/setup.sh [test] [web]
#   without a word: what building, running and installing the programs needs (packages.txt)
#   test: also the tests, benchmarks, fuzzing and the style check (packages-test.txt)
#   web:  also the web page's build and browser tests (packages-web.txt)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=("$here/packages.txt")
for word in "$@"; do
    case "$word" in
        test) lists+=("$here/packages-test.txt") ;;
        web) lists+=("$here/packages-web.txt") ;;
        *) echo "usage: $0 [test] [web]" >&2; exit 2 ;;
    esac
done
missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < <(cat "${lists[@]}")
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -eq 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
