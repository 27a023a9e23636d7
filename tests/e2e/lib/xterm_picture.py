#!/usr/bin/env python3
"""Checks screenshots of morvik's picture in an xterm that shows sixels.

During the painting the picture is an image at full resolution in the largest 4:3 box of the
terminal's cells that leaves the bottom row free, centred, its height whole rows of six sixels;
all around it the terminal is black. Sampled at the middle of each surface pixel it is exactly
morvik-render's picture of a step count a little below the one saved at the end (the painting
went on between the screenshot and the key): every pixel the same colour of the map's 6-bit
levels. One of the screenshots must be (another may have caught a frame half drawn).
Afterwards the picture is gone: only the text screen's first rows hold anything.

Usage: RENDER_OPTIONS="..." xterm_picture.py RENDER SAVED_STEPS COLUMNS ROWS AFTER.ppm
                                             DURING.ppm..."""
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
    """The picture's 6-bit levels: the files hold four times each of them."""
    pixels = open(path, "rb").read()[18:]
    return [tuple(pixels[((199 - y) * 320 + x) * 3 + c] // 4 for c in (2, 1, 0))
            for y in range(200) for x in range(320)]


def level(colour):
    """The nearest of the 64 levels of each 8-bit component on the screen."""
    return tuple((c * 63 + 127) // 255 for c in colour)


def middle_of(source, sources, size):
    """The middle screen pixel of those that show a surface pixel: morvik scales with nearest
    neighbours, screen pixel i showing surface pixel i * sources // size."""
    first = -(-source * size // sources)
    last = -(-(source + 1) * size // sources) - 1
    return (first + last) // 2


def text_area(width, height, pixel):
    """The box of the terminal's cells: inside the window's border (one pixel) all but the
    terminal's own margin, which keeps its background (white), a colour the picture's black
    surroundings never have."""
    margin = pixel(1, 1)
    inside = [(x, y) for y in range(1, height - 1) for x in range(1, width - 1)
              if pixel(x, y) != margin]
    if not inside:
        return None
    left, top = min(x for x, _ in inside), min(y for _, y in inside)
    right, bottom = max(x for x, _ in inside), max(y for _, y in inside)
    return left, top, right - left + 1, bottom - top + 1


def fitted_box(area, columns, rows):
    """The picture's box: the largest 4:3 one in whole cells above the bottom row, centred."""
    left, top, width, height = area
    cell_width, cell_height = width // columns, height // rows
    usable = rows - 1
    fit_rows = usable
    fit_columns = (usable * cell_height * 8 + 3 * cell_width) // (6 * cell_width)
    if fit_columns > columns:
        fit_columns = columns
        fit_rows = max(1, (columns * cell_width * 6 + 4 * cell_height) // (8 * cell_height))
    image_width, image_height = fit_columns * cell_width, fit_rows * cell_height
    image_height -= image_height % 6
    return (left + (columns - fit_columns) // 2 * cell_width,
            top + (usable - fit_rows) // 2 * cell_height, image_width, image_height)


def picture_in(path, columns, rows):
    """The image in a screenshot sampled at the middle of each surface pixel, its box, and the
    pixels around it that are not black."""
    width, height, pixel = read_ppm(path)
    area = text_area(width, height, pixel)
    if area is None:
        fail(f"no terminal in {path}")
    box = fitted_box(area, columns, rows)
    left, top, image_width, image_height = box
    print(f"{os.path.basename(path)}: terminal of {area[2]} x {area[3]} pixels, "
          f"picture of {image_width} x {image_height} at {left},{top}")
    if image_width < 320 or image_height < 200:
        fail("the picture is not at full resolution")
    not_black = [(x, y) for y in range(area[1], area[1] + area[3])
                 for x in range(area[0], area[0] + area[2])
                 if not (left <= x < left + image_width and top <= y < top + image_height)
                 and pixel(x, y) != (0, 0, 0)]
    xs = [left + middle_of(x, 320, image_width) for x in range(320)]
    ys = [top + middle_of(y, 200, image_height) for y in range(200)]
    shown = [level(pixel(x, y)) for y in ys for x in xs]
    return shown, box, not_black


render, saved = sys.argv[1], int(sys.argv[2])
columns, rows, after = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
screenshots = sys.argv[6:]
options = os.environ.get("RENDER_OPTIONS", "").split()
scratch = tempfile.mkdtemp()
expected = {}
for steps in range(saved, max(-1, saved - 40), -1):
    out = os.path.join(scratch, "p.tga")
    subprocess.run([render, *options, "--steps", str(steps), "-o", out, "--quiet"], check=True)
    expected[steps] = read_tga(out)
found = None
for path in screenshots:
    shown, box, not_black = picture_in(path, columns, rows)
    if not_black:
        print(f"{os.path.basename(path)}: {len(not_black)} pixels around the picture are not "
              f"black, e.g. at {not_black[0]}")
        continue
    for steps, picture in expected.items():
        if shown == picture:
            found = steps
            print(f"{os.path.basename(path)} is the picture of {steps} steps (saved at {saved})")
            break
    if found is not None:
        break
    closest, off = min(((steps, sum(a != b for a, b in zip(shown, picture)))
                        for steps, picture in expected.items()), key=lambda item: item[1])
    print(f"{os.path.basename(path)}: closest to {closest} steps, {off} pixels differ")
if found is None:
    fail("no screenshot is exactly the picture of a step count near the saved one with black "
         "around it")

left, top, image_width, image_height = box
width, height, pixel = read_ppm(after)
background = pixel(1, 1)
# The text screen's closing line is on row 1; below the first rows nothing is left.
text_bottom = top + image_height // 10
left_over = [(x, y) for y in range(text_bottom, top + image_height)
             for x in range(left, left + image_width) if pixel(x, y) != background]
if left_over:
    fail(f"{len(left_over)} pixels of the picture are left after the end, e.g. at {left_over[0]}")
if all(pixel(x, y) == background for y in range(2, text_bottom) for x in range(2, width - 2)):
    fail("no text on the first rows after the end")
print("afterwards: the text screen only")
