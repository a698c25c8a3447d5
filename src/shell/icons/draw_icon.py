#!/usr/bin/env python3
"""Draws the application icon into the PNG files beside this script.

The icon is a blue rounded square with a white "M" drawn as one stroke. Every
size is drawn from the same shapes (not scaled from one picture), edges
smoothed over one pixel. Needs only Python 3: run it again after changing the
drawing and commit the PNG files it writes.
"""
import math
import os
import struct
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
LARGEST = 512  # written as icon.png

# In units of the icon's side.
INSET = 1 / 16
CORNER = 0.22
STROKE = 1 / 9
GLYPH = [(0.28, 0.70), (0.28, 0.32), (0.50, 0.55), (0.72, 0.32), (0.72, 0.70)]
TOP_LEFT = (0x3b, 0x7c, 0xf2)
BOTTOM_RIGHT = (0x1b, 0x4f, 0xbf)


def rounded_square(x, y):
    """Signed distance to the background: negative inside."""
    half = 0.5 - INSET - CORNER
    qx = abs(x - 0.5) - half
    qy = abs(y - 0.5) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - CORNER


def stroke(x, y):
    """Signed distance to the glyph's stroke with round caps and joins."""
    best = float("inf")
    for (ax, ay), (bx, by) in zip(GLYPH, GLYPH[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best - STROKE / 2


def coverage(distance, pixel):
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def draw(size):
    pixel = 1 / size
    rows = []
    for row in range(size):
        line = bytearray([0])  # filter type: none
        y = (row + 0.5) * pixel
        for column in range(size):
            x = (column + 0.5) * pixel
            background = coverage(rounded_square(x, y), pixel)
            glyph = coverage(stroke(x, y), pixel) * background
            t = (x + y) / 2
            base = [a + (b - a) * t for a, b in zip(TOP_LEFT, BOTTOM_RIGHT)]
            colour = [round(c + (255 - c) * glyph) for c in base]
            line += bytes(colour + [round(background * 255)])
        rows.append(bytes(line))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        with open(os.path.join(here, f"{size}x{size}.png"), "wb") as out:
            out.write(draw(size))
    with open(os.path.join(here, "icon.png"), "wb") as out:
        out.write(draw(LARGEST))


if __name__ == "__main__":
    main()
