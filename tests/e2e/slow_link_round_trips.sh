#!/usr/bin/env bash
# A link that is slow from the start, at round trips the restore still waits for (up to 2 s): the
# answer to the query at start comes after its wait, the keys as late as the answers. From 2/3 s
# on the frames must not ask at all; below that they ask, and the end waits for what is owed. A
# key starts the painting once the prompt shows and another ends it a moment later; whatever the
# terminal answers must be taken by the program, never typed into what runs next, and the end
# must come within the restore's bound after the last key came through. A table of round trips,
# paintings and pictures (character cells and sixels), the cases side by side, each with its own
# pseudo-terminal; this script is the terminal in the middle, answering every device attributes
# query and passing each key after the round trip. After the program a reader in raw mode takes
# whatever comes for 1.5 s: it must find nothing.
set -euo pipefail
source "$(dirname "$0")/lib/pty_session.sh"

python3 - "$MORVIK" <<'PY'
import os, select, signal, sys, time
from multiprocessing import Pool
from pty_child import fork_in_terminal

morvik = sys.argv[1]
QUERY = b"\x1b[c"
# A VT340-like terminal with sixels, as several terminals other than xterm answer.
ANSWER = b"\x1b[?62;4;22c"
RESTORE_BOUND = 2.0  # the longest the restore waits for an answer owed
ROUND_TRIPS = (0.3, 0.6, 1.2, 1.3, 1.5, 1.9)
PAINTINGS = (0.1, 0.3, 1.0)
PICTURES = ("cells", "sixel")


def run(case):
    round_trip, painting, picture = case
    name = f"{picture}, a round trip of {round_trip * 1000:.0f} ms, painting {painting} s"
    pid, fd = fork_in_terminal(
        {"MORVIK_SPEED": "30000", "MORVIK_DISPLAY": "terminal",
         "MORVIK_TERMINAL_GRAPHICS": picture}, [
        "/bin/sh", "-c",
        '"$0" /T0; echo "ENDED $?"; stty raw -echo min 0 time 15; cat -v; stty sane; echo; '
        'echo DONE', morvik])
    seen = b""
    queries = 0
    due = []  # (when, bytes) on their way to the program, in order

    def send(data):
        due.append((time.monotonic() + round_trip, data))

    def pump(until, stop_at=None):
        nonlocal seen, queries
        while time.monotonic() < until:
            now = time.monotonic()
            while due and due[0][0] <= now:
                os.write(fd, due.pop(0)[1])
            if select.select([fd], [], [], 0.005)[0]:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                seen += data
                while seen.count(QUERY) > queries:
                    queries += 1
                    send(ANSWER)
                if stop_at is not None and stop_at in seen:
                    return True
        return False

    failures = []
    took = 0.0
    try:
        if not pump(time.monotonic() + 10, b"Any Key to Plot Picture"):
            return [f"{name}: no prompt"], took
        send(b"x")
        pump(time.monotonic() + painting)
        send(b"y")
        last_key_in = time.monotonic() + round_trip
        if not pump(last_key_in + 10, b"ENDED"):
            return [f"{name}: no end: {seen[-300:]!r}"], took
        took = time.monotonic() - last_key_in
        if took > RESTORE_BOUND + 0.6:
            failures.append(f"{name}: the end took {took:.1f} s after the last key came")
        if not pump(time.monotonic() + 5, b"DONE"):
            return failures + [f"{name}: the reader did not end: {seen[-300:]!r}"], took
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    ran = seen[:seen.rindex(b"ENDED")]
    if picture == "sixel" and b"\x1bP" not in ran:
        failures.append(f"{name}: no sixel image was sent")
    after = seen[seen.rindex(b"ENDED"):]
    status, typed = after.split(b"\n", 1)
    if status.strip() != b"ENDED 0":
        failures.append(f"{name}: {status.strip()!r}")
    typed = typed[:typed.rindex(b"DONE")].strip()
    if typed:
        failures.append(f"{name}: typed into what ran next: {typed!r} ({queries} queries)")
    return failures, took


cases = [(r, p, k) for r in ROUND_TRIPS for p in PAINTINGS for k in PICTURES]
with Pool(8) as pool:
    results = pool.map(run, cases, chunksize=1)
failures = [f for found, _ in results for f in found]
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(cases)} cases, {len(failures)} failures; the end came at most "
      f"{max(took for _, took in results):.2f} s after the last key came through")
sys.exit(1 if failures else 0)
PY
echo "slow link at round trips up to the restore's bound: nothing typed after the program"
