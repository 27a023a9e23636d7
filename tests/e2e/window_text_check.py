#!/usr/bin/env python3
"""Checks the text in a screenshot of the MORVIK window (a binary PPM of the window alone).

The 80 x 25 text screen is 640 x 400 pixels of 8 x 16 glyphs, light gray (170) on black, scaled
into the largest centred 4:3 rectangle of the window with black bars around it. The glyphs come
from the PSF font file given (gzipped PSF 1 or 2, read here on their own), the text from a file
of up to 25 lines (the terminal's copy of the screen, from tmux).

Usage:
  window_text_check.py SHOT.ppm FONT TEXT screen
      the window shows exactly that text screen, pixel for pixel, and black bars.
  window_text_check.py SHOT.ppm FONT TEXT over
      the text's non-blank rows stand over the picture exactly (each row cleared, then its
      glyphs), and the rest of the 4:3 area shows a picture: something there is lit.
Exits 0 when the window is as expected, 1 with a reason otherwise.
"""
import gzip
import struct
import sys

from window_check import fail, picture_rect, read_ppm

COLUMNS, ROWS, GLYPH_W, GLYPH_H = 80, 25, 8, 16
WIDTH, HEIGHT = COLUMNS * GLYPH_W, ROWS * GLYPH_H
GRAY = (170, 170, 170)


def psf_glyphs(path):
    """Character -> 16 row bytes, for the characters that the font's table lists alone."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":
        count = 512 if data[2] & 1 else 256
        at, size, has_table, psf2 = 4, data[3], data[2] & 2, False
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, at, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
        if (width, height) != (GLYPH_W, GLYPH_H):
            sys.exit("not an 8 x 16 font: " + path)
        has_table, psf2 = flags & 1, True
    else:
        sys.exit("not a PSF font: " + path)
    if size != GLYPH_H:
        sys.exit("not an 8 x 16 font: " + path)
    glyphs = [data[at + g * size:at + (g + 1) * size] for g in range(count)]
    if not has_table:
        return {chr(g): glyphs[g] for g in range(min(count, 128))}
    table = data[at + count * size:]
    by_char = {}
    pos = 0
    for g in range(count):
        if psf2:
            end = table.index(b"\xff", pos)
            entry = table[pos:end].split(b"\xfe")[0].decode("utf-8", "replace")
            pos = end + 1
        else:
            codes = []
            while True:
                (code,) = struct.unpack("<H", table[pos:pos + 2])
                pos += 2
                if code == 0xFFFF:
                    break
                codes.append(code)
            if 0xFFFE in codes:
                codes = codes[:codes.index(0xFFFE)]
            entry = "".join(chr(c) for c in codes)
        for ch in entry:
            by_char.setdefault(ch, glyphs[g])
    return by_char


def text_pixel(glyphs, lines, x, y):
    row, column = y // GLYPH_H, x // GLYPH_W
    line = lines[row] if row < len(lines) else ""
    ch = line[column] if column < len(line) else " "
    bits = glyphs[ch][y % GLYPH_H]
    return GRAY if bits & (0x80 >> (x % GLYPH_W)) else (0, 0, 0)


def window_pixel(width, pixels, x, y):
    at = (y * width + x) * 3
    return tuple(pixels[at:at + 3])


def sample_points(width, height):
    """For every text pixel, the window pixel at the middle of the block that shows it."""
    rx, ry, rw, rh = picture_rect(width, height)
    xs = [rx + (2 * x + 1) * rw // (2 * WIDTH) for x in range(WIDTH)]
    ys = [ry + (2 * y + 1) * rh // (2 * HEIGHT) for y in range(HEIGHT)]
    return xs, ys


def check_bars(width, height, pixels):
    rx, ry, rw, rh = picture_rect(width, height)
    for y in range(height):
        for x in range(width):
            if not (rx <= x < rx + rw and ry <= y < ry + rh):
                if window_pixel(width, pixels, x, y) != (0, 0, 0):
                    fail("bar pixel (%d, %d) is lit" % (x, y))


def check_rows(width, height, pixels, glyphs, lines, rows):
    xs, ys = sample_points(width, height)
    wrong = []
    for y in range(HEIGHT):
        if y // GLYPH_H not in rows:
            continue
        for x in range(WIDTH):
            got = window_pixel(width, pixels, xs[x], ys[y])
            want = text_pixel(glyphs, lines, x, y)
            if got != want:
                wrong.append((x, y, got, want))
    if wrong:
        x, y, got, want = wrong[0]
        fail("%d text pixels differ; text pixel (%d, %d) of row %d is %s, not %s"
             % (len(wrong), x, y, y // GLYPH_H + 1, got, want))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    width, height, pixels = read_ppm(sys.argv[1])
    glyphs = psf_glyphs(sys.argv[2])
    lines = open(sys.argv[3], encoding="ascii").read().split("\n")[:ROWS]
    mode = sys.argv[4]
    check_bars(width, height, pixels)
    if mode == "screen":
        check_rows(width, height, pixels, glyphs, lines, set(range(ROWS)))
    elif mode == "over":
        rows = {r for r, line in enumerate(lines) if line.strip()}
        if not rows:
            fail("the text given has no rows")
        check_rows(width, height, pixels, glyphs, lines, rows)
        xs, ys = sample_points(width, height)
        lit = any(window_pixel(width, pixels, xs[x], ys[y]) != (0, 0, 0)
                  for y in range(HEIGHT) if y // GLYPH_H not in rows for x in range(WIDTH))
        if not lit:
            fail("no picture around the text")
    else:
        sys.exit("unknown check: " + mode)
    print("window_text_check: %s ok in a %dx%d window" % (mode, width, height))


main()
