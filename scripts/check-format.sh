#!/usr/bin/env bash
# Fails when a C++ file of the tree under src/, tests/, bench/ or fuzz/ is off .clang-format, and
# names each such file. With --fix it formats them in place instead.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/setup.sh test)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- 'src/*' 'tests/*' 'bench/*' 'fuzz/*' |
    grep -E '\.(cpp|h)$')
if [[ "${1:-}" == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
off=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "off .clang-format: $file (scripts/check-format.sh --fix formats it)"
        off=$((off + 1))
    fi
done
if ((off > 0)); then
    echo "$off of ${#files[@]} files are off .clang-format" >&2
    exit 1
fi
echo "${#files[@]} files, every one as .clang-format has it"
