"""A stand-in for KWin's ScreenShot2 D-Bus service that misbehaves as the tests ask, on a KWin
whose own screenshot effect is off:

    fake_kwin_screenshot.py MODE WIDTH HEIGHT

MODE: "silent" (takes every call and never answers), "wrong-size" (the output's picture one
pixel narrower), "wrong-format" (three bytes a pixel). It writes "ok" once it owns the name.
"""

import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.kde.KWin.ScreenShot2"
ARGB32, RGB888 = 5, 13


def write(pipe, data):
    fd = pipe.take()
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def layout(width, height, stride, image_format):
    return dbus.Dictionary({"type": "raw", "width": dbus.UInt32(width),
                            "height": dbus.UInt32(height), "stride": dbus.UInt32(stride),
                            "format": dbus.UInt32(image_format)}, signature="sv")


class ScreenShot2(dbus.service.Object):
    def __init__(self, bus, mode, width, height):
        super().__init__(bus, "/org/kde/KWin/ScreenShot2")
        self.mode, self.width, self.height = mode, width, height
        self.held = []  # calls never answered

    @dbus.service.method(INTERFACE, in_signature="sa{sv}h", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def CaptureScreen(self, name, options, pipe, reply, error):
        if self.mode == "silent":
            self.held.append((pipe, reply))
            return
        if self.mode == "wrong-size":
            width = self.width - 1
            write(pipe, b"\x10\x20\x30\xff" * width * self.height)
            reply(layout(width, self.height, width * 4, ARGB32))
        else:
            write(pipe, b"\x10\x20\x30" * self.width * self.height)
            reply(layout(self.width, self.height, self.width * 3, RGB888))


def main():
    mode, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    service = ScreenShot2(bus, mode, width, height)
    print("ok", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
