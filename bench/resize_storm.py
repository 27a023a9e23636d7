#!/usr/bin/env python3
"""Resident memory of morvik's picture in the terminal under storms of resizes.

morvik runs in a pseudo-terminal that says it shows sixels (MORVIK_TERMINAL_GRAPHICS, default
sixel) and tells its pixel size; a key starts the painting, then storms of resizes follow, each
a burst of sizes drawn at random between a small terminal and a large one (cells of 6 to 12 x 12
to 24 pixels), a pause between storms, while everything morvik writes is read and thrown away.
Its resident memory (VmRSS) is sampled all along; at the end the start, the highest and the last
are printed with the peak the kernel recorded (VmHWM), and a key ends the run.

Usage: bench/resize_storm.py build/morvik [storms] [seconds a storm] [resizes a second]
                             [graphics]    (defaults: 6 storms of 3 s at 72 a second, sixel)
The painting goes at MORVIK_SPEED (2,000,000 steps a second unless set), slow enough that the
picture is still a field of many shades, not white, when the last storm ends.
"""
import fcntl
import os
import random
import select
import struct
import sys
import termios
import time


def set_size(fd, columns, rows, cell_width, cell_height):
    fcntl.ioctl(fd, termios.TIOCSWINSZ,
                struct.pack("HHHH", rows, columns, columns * cell_width, rows * cell_height))


def resident_kb(pid, field="VmRSS"):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


read = {"bytes": 0, "images": 0}


def drain(fd, seconds):
    """Reads what morvik writes for that long, counting its bytes and images (each begins with
    ESC P or ESC _G); False once it has gone."""
    until = time.monotonic() + seconds
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data = os.read(fd, 1 << 20)
            except OSError:
                return False
            if not data:
                return False
            read["bytes"] += len(data)
            read["images"] += data.count(b"\x1bP") + data.count(b"\x1b_G")


def main():
    program = sys.argv[1]
    storms = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    storm_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    rate = float(sys.argv[4]) if len(sys.argv) > 4 else 72.0
    graphics = sys.argv[5] if len(sys.argv) > 5 else "sixel"
    environment = dict(os.environ, MORVIK_DISPLAY="terminal", MORVIK_TERMINAL_GRAPHICS=graphics,
                       MORVIK_SPEED=os.environ.get("MORVIK_SPEED", "2000000"),
                       TERM="xterm-256color")
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    pid, fd = os.forkpty()
    if pid == 0:
        os.execve(program, [program, "/T0"], environment)
    set_size(fd, 80, 25, 10, 20)
    random.seed(24)
    drain(fd, 0.5)
    os.write(fd, b"x")
    drain(fd, 1.0)
    start = resident_kb(pid)
    highest = start
    resizes = 0
    for storm in range(storms):
        until = time.monotonic() + storm_seconds
        while time.monotonic() < until:
            set_size(fd, random.randint(20, 240), random.randint(8, 80), random.randint(6, 12),
                     random.randint(12, 24))
            resizes += 1
            drain(fd, 1.0 / rate)
            highest = max(highest, resident_kb(pid))
        drain(fd, 0.5)
        highest = max(highest, resident_kb(pid))
    last = resident_kb(pid)
    peak = resident_kb(pid, "VmHWM")
    os.write(fd, b"y")
    drain(fd, 2.0)
    os.waitpid(pid, 0)
    print(f"{resizes} resizes in {storms} storms: resident {start / 1024:.1f} MB after the "
          f"start, at most {highest / 1024:.1f} MB, {last / 1024:.1f} MB at the end "
          f"(peak {peak / 1024:.1f} MB); {read['images']} images, {read['bytes'] / 1e6:.1f} MB "
          f"read")


main()
