"""The shape of the pointer that the display shows now: size, hot spot and a checksum of its
pixels, so that a test can tell one cursor from another."""

import ctypes
import ctypes.util
import zlib


class _CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def shape(display_name):
    """"WxH hot X,Y CRC" of the pointer on the display named (":N")."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    image = xfixes.XFixesGetCursorImage(display).contents
    count = image.width * image.height
    pixels = bytes(
        b for i in range(count) for b in (image.pixels[i] & 0xFFFFFFFF).to_bytes(4, "little")
    )
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay(display)
    return f"{image.width}x{image.height} hot {image.xhot},{image.yhot} {zlib.crc32(pixels):08x}"
