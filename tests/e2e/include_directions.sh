#!/usr/bin/env bash
# scripts/check-includes.sh passes on the source as it stands, and on a copy with includes that
# point the wrong way it fails and names exactly those.
set -euo pipefail
: "${MORVIK_SOURCE:?path of the source tree}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
check="$MORVIK_SOURCE/scripts/check-includes.sh"

"$check" -q >"$work/out" 2>&1 || fail "the source breaks the directions: $(cat "$work/out")"

cp -r "$MORVIK_SOURCE/src" "$work/src"
add_include() { printf '#include "%s"\n' "$2" >>"$work/src/$1"; }
add_include machine/clock.cpp console/text_console.h       # the machine reaching up
add_include console/poll_key.cpp screen/indexed_screen.h  # between the two lowest components
add_include colourmap/gamma_map.cpp targa/targa_writer.h   # a component reaching up
add_include host_live/live_host.cpp driver/driver.h        # a host reaching into the driver
add_include window/window.cpp terminal/terminal.h          # the window into the terminal
add_include terminal/terminal_text.cpp window/window.h     # and the terminal into the window
add_include terminal_picture/terminal_picture.cpp terminal/terminal.h  # the picture into it
add_include font/console_font.cpp host_live/display_settings.h  # the font into the composer
add_include programs/morvik.cpp terminal/terminal.h        # an entry point into a host's inside
add_include host_live/live_host.cpp terminal/terminal_parts.h  # the terminal's inner parts
add_include host_web/web_host.cpp console/text_console.h   # the web host reaching up
add_include render/render_run.cpp terminal/terminal.h      # render into the live host
add_include screen/indexed_screen.cpp screen/indexed_screen.h  # its own folder: allowed

status=0
"$check" -q "$work/src" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "exit status $status on a tree with upward includes"
grep -o '^BAD [^ ]*  [^ ]*' "$work/out" | sed -E 's/^BAD ([^:]*):[0-9]+  /\1 -> /' >"$work/found"
cat >"$work/expected" <<'TEXT'
colourmap/gamma_map.cpp -> targa/targa_writer.h
console/poll_key.cpp -> screen/indexed_screen.h
font/console_font.cpp -> host_live/display_settings.h
host_live/live_host.cpp -> driver/driver.h
host_live/live_host.cpp -> terminal/terminal_parts.h
host_web/web_host.cpp -> console/text_console.h
machine/clock.cpp -> console/text_console.h
programs/morvik.cpp -> terminal/terminal.h
render/render_run.cpp -> terminal/terminal.h
terminal/terminal_text.cpp -> window/window.h
terminal_picture/terminal_picture.cpp -> terminal/terminal.h
window/window.cpp -> terminal/terminal.h
TEXT
diff "$work/expected" "$work/found" >&2 || fail "the faults named differ (output: $(cat "$work/out"))"
grep -q '^12 of [0-9]* includes' "$work/err" || fail "no count of the faults: $(cat "$work/err")"
echo PASS
