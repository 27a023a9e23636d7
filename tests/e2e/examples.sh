#!/usr/bin/env bash
# Every example command of morvik-render in the README, the guides, the manual pages and --help
# writes a picture worth looking at (neither saturated nor nearly empty), and the README's gallery
# shows what the commands printed beside it write. The rule is told in examples_check.py.
set -euo pipefail
# Pillow decodes the pictures: the system's python3, where a python3 earlier on the PATH lacks it.
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' 2>/dev/null; then python=$candidate && break; fi
done
[[ -n "$python" ]] || { echo "skip: no python3 with Pillow (python3-pil)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$MORVIK_SOURCE/tests/e2e/examples_check.py" "$MORVIK_RENDER" "$MORVIK_SOURCE" "$work"
