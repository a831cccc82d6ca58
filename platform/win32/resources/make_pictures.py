#!/usr/bin/env python3
"""Writes the program's icon and cursor files from their text pixel maps.

    make_pictures.py icon   program_icon.txt tessary.ico
    make_pictures.py cursor hand_cursor.txt  hand.cur
"""
import struct
import sys

SIZE = 32

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read_map(path):
    """The pixel rows and the directives ("hotspot 5 1") of a map file."""
    rows, directives = [], {}
    with open(path, encoding="ascii") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            words = line.split()
            if len(words) > 1:
                directives[words[0]] = [int(w) for w in words[1:]]
            else:
                rows.append(line)
    if len(rows) != SIZE or any(len(r) != SIZE for r in rows):
        sys.exit(f"{path}: the map must be {SIZE} rows of {SIZE} characters")
    return rows, directives


def pack_bits(bits):
    """One bit per pixel, most significant first, rows padded to 32 bits."""
    out = bytearray()
    for start in range(0, len(bits), 8):
        byte = 0
        for bit in bits[start:start + 8]:
            byte = (byte << 1) | bit
        out.append(byte)
    return bytes(out)


def bitmap_header(bits_per_pixel, colours, image_bytes):
    # Height counts the colour image and the transparency mask together.
    return struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits_per_pixel, 0, image_bytes,
                       0, 0, colours, 0)


def palette_bytes(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)


def mask_of(rows, transparent):
    bits = [1 if c in transparent else 0 for row in reversed(rows) for c in row]
    return pack_bits(bits)


def icon_image(rows):
    pixels = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom row first
        indices = [0 if c == "." else int(c, 16) for c in row]
        for left, right in zip(indices[0::2], indices[1::2]):
            pixels.append(left << 4 | right)
    mask = mask_of(rows, ".")
    body = bytes(pixels) + mask
    return bitmap_header(4, 16, len(body)) + palette_bytes(PALETTE) + body


def cursor_image(rows):
    # Black and white: the colour bit is 1 for white; transparent pixels have mask 1, colour 0.
    unknown = {c for row in rows for c in row} - set("Xo.")
    if unknown:
        sys.exit(f"cursor map: unknown characters {sorted(unknown)}")
    colour = pack_bits([1 if c == "o" else 0 for row in reversed(rows) for c in row])
    body = colour + mask_of(rows, ".")
    return bitmap_header(1, 2, len(body)) + palette_bytes([(0, 0, 0), (0xFF, 0xFF, 0xFF)]) + body


def main():
    kind, source, target = sys.argv[1:4]
    rows, directives = read_map(source)
    if kind == "icon":
        image = icon_image(rows)
        entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
        resource_type = 1
    elif kind == "cursor":
        image = cursor_image(rows)
        x, y = directives["hotspot"]
        entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, x, y, len(image), 22)
        resource_type = 2
    else:
        sys.exit(f"unknown kind {kind}")
    with open(target, "wb") as out:
        out.write(struct.pack("<HHH", 0, resource_type, 1) + entry + image)


if __name__ == "__main__":
    main()
