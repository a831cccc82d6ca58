"""A headless GNOME Shell of a test's own, as the unprivileged account, in a D-Bus session of
its own (dbus-run-session) with its own XDG_RUNTIME_DIR and the desktop portal.

The shell has one virtual monitor per size given (Meta-0, Meta-1, ...). Its login manager talks
to the system bus: the session's own bus stands in for it, so nothing of the machine's is used.
A picture is shown by a fullscreen GTK window of the test's (lib/show_picture.py); the screen is
read through the shell's own screenshot call under the name GNOME lets call it; keys are typed
through mutter's remote desktop; the portal's permission to take screenshots is set in the
session's permission store.
"""

import os
import subprocess
import time

from picture import Picture
from sway import START_TIMEOUT, Compositor

SOCKET = "wayland-g"
ESCAPE = 0xFF1B
HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, "gnome_bus.py")


def crop(picture, area):
    x, y, w, h = area
    rows = [picture.rgb[((y + j) * picture.width + x) * 3:((y + j) * picture.width + x + w) * 3]
            for j in range(h)]
    return Picture(w, h, b"".join(rows))


class Gnome(Compositor):
    def __init__(self, account, monitors=("1024x768",)):
        inner = ("echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus-address\"; "
                 "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec gnome-shell --headless "
                 "--wayland --no-x11 --wayland-display " + SOCKET + "".join(
                     f" --virtual-monitor {size}" for size in monitors))
        super().__init__(account, ["dbus-run-session", "--", "sh", "-c", inner], SOCKET,
                         {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                          "WAYLAND_DISPLAY": SOCKET, "GSETTINGS_BACKEND": "memory",
                          "NO_AT_BRIDGE": "1"})
        address = os.path.join(self.runtime, "bus-address")
        deadline = time.monotonic() + START_TIMEOUT
        while not (os.path.exists(address) and open(address).read().strip()):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"gnome-shell has no D-Bus session: {self.log()}")
            time.sleep(0.05)
        self.bus = open(address).read().strip()
        # Until the shell answers on the bus, it has not started.
        deadline = time.monotonic() + 3 * START_TIMEOUT
        while self.bus_call("ready").returncode != 0:
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"gnome-shell did not start: {self.log()}")
            time.sleep(0.2)
        self._pictures = []
        # The session's keyboard stays for the whole session, as a real one would.
        self._keyboard = subprocess.Popen(
            self.command(["/usr/bin/python3", HELPER, "keyboard"]), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.processes.append(self._keyboard)
        self._answer("the keyboard")
        # The shell starts in its overview; Escape leaves it for the desktop.
        self.key(ESCAPE)

    def env(self, **more):
        return super().env(DBUS_SESSION_BUS_ADDRESS=self.bus, XDG_CURRENT_DESKTOP="GNOME",
                           XDG_SESSION_TYPE="wayland", **more)

    def bus_call(self, *words, timeout=30):
        return self.run(["/usr/bin/python3", HELPER, *words], timeout=timeout)

    def helper(self, *words):
        result = self.bus_call(*words)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(words)}: {result.stdout} {result.stderr}")
        return result.stdout

    def screenshot(self):
        path = os.path.join(self.home, "shot.png")
        if self.bus_call("screenshot", path).returncode != 0:
            return None
        try:
            from PIL import Image

            with Image.open(path) as image:
                rgb = image.convert("RGB")
                return Picture(rgb.width, rgb.height, rgb.tobytes())
        finally:
            os.unlink(path)

    def show(self, picture, monitor=0, area=None):
        """The picture in a fullscreen window of its own on the monitor, once the screen shows
        it there (area: the monitor's (x, y, width, height) on the screen; none: all of it)."""
        path = os.path.join(self.home, f"picture-{len(self._pictures)}.png")
        picture.write_png(path)
        self.account.own(path)
        window = self.start(["/usr/bin/python3", os.path.join(HERE, "show_picture.py"), path,
                             str(monitor)])
        self._pictures.append(window)
        deadline = time.monotonic() + 3 * START_TIMEOUT
        shot = None
        escaped = time.monotonic()
        while time.monotonic() < deadline:
            shot = self.screenshot()
            if shot and area:
                shot = crop(shot, area)
            if shot and shot.rgb == picture.rgb:
                return window
            # On a loaded machine the shell may open its overview only after the first Escape.
            if time.monotonic() - escaped > 3:
                self.key(ESCAPE)
                escaped = time.monotonic()
            if window.poll() is not None:
                break
            time.sleep(0.2)
        seen = shot.differences(picture)[:2] if shot and shot.width == picture.width else shot
        raise RuntimeError(f"the screen does not show the picture ({seen}); "
                           f"{self.output_of(window)}")

    def _answer(self, what):
        answer = self._keyboard.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"{what}: the remote desktop answered {answer!r}: {self.log()}")

    def key(self, keysym):
        self._keyboard.stdin.write(f"{keysym}\n")
        self._keyboard.stdin.flush()
        self._answer(f"key {keysym:#x}")

    def allow_screenshots(self, answer="yes"):
        self.helper("permission", answer)
