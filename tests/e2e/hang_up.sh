#!/usr/bin/env bash
# A terminal that hangs up while morvik runs with SIGHUP ignored (started under `trap "" HUP`, or
# left behind by a shell that exited): the program notices, ends within a second with status 129
# as a hang-up signal would have ended it, and saves nothing. In a pseudo-terminal whose other
# side is closed: at the start prompt, while painting at the pace and unpaced with the picture in
# the terminal, and at a failure report's key prompt.
set -euo pipefail
source "$(dirname "$0")/lib/pty_session.sh"

python3 - "$MORVIK" <<'PY'
import os, select, signal, sys, time
from pty_child import fork_in_terminal

morvik = sys.argv[1]
failures = []

def run(name, options, environment, wait_for, key=None, after_key=0.0):
    pid, fd = fork_in_terminal(
        environment, ["/bin/sh", "-c", 'trap "" HUP; exec "$0" "$@"', morvik, *options])
    seen, deadline = b"", time.monotonic() + 10
    def pump(until, stop_at=None):
        nonlocal seen
        while time.monotonic() < until:
            if select.select([fd], [], [], 0.02)[0]:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return
                seen += data
                os.write(fd, b"\x1b[?62;22c" * data.count(b"\x1b[c"))
                if stop_at is not None and stop_at in seen:
                    return
    pump(deadline, wait_for)
    if wait_for not in seen:
        failures.append(f"{name}: never showed {wait_for!r}")
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        return
    if key is not None:
        os.write(fd, key)
        pump(time.monotonic() + after_key)
    os.close(fd)  # the hang-up
    hung_up = time.monotonic()
    while time.monotonic() - hung_up < 1.0:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.01)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        failures.append(f"{name}: still running 1 s after the hang-up")
        return
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 129:
        failures.append(f"{name}: ended with wait status {status:#x}, not exit status 129")
    left = os.listdir(".")
    if left:
        failures.append(f"{name}: left {left}")
        for entry in left:
            os.remove(entry)

paced = {"MORVIK_SPEED": "30000", "MORVIK_DISPLAY": "none"}
run("start prompt", ["/T0", "/FPIC"], paced, b"Any Key to Plot Picture")
run("paced painting", ["/T0", "/FPIC"], paced, b"Any Key to Plot Picture", b"x", 0.5)
run("unpaced painting with the picture", ["/T4", "/X5", "/Y5", "/FPIC"],
    {"MORVIK_SPEED": "max", "MORVIK_DISPLAY": "terminal"}, b"Any Key to Plot Picture", b"x", 0.5)
run("failure report", ["/X32768"], paced, b"Hit any key to return to system")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PY
echo PASS
