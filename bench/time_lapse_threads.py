#!/usr/bin/env python3
"""A large time-lapse GIF on 1, 2 and 4 processors: runs morvik-render pinned with taskset to the
first N of the processors given, the counts in turn round after round (so that a change in the
machine's load touches each alike), checks that every run wrote the same bytes, and prints each
count's median wall time and how much faster it is than on one processor (the ratio of the
medians, and the median of the rounds' own ratios).

Usage: bench/time_lapse_threads.py PATH/TO/morvik-render [rounds] [processors, e.g. 8-11]
       [-- morvik-render options]
The options default to a 3840 x 2160 surface of filled boxes, 5,000,000 steps in 40 frames,
where compressing the frames is most of the work."""
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

args = sys.argv[1:]
options = ["--size", "3840x2160", "--type", "4", "--x", "40", "--y", "40", "--steps", "5M",
           "--frames", "40"]
if "--" in args:
    options = args[args.index("--") + 1:]
    args = args[:args.index("--")]
render = args[0]
rounds = int(args[1]) if len(args) > 1 else 5
first, _, last = (args[2] if len(args) > 2 else "8-11").partition("-")
processors = list(range(int(first), int(last or first) + 1))
counts = [n for n in (1, 2, 4) if n <= len(processors)]


def run(count, out):
    cpus = ",".join(str(p) for p in processors[:count])
    start = time.monotonic()
    subprocess.run(["taskset", "-c", cpus, render, *options, "-o", out], check=True)
    seconds = time.monotonic() - start
    with open(out, "rb") as f:
        return seconds, hashlib.sha256(f.read()).hexdigest()


with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "lapse.gif")
    times = {n: [] for n in counts}
    digests = set()
    run(counts[-1], out)  # warm-up
    for _ in range(rounds):
        for n in counts:
            seconds, digest = run(n, out)
            times[n].append(seconds)
            digests.add(digest)
    if len(digests) != 1:
        raise SystemExit("the runs wrote different files")
    one = statistics.median(times[1])
    for n in counts:
        ratios = [a / b for a, b in zip(times[1], times[n])]
        print(f"{n} processor(s): median {statistics.median(times[n]):.3f} s "
              f"(min {min(times[n]):.3f}, max {max(times[n]):.3f}); "
              f"{one / statistics.median(times[n]):.2f} x one processor's "
              f"(rounds' ratios: median {statistics.median(ratios):.2f}, "
              f"{min(ratios):.2f} to {max(ratios):.2f})")
