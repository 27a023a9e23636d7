#!/usr/bin/env bash
# A key ends the pace's sleep at once. At MORVIK_SPEED=1 the painting's second step is due a
# second after its first, and the loop sleeps until then; a key typed as the painting begins
# ends it within half a second (its closing lines are shown), not when that step is due.
set -euo pipefail
source "$(dirname "$0")/lib/pty_session.sh"

python3 - "$MORVIK" <<'PY'
import os, select, signal, sys, time
from pty_child import fork_in_terminal

morvik = sys.argv[1]
BOUND_S = 0.5  # the key is taken in milliseconds; without it the sleep lasts about a second

pid, fd = fork_in_terminal({"MORVIK_SPEED": "1", "MORVIK_DISPLAY": "none"}, [morvik, "/T0"])
seen = b""

def read_until(text, limit_s, start=0):
    """The time at which text showed in the output (from byte `start` on), or None."""
    global seen
    deadline = time.monotonic() + limit_s
    while text not in seen[start:]:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        if select.select([fd], [], [], left)[0]:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                return None
    return time.monotonic()

failure = None
if read_until(b"Any Key to Plot Picture", 10) is None:
    failure = "no start prompt"
else:
    mark = len(seen)
    os.write(fd, b"x")
    # The screen is cleared for the picture as the painting begins.
    if read_until(b"\x1b[2J", 10, mark) is None:
        failure = "the painting did not begin"
    else:
        time.sleep(0.05)
        pressed = time.monotonic()
        os.write(fd, b"y")
        ended = read_until(b"I hope you captured", 10)
        if ended is None:
            failure = "the key did not end the painting"
        elif ended - pressed > BOUND_S:
            failure = f"the key ended the painting after {(ended - pressed) * 1000:.0f} ms"
        else:
            print(f"a key at MORVIK_SPEED=1 ended the painting in {(ended - pressed) * 1000:.1f} ms")
try:
    os.kill(pid, signal.SIGKILL)
except ProcessLookupError:
    pass
os.waitpid(pid, 0)
os.close(fd)
if failure:
    print("FAIL:", failure)
    sys.exit(1)
print("PASS")
PY
