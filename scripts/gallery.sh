#!/usr/bin/env bash
# Makes the README's gallery again: runs each command printed in its table (the rows of
# "| ![...](doc/gallery/NAME) | `morvik-render ...` |") in doc/gallery/ with the release build's
# morvik-render, so that the pictures are exactly what the commands beside them write.
# Usage: scripts/gallery.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" release morvik-render >&2
render=$root/build/morvik-render
mkdir -p "$root/doc/gallery"
rows=$(sed -n 's/^| !\[[^]]*\](doc\/gallery\/[^)]*) | `morvik-render \([^`]*\)` |$/\1/p' "$root/README.md")
[[ -n $rows ]] || { echo "no gallery rows in README.md" >&2; exit 1; }
while IFS= read -r arguments; do
    echo "morvik-render $arguments" >&2
    # The arguments are the README's own text, split as the shell would split them there.
    (cd "$root/doc/gallery" && eval "\"\$render\" --quiet $arguments")
done <<<"$rows"
du -ch "$root/doc/gallery"/* | tail -n1 >&2
