# Shared set-up of the end-to-end scripts that drive a program in tmux.
# Usage: source "$(dirname "$0")/lib/tmux_session.sh" NAME
# Gives: $work (a temporary directory), tm (tmux on a private server named after NAME and this
# process), fail MESSAGE (prints the pane and exits 1), wait_until SECONDS COMMAND...
: "${MORVIK:?path of the morvik program}"
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
socket="morvik-$1-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    tm capture-pane -p >&2 2>/dev/null || true
    exit 1
}
# wait_until SECONDS COMMAND...: polls until the command succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}
