# Shared set-up of the end-to-end scripts that drive a program in tmux.
# Usage: source "$(dirname "$0")/lib/tmux_session.sh" NAME
# Gives: $work (a temporary directory), tm (tmux on a private server named after NAME and this
# process), end_server (kills it), new_server (ends it and moves tm to a fresh one), fail MESSAGE
# (prints the pane and exits 1), wait_until SECONDS COMMAND... (lib/wait_until.sh)
: "${MORVIK:?path of the morvik program}"
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
servers=0
socket_name="morvik-$1-$$"
socket=$socket_name
tm() { tmux -L "$socket" "$@"; }
# end_server: kills the server and removes its socket file, which tmux leaves behind.
end_server() {
    tm kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
}
# new_server: the next session starts on a server of its own. A killed server may still be going
# away on its socket for a while, and a new one started there meanwhile dies at once ("server
# exited unexpectedly"), so the old socket is never used again.
new_server() {
    end_server
    servers=$((servers + 1))
    socket="$socket_name-$servers"
}
cleanup() { end_server; rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    tm capture-pane -p >&2 2>/dev/null || true
    exit 1
}
