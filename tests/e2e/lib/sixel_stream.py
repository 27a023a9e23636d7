"""The sixel images in what a program wrote to its terminal, checked strictly.

images(data) finds every image (ESC P ... q ... ESC \\); check(image, registers)
reads one and returns a list of what is wrong with it (empty when it is well-formed): the
introducer and its raster attributes ("1;1;W;H: square pixels, the image's size), then only
colour definitions (#n;2;r;g;b, each component a percent as a 6-bit palette component rounds
to), selections of registers defined in the same image, sixel characters, repeats (!n), carriage
returns ($) and new lines (-), and the string terminator. Every pixel of W x H is drawn, nothing
beyond it; no register at or above `registers` is defined; the height is whole bands of six."""
import re

INTRODUCER = re.compile(rb"\x1bP([0-9;]*)q")
# The percents that a 6-bit component c of the palette becomes: (c * 200 + 63) // 126.
PALETTE_PERCENTS = {(c * 200 + 63) // 126 for c in range(64)}


def images(data):
    """The images in data, each the bytes from its ESC P to its ESC \\ inclusive; an image
    without its terminator is returned as it is, and check finds it broken."""
    found = []
    at = 0
    while True:
        start = data.find(b"\x1bP", at)
        if start < 0:
            return found
        end = data.find(b"\x1b\\", start)
        found.append(data[start:] if end < 0 else data[start:end + 2])
        if end < 0:
            return found
        at = end + 2


def number_at(body, at):
    end = at
    while end < len(body) and body[end:end + 1].isdigit():
        end += 1
    return (int(body[at:end]) if end > at else None), end


def check(image, registers):
    problems = []
    introducer = INTRODUCER.match(image)
    if not introducer:
        return [f"no sixel introducer: {image[:20]!r}"]
    if not image.endswith(b"\x1b\\"):
        return ["no string terminator"]
    body = image[introducer.end():-2]
    raster = re.match(rb'"1;1;([0-9]+);([0-9]+)', body)
    if not raster:
        return [f"no raster attributes of square pixels: {body[:20]!r}"]
    width, height = int(raster.group(1)), int(raster.group(2))
    if width <= 0 or height <= 0 or height % 6 != 0:
        problems.append(f"size {width} x {height}: not whole bands of six rows")
    defined = set()
    drawn = [bytearray(width) for _ in range(height)]
    selected = None
    x, band = 0, 0
    at = raster.end()
    while at < len(body) and not problems:
        byte = body[at]
        if byte == ord("#"):
            register, at = number_at(body, at + 1)
            if register is None:
                problems.append("# without a register")
                break
            if body[at:at + 1] == b";":
                parts = []
                while body[at:at + 1] == b";" and len(parts) < 4:
                    value, at = number_at(body, at + 1)
                    parts.append(value)
                if len(parts) != 4 or parts[0] != 2 or None in parts:
                    problems.append(f"register {register}: not ;2;r;g;b but {parts}")
                elif any(p not in PALETTE_PERCENTS for p in parts[1:]):
                    problems.append(f"register {register}: {parts[1:]} is no palette colour")
                if register >= registers:
                    problems.append(f"register {register} of only {registers}")
                defined.add(register)
            elif register not in defined:
                problems.append(f"register {register} selected, never defined")
            selected = register
            continue
        repeat = 1
        if byte == ord("!"):
            repeat, at = number_at(body, at + 1)
            if repeat is None or at >= len(body):
                problems.append("! without a count and a sixel")
                break
            byte = body[at]
        at += 1
        if byte == ord("$"):
            x = 0
        elif byte == ord("-"):
            x, band = 0, band + 1
        elif 0x3F <= byte <= 0x7E:
            if selected is None:
                problems.append("sixels before any register")
                break
            bits = byte - 0x3F
            if x + repeat > width or (bits and band * 6 >= height):
                problems.append(f"sixels past the image at band {band}, x {x + repeat}")
                break
            for row in range(6):
                y = band * 6 + row
                if bits >> row & 1 and y < height:
                    drawn[y][x:x + repeat] = b"\x01" * repeat
            x += repeat
        else:
            problems.append(f"byte {byte:#04x} in the sixels")
    if not problems:
        missing = sum(row.count(0) for row in drawn)
        if missing:
            problems.append(f"{missing} of {width * height} pixels not drawn")
    return problems
