#!/usr/bin/env python3
"""Reads the picture that morvik drew in character cells out of a tmux pane and compares it with
a picture from morvik-render.

The pane comes from `tmux capture-pane -e -p` (text with SGR colours). A cell of the picture is a
half block in two colours (upper half: foreground, lower half: background); each half is one
pixel of the picture in the terminal, and its brightness is compared with the average brightness
of the surface pixels it covers in a TARGA file. Around the picture the pane is black: every
cell that tmux keeps there (it leaves out the blank ends of lines) has a black background.

Usage: pane_picture.py CAPTURE [--layout TOP,LEFT,COLUMNS,ROWS] [--like TGA] [--unlike TGA]
                       [--text ROW=TEXT ...]
  --layout  the picture's cells fill exactly this rectangle (1-based)
  --like    the picture's brightness follows the TGA's: mean difference at most 14 of 255 and,
            where the TGA is not uniform, a correlation of at least 0.9
  --unlike  and it is clearly closer to --like than to this TGA
  --text    the row holds exactly this text and no colour (a report over the picture)
Prints what it measured; exits 1 with the reason when a check fails."""
import argparse
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")
BLOCKS = "\u2580\u2584\u2588"
BLACK = (0, 0, 0)
CUBE = [0, 95, 135, 175, 215, 255]
SYSTEM = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
          (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
          (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def colour_256(n):
    if n < 16:
        return SYSTEM[n]
    if n < 232:
        n -= 16
        return (CUBE[n // 36], CUBE[n // 6 % 6], CUBE[n % 6])
    level = 8 + 10 * (n - 232)
    return (level, level, level)


def apply_sgr(params, fg, bg):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg = bg = None
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5:
                colour = colour_256(codes[i + 2])
                i += 2
            else:
                colour = tuple(codes[i + 2:i + 5])
                i += 4
            if c == 38:
                fg = colour
            else:
                bg = colour
        elif c == 39:
            fg = None
        elif c == 49:
            bg = None
        elif 30 <= c <= 37:
            fg = SYSTEM[c - 30]
        elif 40 <= c <= 47:
            bg = SYSTEM[c - 40]
        elif 90 <= c <= 97:
            fg = SYSTEM[c - 90 + 8]
        elif 100 <= c <= 107:
            bg = SYSTEM[c - 100 + 8]
        i += 1
    return fg, bg


def read_pane(path):
    """Rows of cells (char, upper colour, lower colour); None is the terminal's default."""
    rows = []
    # tmux writes each cell's attributes as changes from the cell before, across lines too.
    fg = bg = None
    for line in open(path, encoding="utf-8", errors="replace").read().split("\n"):
        cells, at = [], 0
        while at < len(line):
            m = SGR.match(line, at)
            if m:
                fg, bg = apply_sgr(m.group(1), fg, bg)
                at = m.end()
                continue
            ch = line[at]
            at += 1
            if ch == "\u2580":
                cells.append((ch, fg, bg))
            elif ch == "\u2584":
                cells.append((ch, bg, fg))
            elif ch == "\u2588":
                cells.append((ch, fg, fg))
            else:
                cells.append((ch, bg, bg))
        rows.append(cells)
    return rows


def luma(colour):
    if colour is None:
        return 0.0
    r, g, b = colour
    return 0.299 * r + 0.587 * g + 0.114 * b


def read_tga(path):
    data = open(path, "rb").read()
    width, height = data[12] | data[13] << 8, data[14] | data[15] << 8
    pixels = data[18:]
    # Rows are stored from the bottom.
    return [[luma((pixels[((height - 1 - y) * width + x) * 3 + 2],
                   pixels[((height - 1 - y) * width + x) * 3 + 1],
                   pixels[((height - 1 - y) * width + x) * 3]))
             for x in range(width)] for y in range(height)]


def span(part, whole, size):
    first, end = part * size // whole, (part + 1) * size // whole
    return first, max(end, first + 1)


def downscale(picture, columns, halves):
    height, width = len(picture), len(picture[0])
    out = []
    for h in range(halves):
        y0, y1 = span(h, halves, height)
        row = []
        for c in range(columns):
            x0, x1 = span(c, columns, width)
            values = [picture[y][x] for y in range(y0, y1) for x in range(x0, x1)]
            row.append(sum(values) / len(values))
        out.append(row)
    return out


def compare(a, b):
    flat_a = [v for row in a for v in row]
    flat_b = [v for row in b for v in row]
    n = len(flat_a)
    mae = sum(abs(x - y) for x, y in zip(flat_a, flat_b)) / n
    mean_a, mean_b = sum(flat_a) / n, sum(flat_b) / n
    var_a = sum((x - mean_a) ** 2 for x in flat_a)
    var_b = sum((y - mean_b) ** 2 for y in flat_b)
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(flat_a, flat_b))
    corr = cov / (var_a * var_b) ** 0.5 if var_a > 0 and var_b > 0 else None
    return mae, corr, var_b / n


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--layout")
    parser.add_argument("--like")
    parser.add_argument("--unlike")
    parser.add_argument("--text", action="append", default=[])
    args = parser.parse_args()
    rows = read_pane(args.capture)
    coloured = [(r + 1, c + 1) for r, cells in enumerate(rows) for c, (ch, _, _) in
                enumerate(cells) if ch in BLOCKS]
    if not coloured:
        fail("no picture cells in the pane")
    top, bottom = min(r for r, _ in coloured), max(r for r, _ in coloured)
    left, right = min(c for _, c in coloured), max(c for _, c in coloured)
    columns, height = right - left + 1, bottom - top + 1
    print(f"coloured cells: rows {top}..{bottom}, columns {left}..{right}")
    if args.layout:
        want = [int(v) for v in args.layout.split(",")]
        if [top, left, columns, height] != want:
            fail(f"picture at {top},{left} size {columns}x{height}, expected {args.layout}")
        if len(coloured) != columns * height:
            fail(f"{columns * height - len(coloured)} cells of the rectangle are not coloured")
    text_rows = set()
    for row_text in args.text:
        number, text = row_text.split("=", 1)
        number = int(number)
        text_rows.add(number)
        cells = rows[number - 1] if number <= len(rows) else []
        shown = "".join(ch for ch, _, _ in cells).rstrip()
        if shown != text:
            fail(f"row {number} is {shown!r}, expected {text!r}")
        if any(ch in BLOCKS or (up is not None and up != BLACK) for ch, up, _ in cells):
            fail(f"row {number} holds colours besides its text")
    around = [(r + 1, c + 1, up) for r, cells in enumerate(rows) if r + 1 not in text_rows
              for c, (ch, up, _) in enumerate(cells)
              if not (top <= r + 1 <= bottom and left <= c + 1 <= right)]
    not_black = [(r, c) for r, c, colour in around if colour != BLACK]
    print(f"around the picture: {len(around)} cells, {len(not_black)} not black")
    if not_black:
        fail(f"cells around the picture are not black, e.g. row {not_black[0][0]} column "
             f"{not_black[0][1]}")
    if not args.like:
        return
    shown = []
    for r in range(top, bottom + 1):
        if r in text_rows:
            continue
        cells = rows[r - 1] + [(" ", None, None)] * (right - len(rows[r - 1]))
        upper = [luma(cells[c - 1][1]) for c in range(left, right + 1)]
        lower = [luma(cells[c - 1][2]) for c in range(left, right + 1)]
        shown += [(r, upper), (r, lower)]
    expected_all = downscale(read_tga(args.like), columns, 2 * height)
    expected = [expected_all[2 * (r - top) + half] for r in range(top, bottom + 1)
                if r not in text_rows for half in (0, 1)]
    mae, corr, variance = compare([row for _, row in shown], expected)
    print(f"against {args.like}: mean difference {mae:.1f}, correlation {corr}")
    if mae > 14:
        fail(f"the picture's brightness differs by {mae:.1f} on average")
    if variance > 25 and (corr is None or corr < 0.9):
        fail(f"the picture does not follow the expected one (correlation {corr})")
    if args.unlike:
        other = downscale(read_tga(args.unlike), columns, 2 * height)
        other = [other[2 * (r - top) + half] for r in range(top, bottom + 1)
                 if r not in text_rows for half in (0, 1)]
        other_mae, _, _ = compare([row for _, row in shown], other)
        print(f"against {args.unlike}: mean difference {other_mae:.1f}")
        if other_mae < 2 * mae:
            fail("the picture is about as close to another step count")


main()
