#!/usr/bin/env python3
"""A contact sheet's time against one picture's, on 1, 2 and 4 processors.

Usage: bench/sheet_scaling.py build/morvik-render [steps] [rounds]

Times (wall clock, the whole run: painting, the sheet's composing and its PNG file) a run of one
classic picture (320 x 200, type 0) of `steps` steps (default 1M) written as a PNG, and a 4 x 4
sheet of 16 such pictures (--vary start), pinned with taskset to 1, 2 and 4 processors with -j as
many; the medians of `rounds` rounds (default 9). The target is at most 1.3 x the time of one
picture for each cell a processor paints: sheet <= 1.3 x one x 16 / P.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run(command, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    render = sys.argv[1]
    steps = sys.argv[2] if len(sys.argv) > 2 else "1M"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    with tempfile.TemporaryDirectory() as work:
        one_png = os.path.join(work, "one.png")
        sheet_png = os.path.join(work, "sheet.png")
        print(f"16 cells of {steps} steps (type 0, 320 x 200), medians of {rounds} rounds")
        for processors in (1, 2, 4):
            pin = ["taskset", "-c", f"0-{processors - 1}"]
            one = timed(pin + [render, "--steps", steps, "--quiet", "-o", one_png], rounds)
            sheet = timed(pin + [render, "--sheet", "4x4", "--steps", steps, "-j",
                                 str(processors), "-o", sheet_png], rounds)
            per_core = one * 16 / processors
            print(f"{processors} processor{'s' if processors > 1 else ' '}: one picture "
                  f"{one * 1000:7.1f} ms, the sheet {sheet * 1000:7.1f} ms = "
                  f"{sheet / per_core:.2f} x one picture for each cell a processor paints "
                  f"(target 1.3)")


if __name__ == "__main__":
    main()
