"""The known desktop picture: every pixel tells where it came from.

Red and green are the low bytes of x and y; blue carries their high bits over a fixed marker.
So the picture shows a tile of colour gradients per 256 x 256 region, never black, and any
pixel of a block on screen names its home pixel in the snapshot.
"""

import picture

_MARKER = 0x80


def colour_at(x, y):
    return (x & 0xFF, y & 0xFF, _MARKER | ((x >> 8) & 7) << 3 | ((y >> 8) & 7))


def decode(r, g, b):
    """The home pixel (x, y) of a colour of the picture, or None for any other colour."""
    if b & 0xC0 != _MARKER:
        return None
    return ((b >> 3 & 7) << 8 | r, (b & 7) << 8 | g)


def make(width, height):
    rgb = bytearray(width * height * 3)
    reds = bytes(x & 0xFF for x in range(width))
    for y in range(height):
        row = bytearray(width * 3)
        row[0::3] = reds
        row[1::3] = bytes([y & 0xFF]) * width
        row[2::3] = bytes(_MARKER | ((x >> 8) & 7) << 3 | ((y >> 8) & 7) for x in range(width))
        rgb[y * width * 3 : (y + 1) * width * 3] = row
    return picture.new(width, height, rgb)
