#!/usr/bin/env python3
"""Draws the bitmaps and PNG icons of the plug-in library's resources.

Run it from anywhere; it rewrites images/ beside itself. The outputs are
committed, so the build needs no Python: run it again after changing a
drawing here. Standard library only (BMP by hand, PNG with zlib).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

WHITE = (255, 255, 255)
BLUE = (51, 102, 204)
DARK_BLUE = (28, 62, 140)
ORANGE = (244, 150, 30)
GREEN = (46, 160, 67)
RED = (210, 40, 40)
GREY = (150, 150, 150)
LIGHT_GREY = (225, 225, 225)
FRAME_GREY = (120, 128, 140)


class Canvas:
    """RGBA pixels, top row first, with shapes blended in by coverage."""

    def __init__(self, width, height, ground=WHITE, alpha=255):
        self.width = width
        self.height = height
        self.pixels = [[ground + (alpha,) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0:
            return
        r, g, b, a = self.pixels[y][x]
        c = min(coverage, 1.0)
        out_a = c * 255 + a * (1 - c)
        if out_a == 0:
            return
        mix = [
            (colour[i] * c * 255 + (r, g, b)[i] * a * (1 - c)) / out_a for i in range(3)
        ]
        self.pixels[y][x] = tuple(int(round(v)) for v in mix) + (int(round(out_a)),)

    def shape(self, inside, colour, samples=4):
        """Blends colour over every pixel by the share of sample points inside."""
        for y in range(self.height):
            for x in range(self.width):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                            hits += 1
                self.blend(x, y, colour, hits / (samples * samples))

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour, samples=1)

    def pixel(self, x, y, colour):
        self.pixels[y][x] = colour + (255,)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def ring(cx, cy, rx, ry, thickness):
    outer = ellipse(cx, cy, rx, ry)
    inner = ellipse(cx, cy, max(rx - thickness, 0.01), max(ry - thickness, 0.01))
    return lambda x, y: outer(x, y) and not inner(x, y)


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width

    return inside


# ---- File formats ----------------------------------------------------------

def write_bmp24(name, canvas):
    row_size = (canvas.width * 3 + 3) // 4 * 4
    body = bytearray()
    for row in reversed(canvas.pixels):  # bottom-up
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        body += line + bytes(row_size - len(line))
    write_bmp(name, canvas.width, canvas.height, 24, b"", body)


def write_bmp8(name, canvas):
    colours = []
    for row in canvas.pixels:
        for r, g, b, _ in row:
            if (r, g, b) not in colours:
                colours.append((r, g, b))
    assert len(colours) <= 256, name
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    row_size = (canvas.width + 3) // 4 * 4
    body = bytearray()
    for row in reversed(canvas.pixels):
        line = bytes(colours.index((r, g, b)) for r, g, b, _ in row)
        body += line + bytes(row_size - len(line))
    write_bmp(name, canvas.width, canvas.height, 8, palette, body, len(colours))


def write_bmp(name, width, height, depth, palette, body, used_colours=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, len(body), 2835, 2835,
                       used_colours, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + info + palette + body)


def png_chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def write_png(name, canvas):
    raw = bytearray()
    for row in canvas.pixels:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# ---- Drawings --------------------------------------------------------------

def logo(width, height):
    """The search box's mark: a blue ring with an orange spark."""
    c = Canvas(width, height)
    c.shape(ring(width / 2, height / 2, width / 2 - 0.3, height / 2 - 0.3, max(width * 0.22, 1.6)), BLUE)
    c.shape(ellipse(width * 0.74, height * 0.26, width * 0.13, width * 0.13), ORANGE)
    return c


def box_corner(width, height, right, colour_in=WHITE, border=FRAME_GREY, radius=None, hard=False):
    """A corner of a rounded frame: border line and inner fill, left or right."""
    c = Canvas(width, height, ground=WHITE)
    r = radius if radius is not None else min(width, height) - 0.5
    samples = 1 if hard else 4
    if right:
        outer = rounded_rect(-r - 1, 0, width, height + r + 1, r)
        inner = rounded_rect(-r - 1, 1, width - 1, height + r + 1, r - 1)
    else:
        outer = rounded_rect(0, 0, width + r + 1, height + r + 1, r)
        inner = rounded_rect(1, 1, width + r + 1, height + r + 1, r - 1)
    c.shape(outer, border, samples)
    c.shape(inner, colour_in, samples)
    return c


def edge(width, height, border_rows=(), border_cols=(), colour_in=WHITE, border=FRAME_GREY):
    c = Canvas(width, height, ground=colour_in)
    for y in border_rows:
        c.rect(0, y, width, y + 1, border)
    for x in border_cols:
        c.rect(x, 0, x + 1, height, border)
    return c


def magnifier(size):
    """The search button's icon: a white magnifying glass on blue."""
    c = Canvas(size, size, ground=BLUE)
    s = size / 13.0
    c.shape(ring(5.2 * s, 5.2 * s, 4.2 * s, 4.2 * s, 1.5 * s), WHITE)
    c.shape(segment(8.2 * s, 8.2 * s, 11.8 * s, 11.8 * s, 1.1 * s), WHITE)
    return c


def location_mark(size, known, hard):
    """The location box's mark: a filled blue dot with a centre when known,
    a grey circle when not."""
    c = Canvas(size, size)
    samples = 1 if hard else 4
    h = size / 2.0
    if known:
        c.shape(ellipse(h, h, h - 0.5, h - 0.5), BLUE, samples)
        c.shape(ellipse(h, h, size * 0.16, size * 0.16), WHITE, samples)
    else:
        c.shape(ring(h, h, h - 0.5, h - 0.5, max(size * 0.14, 1.0)), GREY, samples)
    return c


