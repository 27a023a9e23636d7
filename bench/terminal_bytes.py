#!/usr/bin/env python3
"""Bytes a second that the picture in the terminal sends while painting, at the pace set by
MORVIK_SPEED (the default when unset): runs morvik in a pseudo-terminal that answers the device
attributes query (listing sixels or not), starts the painting, counts what arrives for a few
seconds, and prints the rate and the frames (frame confirmations asked for) a second.

Usage: bench/terminal_bytes.py PATH/TO/morvik cells|cells-truecolor|sixel [seconds] [options...]"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

morvik, mode = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
options = sys.argv[4:] or ["/T0"]
answer = b"\x1b[?62;4c" if mode == "sixel" else b"\x1b[?62;22c"
# An 80 x 24 terminal; for sixels with xterm's 6 x 13 pixel cells.
size = struct.pack("HHHH", 24, 80, 484 if mode == "sixel" else 0, 316 if mode == "sixel" else 0)

pid, fd = pty.fork()
if pid == 0:
    os.environ.pop("DISPLAY", None)
    os.environ.pop("WAYLAND_DISPLAY", None)
    os.environ["TERM"] = "xterm-256color"
    os.environ["MORVIK_DISPLAY"] = "terminal"
    if mode == "cells-truecolor":
        os.environ["COLORTERM"] = "truecolor"
    else:
        os.environ.pop("COLORTERM", None)
    os.execv(morvik, [morvik, *options])
fcntl.ioctl(fd, termios.TIOCSWINSZ, size)


def pump(until, counting=None):
    """Reads and answers until the time; returns the bytes and queries seen."""
    seen = b""
    while time.monotonic() < until:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:  # the program ended
            return seen
        os.write(fd, answer * data.count(b"\x1b[c"))
        seen += data if counting is None else b""
        if counting is not None:
            counting[0] += len(data)
            counting[1] += data.count(b"\x1b[c")
        if counting is None and b"Any Key to Plot Picture" in seen:
            return seen
    return seen


pump(time.monotonic() + 10)
os.write(fd, b"x")
pump(time.monotonic() + 1)  # the first frames, and the screen cleared
counted = [0, 0]
start = time.monotonic()
pump(start + seconds, counted)
elapsed = time.monotonic() - start
os.write(fd, b"y")
pump(time.monotonic() + 1)
os.waitpid(pid, 0)
print(f"{mode} {' '.join(options)}: {counted[0] / elapsed:,.0f} bytes a second, "
      f"{counted[1] / elapsed:.1f} frames a second")
