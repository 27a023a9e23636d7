#!/usr/bin/env bash
# Makes the gallery pictures again: runs each command of the tables of README.md and
# doc/user-guide.md whose rows show a picture of doc/gallery/ (every `morvik-render ...` and
# `scripts/tile-2x2.py ...` span of such a row, in order) in doc/gallery/ with the release build's
# morvik-render, so that the pictures are exactly what the commands beside them write.
# Usage: scripts/gallery.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" release morvik-render >&2
render=$root/build/morvik-render
mkdir -p "$root/doc/gallery"
rows=$(grep -h '^| !\[[^]]*\](\(doc/\)\?gallery/' "$root/README.md" "$root/doc/user-guide.md" |
    grep -o '`\(morvik-render\|scripts/tile-2x2\.py\) [^`]*`' | tr -d '`')
[[ -n $rows ]] || { echo "no gallery rows in README.md" >&2; exit 1; }
while IFS= read -r command; do
    echo "$command" >&2
    # The commands are the documents' own text, split as the shell would split them there.
    case $command in
        morvik-render\ *) (cd "$root/doc/gallery" && eval "\"\$render\" --quiet ${command#morvik-render }") ;;
        *) (cd "$root/doc/gallery" && eval "/usr/bin/python3 \"\$root\"/$command") ;;
    esac
done <<<"$rows"
du -ch "$root/doc/gallery"/* | tail -n1 >&2
