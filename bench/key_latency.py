#!/usr/bin/env python3
"""Key to the end of painting, at the pace set by MORVIK_SPEED (the default when unset): runs
morvik /T0 in a pseudo-terminal, starts the painting, lets it run, presses a key and times how
long until the closing lines arrive. Prints each try and the median in milliseconds.

Usage: bench/key_latency.py PATH/TO/morvik [tries]"""
import os
import pty
import select
import statistics
import sys
import time

morvik = sys.argv[1]
tries = int(sys.argv[2]) if len(sys.argv) > 2 else 20


def read_until(fd, text, limit_s):
    seen = b""
    deadline = time.monotonic() + limit_s
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit(f"timed out waiting for {text!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
    return time.monotonic()


times = []
for attempt in range(tries):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(morvik, [morvik, "/T0"])
    read_until(fd, b"Any Key to Plot Picture", 10)
    os.write(fd, b"x")
    time.sleep(0.3)
    pressed = time.monotonic()
    os.write(fd, b"y")
    ended = read_until(fd, b"I hope you captured", 10)
    os.waitpid(pid, 0)
    os.close(fd)
    times.append((ended - pressed) * 1000)
    print(f"try {attempt + 1}: {times[-1]:.1f} ms")
print(f"median {statistics.median(times):.1f} ms, max {max(times):.1f} ms")
