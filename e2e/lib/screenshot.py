# Writes a PNG of the X screen (or of one rectangle of it): screenshot.py FILE [X Y W H]
import struct
import sys
import zlib

from Xlib import X, display

d = display.Display()
root = d.screen().root
geometry = root.get_geometry()
x, y, w, h = (int(v) for v in sys.argv[2:6]) if len(sys.argv) >= 6 else (0, 0, geometry.width, geometry.height)
raw = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data  # BGRX, four bytes a pixel
rgb = bytearray(w * h * 3)
rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
rows = b"".join(b"\x00" + bytes(rgb[r * w * 3 : (r + 1) * w * 3]) for r in range(h))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
d.close()
