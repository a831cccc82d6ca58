#!/usr/bin/env python3
"""Writes the program's icon for the desktop's icon theme as PNG files, one a size, from the same
text pixel map the Windows icon is made of: enlarged by whole factors, each map pixel a square,
and halved for 16 x 16 by averaging each square of four.

    make_icons.py program_icon.txt OUTPUT-FOLDER SIZE...    (OUTPUT-FOLDER/NxN/tessary.png)
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "platform", "win32", "resources"))
from make_pictures import PALETTE, SIZE, read_map  # noqa: E402


def rgba_rows(rows):
    return [[(0, 0, 0, 0) if c == "." else (*PALETTE[int(c, 16)], 0xFF) for c in row]
            for row in rows]


def scaled(pixels, size):
    if size % SIZE == 0:
        factor = size // SIZE
        return [[pixels[y // factor][x // factor] for x in range(size)] for y in range(size)]
    if SIZE % size == 0:
        step = SIZE // size
        out = []
        for y in range(size):
            row = []
            for x in range(size):
                square = [pixels[y * step + j][x * step + i]
                          for j in range(step) for i in range(step)]
                alpha = sum(p[3] for p in square)
                # Colour weighted by coverage, so that transparent pixels do not darken edges.
                colour = [round(sum(p[k] * p[3] for p in square) / alpha) if alpha else 0
                          for k in range(3)]
                row.append((*colour, round(alpha / len(square))))
            out.append(row)
        return out
    sys.exit(f"make_icons.py: {size} is neither a multiple nor a divisor of {SIZE}")


def png(pixels):
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    source, folder, *sizes = sys.argv[1:]
    rows, _ = read_map(source)
    pixels = rgba_rows(rows)
    for size in map(int, sizes):
        target = os.path.join(folder, f"{size}x{size}")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, "tessary.png"), "wb") as out:
            out.write(png(scaled(pixels, size)))


if __name__ == "__main__":
    main()
