"""Checks an animated GIF from morvik-render against the still pictures of the same walk.

Usage: gif_check.py GIF FPS HOLD_SECONDS STILL...

STILL is the PNG that `morvik-render --steps N_k` wrote for frame k, in frame order. The frames
are decoded by Pillow; the file's blocks are walked here, apart from Pillow, for what a decoder
does not expose plainly: the loop extension, each frame's delay and disposal, and the rectangle
each frame stores.
"""
import struct
import sys

from PIL import Image, ImageSequence

WIDTH, HEIGHT = 320, 200


def sub_blocks(data, pos):
    """The bytes of a run of data sub-blocks at pos, and the position after its terminator."""
    out = b""
    while data[pos]:
        out += data[pos + 1:pos + 1 + data[pos]]
        pos += 1 + data[pos]
    return out, pos + 1


def walk_blocks(data):
    """The global palette, the loop count and, for each image, (delay, disposal, whether it has a
    transparent index, (left, top, width, height))."""
    assert data[:6] == b"GIF89a", data[:6]
    width, height, flags = struct.unpack("<HHB", data[6:11])
    assert (width, height) == (WIDTH, HEIGHT), (width, height)
    assert flags & 0x80 and (flags & 7) == 7, "no global palette of 256 colours"
    palette = [tuple(data[13 + 3 * k:16 + 3 * k]) for k in range(256)]
    pos, loop, control, frames = 13 + 768, None, None, []
    while data[pos] != 0x3B:
        kind = data[pos]
        if kind == 0x21:
            label = data[pos + 1]
            body, pos = sub_blocks(data, pos + 2)
            if label == 0xFF and body[:11] == b"NETSCAPE2.0":
                assert not frames, "the loop extension comes after the first frame"
                assert body[11] == 1, body
                loop = struct.unpack("<H", body[12:14])[0]
            elif label == 0xF9:
                packed, delay, transparent_index = struct.unpack("<BHB", body[:4])
                control = (delay, (packed >> 2) & 7, bool(packed & 1))
        elif kind == 0x2C:
            left, top, w, h, flags = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            assert not flags & 0x80, "a frame brings its own palette"
            assert control is not None, "a frame without its delay"
            frames.append(control + ((left, top, w, h),))
            control = None
            _, pos = sub_blocks(data, pos + 11)  # past the LZW code size
        else:
            raise AssertionError("unknown block %#x at %d" % (kind, pos))
    assert pos == len(data) - 1, "bytes after the trailer"
    return palette, loop, frames


def changed_box(before, after):
    """(left, top, width, height) of the pixels that differ; a single pixel when none does."""
    rows = [y for y in range(HEIGHT) if before[y * WIDTH:(y + 1) * WIDTH] != after[y * WIDTH:(y + 1) * WIDTH]]
    if not rows:
        return (0, 0, 1, 1)
    columns = [x for x in range(WIDTH)
               if any(before[y * WIDTH + x] != after[y * WIDTH + x] for y in range(rows[0], rows[-1] + 1))]
    return (columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)


def main():
    gif_name, fps, hold = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    still_names = sys.argv[4:]
    stills = [Image.open(name) for name in still_names]
    for still in stills:
        assert still.mode == "P" and still.size == (WIDTH, HEIGHT)
    still_palette = stills[0].getpalette()[:768]
    still_indices = [still.tobytes() for still in stills]
    still_colours = [still.convert("RGB").tobytes() for still in stills]

    palette, loop, frames = walk_blocks(open(gif_name, "rb").read())
    assert loop == 0, "loop count %r, not forever" % loop
    assert [c for rgb in palette for c in rgb] == still_palette, "palette differs from the PNG's"
    assert len(frames) == len(stills), "%d frames, %d stills" % (len(frames), len(stills))
    delay = (200 + fps) // (2 * fps)
    for k, (frame_delay, disposal, transparent, box) in enumerate(frames):
        expected = delay + (round(hold * 100) if k == len(frames) - 1 else 0)
        assert frame_delay == expected, "frame %d: delay %d, not %d" % (k + 1, frame_delay, expected)
        assert disposal == 1, "frame %d: disposal %d" % (k + 1, disposal)
        assert k > 0 or not transparent, "the first frame has a transparent index"
        want = (0, 0, WIDTH, HEIGHT) if k == 0 else changed_box(still_indices[k - 1], still_indices[k])
        assert box == want, "frame %d stores %r, the change is %r" % (k + 1, box, want)

    animation = Image.open(gif_name)
    assert animation.info.get("loop") == 0
    decoded = 0
    for k, frame in enumerate(ImageSequence.Iterator(animation)):
        colours = frame.convert("RGB").tobytes()
        assert colours == still_colours[k], "frame %d differs from %s" % (k + 1, still_names[k])
        if frame.mode == "P":
            assert frame.tobytes() == still_indices[k], "frame %d: indices differ" % (k + 1)
        decoded += 1
    assert decoded == len(stills), "Pillow decoded %d frames" % decoded
    print("%s: %d frames match" % (gif_name, decoded))


main()
