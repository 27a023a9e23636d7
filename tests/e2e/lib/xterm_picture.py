#!/usr/bin/env python3
"""Checks screenshots of morvik's picture in an xterm that shows sixels.

During the painting the picture is an image at full resolution: at least one screen pixel for
each of the surface's 320 x 200, in the 4:3 shape, and sampled at the middle of each surface
pixel it is morvik-render's picture of a step count a little below the one saved at the end
(the painting went on between the screenshot and the key): the same pixels lit, in close
colours. One of the screenshots must be (another may have caught a frame half drawn).
Afterwards the picture is gone: only the text screen's first rows hold anything.

Usage: RENDER_OPTIONS="..." xterm_picture.py RENDER SAVED_STEPS AFTER.ppm DURING.ppm..."""
import os
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":  # a comment, to the end of its line
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


def read_tga(path):
    pixels = open(path, "rb").read()[18:]
    return [tuple(pixels[((199 - y) * 320 + x) * 3 + c] for c in (2, 1, 0))
            for y in range(200) for x in range(320)]


def middle_of(source, sources, size):
    """The middle screen pixel of those that show a surface pixel: morvik scales with nearest
    neighbours, screen pixel i showing surface pixel i * sources // size."""
    first = -(-source * size // sources)
    last = -(-(source + 1) * size // sources) - 1
    return (first + last) // 2


def picture_in(path):
    """The image in a screenshot sampled at the middle of each surface pixel, and its box."""
    width, height, pixel = read_ppm(path)
    # The picture never reaches the bottom row: its middle shows the terminal's background.
    background = pixel(width // 2, height - 4)
    inside = [(x, y) for y in range(2, height - 2) for x in range(2, width - 2)
              if pixel(x, y) != background]
    if not inside:
        fail(f"no picture in {path}")
    left, right = min(x for x, _ in inside), max(x for x, _ in inside)
    top, bottom = min(y for _, y in inside), max(y for _, y in inside)
    box = (left, top, right - left + 1, bottom - top + 1)
    print(f"{os.path.basename(path)}: picture of {box[2]} x {box[3]} pixels at {left},{top}")
    if box[2] < 320 or box[3] < 200:
        fail("the picture is not at full resolution")
    if abs(box[2] / box[3] - 4 / 3) > 0.06:
        fail(f"the picture is not 4:3 ({box[2]} x {box[3]})")
    xs = [left + middle_of(x, 320, box[2]) for x in range(320)]
    ys = [top + middle_of(y, 200, box[3]) for y in range(200)]
    shown = [pixel(x, y) for y in ys for x in xs]
    return shown, box, background


def black(colour):
    return max(colour) <= 4


def matches(shown, expected):
    """Every lit pixel where the picture has one, the colours close: sixels have a palette of
    their own, which may merge close shades."""
    if any(black(a) != black(b) for a, b in zip(shown, expected)):
        return False
    off = sum(1 for a, b in zip(shown, expected) if max(abs(p - q) for p, q in zip(a, b)) > 24)
    return off <= len(shown) // 1000


render, saved, after = sys.argv[1], int(sys.argv[2]), sys.argv[3]
screenshots = sys.argv[4:]
options = os.environ.get("RENDER_OPTIONS", "").split()
scratch = tempfile.mkdtemp()
expected = {}
for steps in range(saved, max(-1, saved - 40), -1):
    out = os.path.join(scratch, "p.tga")
    subprocess.run([render, *options, "--steps", str(steps), "-o", out, "--quiet"], check=True)
    expected[steps] = read_tga(out)
found = None
for path in screenshots:
    shown, box, background = picture_in(path)
    for steps, picture in expected.items():
        if matches(shown, picture):
            found = steps
            print(f"{os.path.basename(path)} is the picture of {steps} steps (saved at {saved})")
            break
    if found is not None:
        break
if found is None:
    fail("no screenshot is the picture of a step count near the saved one")

left, top, image_width, image_height = box
width, height, pixel = read_ppm(after)
# The text screen's closing line is on row 1; below the first rows nothing is left.
text_bottom = top + image_height // 10
left_over = [(x, y) for y in range(text_bottom, top + image_height)
             for x in range(left, left + image_width) if pixel(x, y) != background]
if left_over:
    fail(f"{len(left_over)} pixels of the picture are left after the end, e.g. at {left_over[0]}")
if all(pixel(x, y) == background for y in range(2, text_bottom) for x in range(2, width - 2)):
    fail("no text on the first rows after the end")
print("afterwards: the text screen only")
