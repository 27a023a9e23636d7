#!/usr/bin/env bash
# Sixel terminals other than xterm, as a pseudo-terminal that answers as they do: one like foot
# (device attributes 62;4;22, 1024 colour registers, TERM=foot) and one like a VT340 (63;1;4;22,
# 16 registers, TERM=vt340), both telling their pixel size. Nothing is forced: the answer alone
# makes the picture sixels. Every image sent during a painting of many shades must be
# well-formed (lib/sixel_stream.py), within the registers the terminal told and its window; a key
# ends the run with status 0, and no image follows the end.
set -euo pipefail
source "$(dirname "$0")/lib/pty_session.sh"

python3 - "$MORVIK" <<'PY'
import fcntl, os, select, signal, struct, sys, termios, time
from pty_child import fork_in_terminal
from sixel_stream import check, images

morvik = sys.argv[1]
DA_QUERY, REGISTERS_QUERY = b"\x1b[c", b"\x1b[?1;1;0S"
COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = 100, 30, 10, 20
TERMINALS = [
    # name, TERM, its device attributes, its colour registers, what the images may use
    ("foot-like", "foot", b"\x1b[?62;4;22c", 1024, 256),
    ("VT340-like", "vt340", b"\x1b[?63;1;4;22c", 16, 16),
]
failures = []


def run(name, term, attributes, registers, most):
    pid, fd = fork_in_terminal({"TERM": term, "MORVIK_DISPLAY": "terminal",
                                "MORVIK_SPEED": "20000"},
                               [morvik, "/T4", "/X40", "/Y40"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack(
        "HHHH", ROWS, COLUMNS, COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT))
    seen = bytearray()
    answered = 0  # bytes of seen looked at for queries

    def pump(seconds, stop_at=None):
        nonlocal answered
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            if select.select([fd], [], [], 0.01)[0]:
                try:
                    data = os.read(fd, 1 << 20)
                except OSError:
                    return False
                if not data:
                    return False
                seen.extend(data)
                # Each query whole in what came so far gets its answer, in order.
                while True:
                    da = seen.find(DA_QUERY, answered)
                    if da < 0:
                        break
                    if seen.find(REGISTERS_QUERY, answered, da) >= 0:
                        os.write(fd, b"\x1b[?1;0;%dS" % registers)
                    os.write(fd, attributes)
                    answered = da + len(DA_QUERY)
                if stop_at is not None and stop_at in seen:
                    return True
        return False

    try:
        if not pump(10, b"Any Key to Plot Picture"):
            return failures.append(f"{name}: no prompt")
        os.write(fd, b"x")
        pump(2.5)
        os.write(fd, b"y")
        pump(10, b"I hope you captured the screen")
        pump(0.5)
    finally:
        status = None
        for _ in range(300):
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            pump(0.01)
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = None
        os.close(fd)
    if status is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        failures.append(f"{name}: ended with wait status {status}")
    end = seen.find(b"I hope you captured the screen")
    painted = end if end >= 0 else len(seen)
    sent = images(bytes(seen[:painted]))
    if len(sent) < 5:
        return failures.append(f"{name}: only {len(sent)} sixel images during the painting")
    widths = set()
    for k, image in enumerate(sent):
        for problem in check(image, most):
            failures.append(f"{name}: image {k + 1} of {len(sent)}: {problem}")
        if image.startswith(b"\x1bP"):
            head = image[:40].split(b'"1;1;', 1)
            if len(head) == 2:
                widths.add(int(head[1].split(b";", 1)[0]))
    if widths and max(widths) > COLUMNS * CELL_WIDTH:
        failures.append(f"{name}: images {max(widths)} pixels wide in a window of "
                        f"{COLUMNS * CELL_WIDTH}")
    if b"I hope you captured the screen" not in seen:
        failures.append(f"{name}: the run did not end: {bytes(seen[-200:])!r}")
    elif images(bytes(seen[end:])):
        failures.append(f"{name}: an image after the end")
    print(f"{name}: {len(sent)} well-formed images during the painting, "
          f"{len(seen[:painted]) / 1e6:.1f} MB")


for terminal in TERMINALS:
    run(*terminal)
for failure in failures[:40]:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "sixel terminals: every image well-formed"
