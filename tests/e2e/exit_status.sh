#!/usr/bin/env bash
# The exit status on every way out, through the program itself: 0 for a normal end, the end of
# piped input, the usage text and the version; 1 after a failure report, with one line on
# standard error that says what failed; 128 + n when a signal n from outside ends it. (The
# failure while painting needs a terminal to paint at: failure_tmux.sh.)
set -uo pipefail
: "${MORVIK:?path of the morvik program}"
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect STATUS STDERR INPUT OPTIONS...: runs morvik with INPUT piped in.
expect() {
    local status=$1 line=$2 input=$3 got=0
    shift 3
    printf '%s' "$input" | timeout 60 "$MORVIK" "$@" >out 2>err || got=$?
    [[ $got -eq $status ]] || fail "exit status $got, not $status, for '$*'"
    [[ $(cat err) == "$line" ]] || fail "standard error for '$*': '$(cat err)', not '$line'"
}

expect 0 "" "ab" /T0
expect 0 "" "ab" /T2 /X3 /FPIC
[[ -s PIC.TGA ]] || fail "no picture saved"
expect 0 "" "a" /T0           # the input ends while painting
expect 0 "" ""                # the usage text
expect 0 "" "" --help
expect 0 "" "" --version
expect 1 "morvik: /X32768 is out of range (-32768 to 32767)" "ab" /X32768
expect 1 "morvik: cannot save NOPE/PIC.TGA: No such file or directory" "ab" /FNOPE/PIC
grep -q '^Path not found in module MORVIKC  at address ' out || fail "no report: $(cat out)"

# A read-only file: root may write any file, so root saves as an ordinary user.
echo "old picture" >OLD.TGA
chmod 444 OLD.TGA
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chmod 755 "$work" && chmod 777 . && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${as_user[@]}" true 2>/dev/null || as_user=(skip)
fi
if [[ ${as_user[0]:-} != skip ]]; then
    got=0
    printf 'ab' | "${as_user[@]}" "$MORVIK" /FOLD >out 2>err || got=$?
    [[ $got -eq 1 ]] || fail "exit status $got saving over a read-only file"
    [[ $(cat err) == "morvik: cannot save OLD.TGA: Permission denied" ]] ||
        fail "standard error saving over a read-only file: $(cat err)"
    [[ $(cat OLD.TGA) == "old picture" ]] || fail "the read-only file changed"
else
    echo "note: cannot run as an ordinary user; the read-only file is not tried"
fi

# Signals from outside while the program waits at the start prompt for a key from a pipe that
# stays open: 128 + the signal, nothing on standard error. A signal that the program was started
# to ignore (as under nohup) stays ignored.
python3 - "$MORVIK" <<'PY' || exit 1
import os, signal, subprocess, sys, time

def start(ignored=()):
    def ignore():
        for sig in ignored:
            signal.signal(sig, signal.SIG_IGN)
    proc = subprocess.Popen([sys.argv[1], "/T0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=ignore)
    seen = b""
    while b"Any Key to Plot" not in seen:
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            sys.exit("FAIL: no start prompt")
        seen += chunk
    return proc

def ended_by(proc, sig):
    proc.send_signal(sig)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit(f"FAIL: {sig.name} did not end the program")
    # A process killed by signal n shows in a shell as 128 + n.
    shell_status = 128 - status if status < 0 else status
    if shell_status != 128 + sig or proc.stderr.read():
        sys.exit(f"FAIL: {sig.name} gave exit status {shell_status}, not {128 + sig}")

for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
    ended_by(start(), sig)

proc = start(ignored=(signal.SIGHUP,))
proc.send_signal(signal.SIGHUP)
time.sleep(0.3)
if proc.poll() is not None:
    sys.exit("FAIL: an ignored SIGHUP ended the program")
ended_by(proc, signal.SIGTERM)
PY
echo PASS
