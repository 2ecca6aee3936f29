#!/usr/bin/env python3
"""Draws the frame bitmaps of the renderer's test library.

Each piece is one colour of its own, so that a test can tell from a
picture's pixels which piece lies where. The outputs (frames/) are
committed; run this again after changing a piece here. Standard library only.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "frames")

# id: (width, height, (red, green, blue)), the sizes of the real pieces.
PIECES = {
    10100: (9, 8, (200, 0, 0)),
    10102: (2, 3, (0, 200, 0)),
    10103: (9, 8, (0, 0, 200)),
    10104: (2, 2, (200, 200, 0)),
    10106: (1, 1, (200, 0, 200)),
    10107: (1, 3, (0, 200, 200)),
    10108: (3, 1, (100, 0, 0)),
    10109: (2, 1, (0, 100, 0)),
    10200: (9, 8, (0, 0, 100)),
    10201: (9, 8, (100, 100, 0)),
    10202: (1, 1, (100, 0, 100)),
    10203: (1, 3, (0, 100, 100)),
    10204: (2, 1, (48, 152, 248)),
    10205: (13, 13, (248, 152, 48)),
    10206: (26, 26, (152, 48, 248)),
}


def solid_bmp24(width, height, colour):
    red, green, blue = colour
    row = bytes((blue, green, red)) * width
    row += bytes((4 - len(row) % 4) % 4)
    body = row * height  # bottom-up; every row is alike
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset) + info + body


os.makedirs(OUT, exist_ok=True)
for number, (width, height, colour) in PIECES.items():
    with open(os.path.join(OUT, "piece_%d.bmp" % number), "wb") as out:
        out.write(solid_bmp24(width, height, colour))
