"""Pictures as the tests handle them: Pillow images in RGB, compared pixel for pixel."""

import os

from PIL import Image, ImageChops


def new(width, height, rgb):
    """An RGB image of row-major red, green, blue bytes."""
    return Image.frombytes("RGB", (width, height), bytes(rgb))


def taken(path):
    """The screenshot a tool wrote to `path`, as RGB; the file is gone after."""
    try:
        with Image.open(path) as shot:
            return shot.convert("RGB")
    finally:
        os.unlink(path)


def crop(picture, area):
    """The part (x, y, width, height) of a picture."""
    x, y, w, h = area
    return picture.crop((x, y, x + w, y + h))


def same(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


def differences(shot, expected, ignore=None):
    """(count of differing pixels, bounding box (x0, y0, x1, y1) inclusive or None, the first
    few as (position, seen, expected)), leaving out the rectangle ignore = (x0, y0, x1, y1),
    end exclusive."""
    if shot.size != expected.size:
        raise ValueError(f"sizes differ: {shot.size} and {expected.size}")
    mask = ImageChops.difference(shot, expected).convert("L").point(lambda v: 255 if v else 0)
    if ignore:
        mask.paste(0, ignore)
    box = mask.getbbox()
    if box is None:
        return 0, None, []
    count = mask.histogram()[255]
    x0, y0, x1, y1 = box
    samples = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if mask.getpixel((x, y)):
                samples.append(((x, y), shot.getpixel((x, y)), expected.getpixel((x, y))))
                if len(samples) == 5:
                    return count, (x0, y0, x1 - 1, y1 - 1), samples
    return count, (x0, y0, x1 - 1, y1 - 1), samples


def outlined(shot, expected, least=1000):
    """Whether the shot is no longer the expected picture and shows block outlines: runs of
    black the known picture never has."""
    rgb = shot.tobytes()
    return rgb != expected.tobytes() and rgb.count(b"\0\0\0\0\0\0") > least


def steady(screenshot):
    """A screenshot that is one frame. A frame stays on the display for 50 ms and a screenshot
    takes a few: two equal ones in a row did not catch a frame being copied onto the display
    (top new, bottom old)."""
    last = screenshot()
    for _ in range(20):
        shot = screenshot()
        if same(shot, last):
            return shot
        last = shot
    return last


def quadrants(width, height):
    """A picture of four plain colours, none of them the known picture's, black or the
    desktop's: (picture, the colours)."""
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
    picture = Image.new("RGB", (width, height))
    for n, colour in enumerate(colours):
        left, top = (n % 2) * (width // 2), (n // 2) * (height // 2)
        picture.paste(colour, (left, top, width if n % 2 else width // 2,
                               height if n // 2 else height // 2))
    return picture, colours
