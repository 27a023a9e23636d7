#!/usr/bin/env python3
"""Checks a screenshot of the MORVIK window (a binary PPM of the window alone).

The 320 x 200 picture must fill the largest centred 4:3 rectangle of the window, each picture
pixel a block of window pixels (nearest neighbour), black bars around it, and every lit pixel in
a colour that the palette can show: a 6-bit component c appears as (c * 255 + 31) // 63.

Usage:
  window_check.py SHOT.ppm pixel X Y R,G,B
      exactly the picture pixel (X, Y) is lit, in the 8-bit colour R,G,B; all else is black.
  window_check.py SHOT.ppm column X
      the lit pixels are gray levels of the linear map and cover column X of the picture over
      its whole height, and nothing outside that column is lit.
  window_check.py SHOT.ppm lit
      something is lit, only inside the picture, and every component is one that a 6-bit
      component can show.
Exits 0 when the picture is as expected, 1 with a reason otherwise.
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def eight_bit(component):
    return (component * 255 + 31) // 63


def picture_rect(width, height):
    """The largest 4:3 rectangle in the window, centred: x, y, w, h."""
    if width * 3 > height * 4:
        w = (height * 4 + 1) // 3
        return (width - w) // 2, 0, w, height
    h = (width * 3 + 2) // 4
    return 0, (height - h) // 2, width, h


def cell_span(index, count, extent):
    """Window pixels [first, last] that show picture cell index of count, over extent pixels."""
    return index * extent // count, ((index + 1) * extent - 1) // count


def lit_pixels(width, height, pixels):
    lit = {}
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        if row.count(0) == len(row):
            continue
        for x in range(width):
            colour = tuple(row[x * 3:x * 3 + 3])
            if colour != (0, 0, 0):
                lit[(x, y)] = colour
    return lit


def fail(reason):
    print("window_check: " + reason)
    sys.exit(1)


def check_pixel(width, height, lit, px, py, colour):
    rx, ry, rw, rh = picture_rect(width, height)
    x0, x1 = cell_span(px, 320, rw)
    y0, y1 = cell_span(py, 200, rh)
    x0, x1, y0, y1 = x0 + rx, x1 + rx, y0 + ry, y1 + ry
    if not lit:
        fail("nothing lit in a %dx%d window" % (width, height))
    wrong = {c for c in lit.values() if c != colour}
    if wrong:
        fail("colours %s lit, expected only %s" % (sorted(wrong)[:5], colour))
    # Nearest-neighbour rounding may move a block edge by one window pixel.
    stray = [p for p in lit if not (x0 - 1 <= p[0] <= x1 + 1 and y0 - 1 <= p[1] <= y1 + 1)]
    if stray:
        fail("lit pixels outside the block %d..%d x %d..%d, e.g. %s" % (x0, x1, y0, y1, stray[:3]))
    inner = [(x, y) for x in range(x0 + 1, x1) for y in range(y0 + 1, y1)]
    missing = [p for p in inner if p not in lit]
    if missing:
        fail("block %d..%d x %d..%d not filled, e.g. %s unlit" % (x0, x1, y0, y1, missing[:3]))


def check_column(width, height, lit, px):
    rx, ry, rw, rh = picture_rect(width, height)
    x0, x1 = cell_span(px, 320, rw)
    x0, x1 = x0 + rx, x1 + rx
    grays = {(eight_bit(g),) * 3 for g in range(64)}
    wrong = {c for c in lit.values() if c not in grays}
    if wrong:
        fail("colours %s are not linear grays" % sorted(wrong)[:5])
    stray = [p for p in lit if not x0 - 1 <= p[0] <= x1 + 1 or not ry <= p[1] < ry + rh]
    if stray:
        fail("lit pixels outside column %d..%d, rows %d..%d: %s"
             % (x0, x1, ry, ry + rh - 1, stray[:3]))
    rows = {y for (x, y) in lit if x0 < x < x1}
    for y in range(ry, ry + rh):
        if y not in rows:
            fail("column %d..%d is not lit on window row %d (picture %d..%d)"
                 % (x0, x1, y, ry, ry + rh - 1))


def check_lit(width, height, lit):
    rx, ry, rw, rh = picture_rect(width, height)
    if not lit:
        fail("nothing lit in a %dx%d window" % (width, height))
    shown = {eight_bit(c) for c in range(64)}
    wrong = {c for c in lit.values() if not set(c) <= shown}
    if wrong:
        fail("colours %s have components that no 6-bit component shows as" % sorted(wrong)[:5])
    stray = [p for p in lit if not (rx <= p[0] < rx + rw and ry <= p[1] < ry + rh)]
    if stray:
        fail("lit pixels in the bars: %s" % stray[:3])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    width, height, pixels = read_ppm(sys.argv[1])
    lit = lit_pixels(width, height, pixels)
    mode = sys.argv[2]
    if mode == "pixel":
        colour = tuple(int(c) for c in sys.argv[5].split(","))
        check_pixel(width, height, lit, int(sys.argv[3]), int(sys.argv[4]), colour)
    elif mode == "column":
        check_column(width, height, lit, int(sys.argv[3]))
    elif mode == "lit":
        check_lit(width, height, lit)
    else:
        sys.exit("unknown check: " + mode)
    print("window_check: %s ok in a %dx%d window, %d lit pixels" % (mode, width, height, len(lit)))


if __name__ == "__main__":
    main()
