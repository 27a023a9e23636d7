#!/usr/bin/env python3
"""Finds how many steps a saved picture shows: the lit-pixel count of a walk's picture never
falls as steps grow, so a bisection on it narrows the count, and morvik-render's picture of the
same settings must then equal the saved one exactly.

Usage: steps_of_picture.py RENDER PICTURE MAX_STEPS [render options...]
Prints the step count, or exits 1 when no count up to MAX_STEPS paints that picture."""
import os
import subprocess
import sys
import tempfile

render, picture, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
options = sys.argv[4:]
target = open(picture, "rb").read()
scratch = tempfile.mkdtemp()


def picture_of(steps):
    out = os.path.join(scratch, "p.tga")
    subprocess.run([render, *options, "--steps", str(steps), "-o", out, "--quiet"], check=True)
    return open(out, "rb").read()


def lit(data):
    return sum(1 for i in range(18, len(data), 3) if data[i] or data[i + 1] or data[i + 2])


wanted = lit(target)
low, high = 1, limit
while low < high:
    middle = (low + high) // 2
    if lit(picture_of(middle)) < wanted:
        low = middle + 1
    else:
        high = middle
# Steps that revisit lit pixels change colours but not the count: look along the plateau.
for steps in range(low, min(limit, low + 5000) + 1):
    data = picture_of(steps)
    if data == target:
        print(steps)
        sys.exit(0)
    if lit(data) > wanted:
        break
sys.exit(1)
