#!/usr/bin/env python3
"""Writes the GTK toolkit's pictures as RGBA pixels in a C++ source, from the same text pixel
maps that the Windows program's icon and cursor are made of.

    make_picture_source.py program_icon.txt hand_cursor.txt pictures.cpp
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "..", "win32", "resources"))
from make_pictures import PALETTE, read_map  # noqa: E402

CURSOR_COLOURS = {"X": (0, 0, 0), "o": (0xFF, 0xFF, 0xFF)}


def rgba(rows, colour_of):
    out = []
    for row in rows:
        for c in row:
            out.extend((0, 0, 0, 0) if c == "." else (*colour_of(c), 0xFF))
    return out


def definition(name, rows, hotspot, colour_of):
    pixels = rgba(rows, colour_of)
    lines = [", ".join(str(v) for v in pixels[i:i + 16]) for i in range(0, len(pixels), 16)]
    body = ",\n    ".join(lines)
    return (f"const unsigned char k{name}Pixels[] = {{\n    {body}}};\n"
            f"}}  // namespace\n\n"
            f"const Picture k{name}{{{len(rows[0])}, {len(rows)}, {hotspot[0]}, {hotspot[1]}, "
            f"k{name}Pixels}};\n")


def main():
    icon_map, cursor_map, target = sys.argv[1:4]
    icon_rows, _ = read_map(icon_map)
    cursor_rows, cursor_directives = read_map(cursor_map)
    unknown = {c for row in cursor_rows for c in row} - set("Xo.")
    if unknown:
        sys.exit(f"cursor map: unknown characters {sorted(unknown)}")
    source = ("// Made at build time by make_picture_source.py from the program's pixel maps.\n"
              '#include "platform/portable/backends/toolkit/gtk/pictures.h"\n\n'
              "namespace gtk_toolkit {\nnamespace {\n"
              + definition("ProgramIcon", icon_rows, (0, 0), lambda c: PALETTE[int(c, 16)])
              + "\nnamespace {\n"
              + definition("HandCursor", cursor_rows, cursor_directives["hotspot"],
                           CURSOR_COLOURS.get)
              + "\n}  // namespace gtk_toolkit\n")
    with open(target, "w", encoding="ascii") as out:
        out.write(source)


if __name__ == "__main__":
    main()