def badge_dot(size, colour):
    """A round badge with a white plus, on a transparent ground."""
    c = Canvas(size, size, alpha=0)
    h = size / 2.0
    c.shape(ellipse(h, h, h - 0.3, h - 0.3), colour)
    arm = size * 0.28
    width = max(size * 0.09, 0.6)
    c.shape(segment(h - arm, h, h + arm, h, width), WHITE)
    c.shape(segment(h, h - arm, h, h + arm, width), WHITE)
    return c


def apps_badge(width, height):
    """The applications badge: a green pill with three white squares."""
    c = Canvas(width, height, alpha=0)
    c.shape(rounded_rect(0.2, 0.2, width - 0.2, height - 0.2, height / 2 - 0.2), GREEN)
    cell = height * 0.42
    gap = (width - 3 * cell) / 4
    for i in range(3):
        x0 = gap + i * (cell + gap)
        c.shape(lambda x, y, x0=x0: x0 <= x < x0 + cell and (height - cell) / 2 <= y < (height + cell) / 2, WHITE)
    return c


def more_button(size, grid_open, selected):
    """The launch bar's "more" entry: an arrow pointing down (closed) or up
    (open), white on blue when selected, dark on light grey otherwise."""
    ground = BLUE if selected else LIGHT_GREY
    ink = WHITE if selected else DARK_BLUE
    c = Canvas(size, size, ground=ground)
    s = size / 18.0
    if grid_open:
        points = [(4 * s, 12 * s), (9 * s, 5 * s), (14 * s, 12 * s)]
    else:
        points = [(4 * s, 6 * s), (9 * s, 13 * s), (14 * s, 6 * s)]
    c.shape(polygon(points), ink)
    return c


def local_pin(width, height):
    """A map pin for local results: a red drop with a white hole."""
    c = Canvas(width, height, alpha=0)
    r = width / 2.0 - 0.3
    cx = width / 2.0
    cy = r + 0.3
    head = ellipse(cx, cy, r, r)
    tip = polygon([(cx - r * 0.8, cy + r * 0.55), (cx, height - 0.2), (cx + r * 0.8, cy + r * 0.55)])
    c.shape(lambda x, y: head(x, y) or tip(x, y), RED)
    c.shape(ellipse(cx, cy, r * 0.38, r * 0.38), WHITE)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    logo_sizes = {16: 10, 18: 10, 20: 12, 22: 12, 24: 14, 26: 15, 28: 16, 30: 17,
                  33: 19, 36: 21, 39: 22, 42: 24, 45: 26, 48: 27, 51: 28}
    for height, width in logo_sizes.items():
        write_bmp24("logo_%d.bmp" % (10000 + height), logo(width, height))

    # The search box's frame strip.
    write_bmp24("frame_10100.bmp", box_corner(9, 8, right=False, radius=4))
    write_bmp24("frame_10102.bmp", edge(2, 3, border_cols=(0,)))
    write_bmp24("frame_10103.bmp", box_corner(9, 8, right=True, radius=4))
    write_bmp24("frame_10104.bmp", edge(2, 2, border_rows=(0,), border_cols=(1,)))
    write_bmp24("frame_10106.bmp", edge(1, 1))
    write_bmp24("frame_10107.bmp", edge(1, 3, border_rows=(0,)))
    write_bmp24("frame_10108.bmp", edge(3, 1, border_cols=(2,)))
    write_bmp24("frame_10109.bmp", edge(2, 1, border_rows=(0,)))
    write_bmp8("frame_10101.bmp", box_corner(9, 8, right=False, radius=4, hard=True))
    write_bmp8("frame_10105.bmp", box_corner(9, 8, right=True, radius=4, hard=True))

    # The search button's frame, and its icon in two sizes.
    write_bmp24("button_10200.bmp", box_corner(9, 8, right=False, colour_in=BLUE, border=DARK_BLUE, radius=4))
    write_bmp24("button_10201.bmp", box_corner(9, 8, right=True, colour_in=BLUE, border=DARK_BLUE, radius=4))
    write_bmp24("button_10202.bmp", edge(1, 1, colour_in=BLUE))
    write_bmp24("button_10203.bmp", edge(1, 3, border_rows=(0,), colour_in=BLUE, border=DARK_BLUE))
    write_bmp24("button_10204.bmp", edge(2, 1, border_cols=(1,), colour_in=BLUE, border=DARK_BLUE))
    write_bmp24("button_10205.bmp", magnifier(13))
    write_bmp24("button_10206.bmp", magnifier(26))

    # The location mark, large (8 bits) and small.
    write_bmp8("location_10350.bmp", location_mark(16, known=True, hard=True))
    write_bmp24("location_10351.bmp", location_mark(8, known=True, hard=False))
    write_bmp8("location_10352.bmp", location_mark(16, known=False, hard=True))
    write_bmp24("location_10353.bmp", location_mark(8, known=False, hard=False))

    # PNG icons.
    write_png("icon_13008.png", badge_dot(16, ORANGE))
    write_png("icon_13009.png", apps_badge(18, 8))
    write_png("icon_13010.png", badge_dot(9, RED))
    write_png("icon_13011.png", badge_dot(18, RED))
    more = {(True, True): (13017, 13016), (True, False): (13019, 13018),
            (False, True): (13013, 13012), (False, False): (13015, 13014)}
    for (grid_open, selected), (small, large) in more.items():
        write_png("icon_%d.png" % small, more_button(9, grid_open, selected))
        write_png("icon_%d.png" % large, more_button(18, grid_open, selected))
    write_png("icon_13021.png", apps_badge(31, 12))
    write_png("icon_13022.png", badge_dot(18, ORANGE))
    write_png("icon_13023.png", local_pin(13, 23))
    write_png("icon_13024.png", local_pin(9, 13))


if __name__ == "__main__":
    main()
