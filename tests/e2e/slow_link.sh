#!/usr/bin/env bash
# A link whose round trip grows during the run: the terminal's bytes (its answers and the keys)
# reach the program only after a delay, none at first and then long, as on a remote session that
# gets congested. The picture in the terminal asks after every frame; whatever the terminal still
# owes when the program ends must be waited for, so that nothing is typed into what runs next.
# The pseudo-terminal in the middle is this script: it answers every device attributes query and
# passes every key after the delay of the moment. After the program a reader in raw mode takes
# whatever comes for 1.5 s: it must find nothing.
set -euo pipefail
source "$(dirname "$0")/lib/pty_session.sh"

python3 - "$MORVIK" <<'PY'
import os, select, signal, sys, time
from pty_child import fork_in_terminal

morvik = sys.argv[1]
QUERY, ANSWER = b"\x1b[c", b"\x1b[?62;22c"
FAST_QUERIES = 4  # frames answered before the link turns slow
failures = []

def run(slow_delay):
    name = f"a round trip of {int(slow_delay * 1000)} ms after a fast start"
    pid, fd = fork_in_terminal({"MORVIK_SPEED": "30000"}, [
        "/bin/sh", "-c",
        '"$0" /T0; echo "ENDED $?"; stty raw -echo min 0 time 15; cat -v; stty sane; echo; '
        'echo DONE', morvik])
    seen = b""
    queries = 0
    due = []  # (when, bytes) on their way to the program, in order
    delay = 0.0
    def send(data):
        due.append((time.monotonic() + delay, data))
    def pump(until, stop_at=None, stop_at_queries=None):
        nonlocal seen, queries
        while time.monotonic() < until:
            if stop_at_queries is not None and queries >= stop_at_queries:
                return True
            now = time.monotonic()
            while due and due[0][0] <= now:
                os.write(fd, due.pop(0)[1])
            if select.select([fd], [], [], 0.005)[0]:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                seen += data
                # Every query whole in what came so far gets its answer, over the link.
                while seen.count(QUERY) > queries:
                    queries += 1
                    send(ANSWER)
                if stop_at is not None and stop_at in seen:
                    return True
        return False
    if not pump(time.monotonic() + 10, b"Any Key to Plot Picture"):
        failures.append(f"{name}: no prompt")
    send(b"x")
    # The fast start: a second, and longer on a busy machine until a few frames have been
    # answered, so that the slow part begins with the picture going.
    pump(time.monotonic() + 1.0)
    pump(time.monotonic() + 10, stop_at_queries=FAST_QUERIES)
    delay = slow_delay
    pump(time.monotonic() + 2.5)
    painted_queries = queries
    send(b"y")
    key_sent = time.monotonic()
    pump(key_sent + 10, b"ENDED")
    # The wait for what is owed is bounded: the end comes soon after the key has come through.
    took = time.monotonic() - key_sent - slow_delay
    if took > 3:
        failures.append(f"{name}: the end took {took:.1f} s after the key")
    ended = pump(time.monotonic() + 5, b"DONE")
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    if not ended:
        failures.append(f"{name}: the run did not end: {seen[-300:]!r}")
        return
    if painted_queries < 5:
        failures.append(f"{name}: only {painted_queries} queries, no frames confirmed")
    after = seen[seen.rindex(b"ENDED"):]
    status, typed = after.split(b"\n", 1)
    if status.strip() != b"ENDED 0":
        failures.append(f"{name}: {status.strip()!r}")
    typed = typed[:typed.rindex(b"DONE")].strip()
    if typed:
        failures.append(f"{name}: typed into what ran next: {typed!r}")

for slow_delay in (0.25, 0.6, 1.3):
    run(slow_delay)
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "slow link: nothing typed after the program"
