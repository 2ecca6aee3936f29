#!/usr/bin/env python3
"""Draws the badge images of the icon manager's test library.

Each badge is one opaque colour, so that a test can tell from a bitmap's
pixels which badge lies where. The outputs are committed; run this again
after changing a badge here. Standard library only.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# id: (width, height, (red, green, blue)), the sizes of the real badges.
BADGES = {
    13008: (16, 16, (255, 0, 0)),
    13009: (18, 8, (0, 255, 0)),
    13021: (31, 12, (255, 255, 0)),
    13022: (18, 18, (0, 0, 255)),
}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def solid_png(width, height, colour):
    row = b"\0" + bytes(colour + (255,)) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height, 9)) +
            chunk(b"IEND", b""))


for number, (width, height, colour) in BADGES.items():
    with open(os.path.join(HERE, "badge_%d.png" % number), "wb") as out:
        out.write(solid_png(width, height, colour))
