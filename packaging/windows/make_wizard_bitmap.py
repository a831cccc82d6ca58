#!/usr/bin/env python3
"""Writes the picture at the side of the installer's welcome and finish pages: the program's icon,
each pixel a square of four by four, on white, as a 24-bit BMP of the size those pages show.

    make_wizard_bitmap.py program_icon.txt wizard.bmp
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "platform", "win32", "resources"))
from make_pictures import PALETTE, read_map  # noqa: E402

WIDTH, HEIGHT = 164, 314
ZOOM = 4
TOP = 40


def main():
    source, target = sys.argv[1:3]
    icon, _ = read_map(source)
    left = (WIDTH - len(icon[0]) * ZOOM) // 2
    pixels = [[(0xFF, 0xFF, 0xFF)] * WIDTH for _ in range(HEIGHT)]
    for y, row in enumerate(icon):
        for x, c in enumerate(row):
            if c == ".":
                continue
            for dy in range(ZOOM):
                for dx in range(ZOOM):
                    pixels[TOP + y * ZOOM + dy][left + x * ZOOM + dx] = PALETTE[int(c, 16)]
    stride = (WIDTH * 3 + 3) & ~3
    body = b"".join(
        b"".join(bytes((b, g, r)) for r, g, b in row).ljust(stride, b"\0")
        for row in reversed(pixels))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(target, "wb") as out:
        out.write(header + info + body)


if __name__ == "__main__":
    main()
