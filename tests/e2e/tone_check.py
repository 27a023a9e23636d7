"""Checks morvik-render's tones and colour cycling against their documented rules.

Usage: tone_check.py DIR

DIR holds, for one walk, classic.png, equalize.png, stretch.png, equalize.tga and cycle.gif
(--cycle 32 --fps 20). The PNG and GIF files are read here byte by byte (zlib and a GIF LZW
decoder of its own), so that each frame's own indices and palette are seen as stored.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 320, 200


def read_png(path):
    """The indices, row by row, and the palette of an 8-bit indexed PNG without interlacing."""
    data = open(path, "rb").read()
    pos, palette, idat, size = 8, None, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
            assert body[8:10] == b"\x08\x03" and body[12] == 0, "not 8-bit indexed"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert size == (WIDTH, HEIGHT), size
    raw, rows, previous = zlib.decompress(idat), [], bytes(WIDTH)
    for y in range(HEIGHT):
        line = raw[y * (WIDTH + 1):(y + 1) * (WIDTH + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(WIDTH):
            left = row[x - 1] if x else 0
            up, up_left = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append(bytes(row))
        previous = rows[-1]
    return b"".join(rows), palette


def lzw_decode(min_size, data, count):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, table, size, previous = bytearray(), None, min_size + 1, None
    bits = int.from_bytes(data, "little")
    pos = 0
    while len(out) < count:
        code = (bits >> pos) & ((1 << size) - 1)
        pos += size
        if code == clear:
            table = [bytes([k]) for k in range(clear)] + [b"", b""]
            size, previous = min_size + 1, None
            continue
        if code == end:
            break
        if previous is None:
            entry = table[code]
        else:
            entry = table[code] if code < len(table) else previous + previous[:1]
            table.append(previous + entry[:1])
            if len(table) == 1 << size and size < 12:
                size += 1
        out += entry
        previous = entry
    return bytes(out[:count])


def sub_blocks(data, pos):
    out = b""
    while data[pos]:
        out += data[pos + 1:pos + 1 + data[pos]]
        pos += 1 + data[pos]
    return out, pos + 1


def read_gif(path):
    """The loop count and each frame as (delay, palette, indices) of the whole screen."""
    data = open(path, "rb").read()
    assert data[:6] == b"GIF89a"
    width, height, flags = struct.unpack("<HHB", data[6:11])
    assert (width, height) == (WIDTH, HEIGHT)
    pos = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    loop, delay, frames = None, None, []
    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            label = data[pos + 1]
            body, pos = sub_blocks(data, pos + 2)
            if label == 0xFF and body[:11] == b"NETSCAPE2.0":
                loop = struct.unpack("<H", body[12:14])[0]
            elif label == 0xF9:
                delay = struct.unpack("<H", body[1:3])[0]
                assert not body[0] & 1, "a cycling frame has no transparent index"
            continue
        assert data[pos] == 0x2C
        left, top, w, h, image_flags = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
        assert (left, top, w, h) == (0, 0, WIDTH, HEIGHT), "a cycling frame is whole"
        assert image_flags & 0x80 and (image_flags & 7) == 7, "no palette of its own"
        pos += 10
        palette = [tuple(data[pos + 3 * k:pos + 3 * k + 3]) for k in range(256)]
        pos += 768
        min_size = data[pos]
        body, pos = sub_blocks(data, pos + 1)
        frames.append((delay, palette, lzw_decode(min_size, body, WIDTH * HEIGHT)))
    return loop, frames


def entries(tone, indices):
    """The palette entry of each index by the documented rule of the tone."""
    counts = [indices.count(bytes([k])) for k in range(256)]
    present = [k for k in range(1, 256) if counts[k]]
    result = list(range(256))
    if tone == "classic" or len(present) < 2:
        return result
    lo, hi = present[0], present[-1]
    painted, below, cumulative = sum(counts[1:]), counts[lo], 0
    for k in range(1, 256):
        cumulative += counts[k]
        if tone == "stretch":
            part, whole = min(max(k - lo, 0), hi - lo), hi - lo
        else:
            part, whole = (cumulative - below if k > lo else 0), painted - below
        result[k] = 1 + (2 * 254 * part + whole) // (2 * whole)
    return result


def main():
    os.chdir(sys.argv[1])
    indices, palette = read_png("classic.png")
    assert len(set(indices)) > 20, "the walk paints a range of indices"
    for tone in ("equalize", "stretch"):
        toned_indices, toned = read_png(tone + ".png")
        assert toned_indices == indices, tone + ": the indices changed"
        rule = entries(tone, indices)
        assert toned == [palette[rule[k]] for k in range(256)], tone + ": palette off its rule"
        assert toned != palette, tone + ": the tone changed nothing"
    equalized = read_png("equalize.png")[1]
    tga = open("equalize.tga", "rb").read()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            at = 18 + 3 * WIDTH * (HEIGHT - 1 - y) + 3 * x
            blue, green, red = tga[at:at + 3]
            assert equalized[indices[y * WIDTH + x]] == (red, green, blue), (x, y)

    loop, frames = read_gif("cycle.gif")
    assert loop == 0, "the loop is not endless: %r" % loop
    assert len(frames) == 32, len(frames)
    for k, (delay, colours, frame_indices) in enumerate(frames):
        assert delay == 5, "frame %d: delay %r at 20 fps" % (k, delay)
        assert frame_indices == indices, "frame %d: the indices are not the still's" % k
        turned = [palette[0]] + [palette[(i + 8 * k) % 256] for i in range(1, 256)]
        assert colours == turned, "frame %d: not the palette turned by %d" % (k, 8 * k)
    print("tone and cycle pass")


main()
