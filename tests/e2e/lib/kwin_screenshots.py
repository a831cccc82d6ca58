"""The tests' own screenshots of KWin's outputs, through KWin's ScreenShot2 D-Bus service (the
saver's own route: KWin composes the picture, so a shot is always one whole frame).

Run as the compositor's account on its session bus, by a desktop entry that names this
interpreter and lets it use the service; it reads lines "OUTPUT PATH" (or "OUTPUT PATH X Y W
H" for an area of the desktop) and writes the picture to PATH as a PPM, answering "ok WIDTH
HEIGHT" or "error WHY".
"""

import os
import sys

import dbus

FORMATS = {4: "BGRA", 5: "BGRA", 6: "BGRA", 16: "RGBA", 17: "RGBA", 18: "RGBA"}


def shot(service, output, path, area=None):
    readable, writable = os.pipe()
    try:
        if area:
            results = service.CaptureArea(*area, {"native-resolution": True},
                                          dbus.types.UnixFd(writable),
                                          dbus_interface="org.kde.KWin.ScreenShot2")
        else:
            results = service.CaptureScreen(output, {"native-resolution": True},
                                            dbus.types.UnixFd(writable),
                                            dbus_interface="org.kde.KWin.ScreenShot2")
    finally:
        os.close(writable)
    data = bytearray()
    while chunk := os.read(readable, 1 << 20):
        data += chunk
    os.close(readable)
    width, height = int(results["width"]), int(results["height"])
    stride, order = int(results["stride"]), FORMATS[int(results["format"])]
    rgb = bytearray(width * height * 3)
    red, blue = (2, 0) if order == "BGRA" else (0, 2)
    for y in range(height):
        row = data[y * stride: y * stride + width * 4]
        line = rgb[y * width * 3: (y + 1) * width * 3]
        line[0::3], line[1::3], line[2::3] = row[red::4], row[1::4], row[blue::4]
        rgb[y * width * 3: (y + 1) * width * 3] = line
    with open(path + ".part", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
    os.rename(path + ".part", path)
    return width, height


def main():
    service = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    print("ok", flush=True)
    for line in sys.stdin:
        output, path, *area = line.split()
        try:
            width, height = shot(service, output, path, [int(v) for v in area] or None)
            print("ok", width, height, flush=True)
        except dbus.DBusException as e:
            print("error", e.get_dbus_name(), str(e).replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
