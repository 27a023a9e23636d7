# Shared set-up of the end-to-end scripts whose Python half runs morvik in a pseudo-terminal of
# its own. Usage: source "$(dirname "$0")/lib/pty_session.sh", then python3 - "$MORVIK" <<'PY'
# Gives: $work, a temporary directory that is the current directory and is removed at the end;
# the Python half can import pty_child (lib/pty_child.py), which writes no bytecode there.
: "${MORVIK:?path of the morvik program}"
command -v python3 >/dev/null || exit 77
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1  # nothing written beside the helper in the source tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
