#!/usr/bin/env python3
"""A PNG's text chunks (tEXt), read or rewritten with their CRCs put right, so that a test can
hand morvik-render a file whose recipe was changed as a user or an attacker would change it.

    png_text.py get FILE KEYWORD            prints the chunk's text (status 1 without one)
    png_text.py set FILE KEYWORD TEXT OUT   writes OUT with the chunk's text replaced
    png_text.py drop FILE KEYWORD OUT       writes OUT without the chunk
"""
import struct
import sys
import zlib


def chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def text_of(body):
    keyword, _, text = body.partition(b"\0")
    return keyword.decode("latin-1"), text


def main():
    command, path, keyword = sys.argv[1:4]
    data = open(path, "rb").read()
    if command == "get":
        for kind, body in chunks(data):
            if kind == b"tEXt" and text_of(body)[0] == keyword:
                sys.stdout.write(text_of(body)[1].decode("latin-1") + "\n")
                return 0
        return 1
    out = bytearray(data[:8])
    for kind, body in chunks(data):
        if kind == b"tEXt" and text_of(body)[0] == keyword:
            if command == "drop":
                continue
            body = keyword.encode("latin-1") + b"\0" + sys.argv[4].encode("latin-1")
        out += chunk(kind, body)
    open(sys.argv[-1], "wb").write(out)
    return 0


sys.exit(main())
