#!/usr/bin/env bash
# Lists every #include "..." under src/ with the folder it is written in and the folder it names,
# and fails when one points up the house or between two rooms that must not meet.
# Usage: scripts/check-includes.sh [-q] [SRC_DIR]   (-q: only the faults and the count;
# SRC_DIR: another tree laid out like src/, by default this checkout's)
#
# The directions, bottom up (a folder may always include its own files):
#   base                     nothing of ours
#   font                     base (the console font, read by the window and morvik-render)
#   machine                  base
#   console, screen          base, machine (the lowest components: neither includes the other)
#   painter                  base, machine, console, screen
#   colourmap                base, machine, screen
#   targa                    base, machine, colourmap, console, screen
#   driver                   base, machine and every component
#   render                   all of the above, driver and font, and of the hosts only
#                            host_headless/scripted_keys.h (it paints with the scripted keys),
#                            and of the devices only terminal_picture/terminal_picture.h
#                            (--show draws a file with morvik's picture in the terminal)
#   terminal, window, terminal_picture
#                            base, machine (morvik's devices: they only read the machine and
#                            feed it keys, and never include each other); the window also font
#   host_live                base, machine, font and the three devices (it composes them)
#   host_headless, host_web  base, machine
#   programs                 what render may, and render (the entry points sit on top; the batch
#                            page's program paints as morvik-render does); the host is chosen
#                            when a program is linked, so no program includes one
# A folder's inner headers (folder_only_headers below) are included by that folder alone.
set -euo pipefail
quiet=false
if [[ "${1:-}" == -q ]]; then
    quiet=true
    shift
fi
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}
cd "$src"

components="console screen painter colourmap targa"
declare -A may_include=(
    [base]=""
    [font]="base"
    [machine]="base"
    [console]="base machine"
    [screen]="base machine"
    [painter]="base machine console screen"
    [colourmap]="base machine screen"
    [targa]="base machine colourmap console screen"
    [driver]="base machine $components"
    [render]="base machine $components driver font"
    [terminal]="base machine"
    [window]="base machine font"
    [terminal_picture]="base machine"
    [host_live]="base machine font terminal window terminal_picture"
    [host_headless]="base machine"
    [host_web]="base machine"
    [programs]="base machine $components driver font render"
)
# Single headers a folder may include beyond its folders.
declare -A may_include_header=(
    [render]="host_headless/scripted_keys.h terminal_picture/terminal_picture.h"
    [programs]="host_web/page_turn.h"
)

# Headers that only their own folder includes: the inner parts of a room.
folder_only_headers="terminal/terminal_parts.h"

# why_not FILE INCLUDED: prints nothing when FILE may include INCLUDED, else the reason.
why_not() {
    local file=$1 included=$2
    local from=${file%%/*} to=${included%%/*}
    if [[ -z "${may_include[$from]+known}" ]]; then
        echo "$from/ is not a folder of the house"
    elif [[ "$included" != */* ]]; then
        echo "names no folder"
    elif [[ ! -f "$included" ]]; then
        echo "no such file under src/"
    elif [[ "$to" != "$from" && " $folder_only_headers " == *" $included "* ]]; then
        echo "only $to/ itself includes $included"
    elif [[ "$to" != "$from" && " ${may_include[$from]} " != *" $to "* &&
        " ${may_include_header[$from]:-} " != *" $included "* ]]; then
        echo "$from/ may include ${may_include[$from]:-nothing of ours}${may_include_header[$from]:+ and ${may_include_header[$from]}}"
    fi
}

checked=0
faults=0
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(printf '%s\n' "$rest" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')
    reason=$(why_not "$file" "$included")
    checked=$((checked + 1))
    if [[ -n "$reason" ]]; then
        faults=$((faults + 1))
        printf 'BAD %s:%s  %s  (%s)\n' "$file" "$line" "$included" "$reason"
    elif [[ "$quiet" == false ]]; then
        printf 'ok  %s:%s  %s\n' "$file" "$line" "$included"
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' . |
    sed 's|^\./||' | LC_ALL=C sort -t: -k1,1 -k2,2n)

if [[ $faults -gt 0 ]]; then
    echo "$faults of $checked includes under src/ break the directions" >&2
    exit 1
fi
echo "$checked includes under src/, every one in the allowed direction"
