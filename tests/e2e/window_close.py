#!/usr/bin/env python3
"""Asks an X window to close, as a window manager's close button does: a WM_DELETE_WINDOW client
message. Speaks the X protocol directly over the display's local socket, so that no window manager
and no extra module is needed.

Usage: window_close.py WINDOW_ID   (DISPLAY names the server, e.g. :97)
"""
import os
import socket
import struct
import sys


def recv_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            sys.exit("window_close: the X server closed the connection")
        data += chunk
    return data


def connect(display):
    number = display.split(":", 1)[1].split(".", 1)[0]
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.connect("/tmp/.X11-unix/X" + number)
    # Little-endian, protocol 11.0, no authorisation (the test's server has none).
    conn.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    head = recv_exactly(conn, 8)
    extra = struct.unpack_from("<H", head, 6)[0] * 4
    recv_exactly(conn, extra)
    if head[0] != 1:
        sys.exit("window_close: the X server refused the connection")
    return conn


def read_reply(conn):
    reply = recv_exactly(conn, 32)
    if reply[0] == 0:
        sys.exit("window_close: X error %d" % reply[1])
    extra = struct.unpack_from("<I", reply, 4)[0] * 4
    return reply + recv_exactly(conn, extra)


def intern_atom(conn, name):
    raw = name.encode()
    padded = raw + b"\0" * (-len(raw) % 4)
    conn.sendall(struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(raw)) + padded)
    return struct.unpack_from("<I", read_reply(conn), 8)[0]


def main():
    if len(sys.argv) != 2 or "DISPLAY" not in os.environ:
        sys.exit(__doc__)
    window = int(sys.argv[1], 0)
    conn = connect(os.environ["DISPLAY"])
    protocols = intern_atom(conn, "WM_PROTOCOLS")
    delete = intern_atom(conn, "WM_DELETE_WINDOW")
    # ClientMessage (33), format 32: data[0] is the protocol, data[1] the time (CurrentTime).
    event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
    conn.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
    # GetInputFocus as a round trip: an error in SendEvent would arrive before its reply.
    conn.sendall(struct.pack("<BxH", 43, 1))
    read_reply(conn)
    conn.close()


main()
