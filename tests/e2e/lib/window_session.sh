# Shared set-up of the end-to-end scripts that run morvik in tmux with its window on an X server of
# their own. Usage: source "$here/lib/window_session.sh" NAME
# Gives what lib/tmux_session.sh (with NAME) and lib/xvfb_display.sh give, and a cleanup that ends
# both and removes $work (a script with more to end defines its own). Sanitizer builds: leaks in
# libraries that SDL starts are not ours (see window_lsan.supp).
session_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$session_lib/tmux_session.sh" "$1"
source "$session_lib/xvfb_display.sh"
cleanup() {
    end_server
    end_xvfb
    rm -rf "$work"
}
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$session_lib/../window_lsan.supp:print_suppressions=0"
