"""A headless GNOME Shell of a test's own (a desktop kind of lib/desktop.py), as the unprivileged
account, in a D-Bus session of its own (dbus-run-session) with its own XDG_RUNTIME_DIR and the
desktop portal.

The shell has one virtual monitor per size given (Meta-0, Meta-1, ... side by side). Its login
manager talks to the system bus: the session's own bus stands in for it, so nothing of the
machine's is used. A picture is shown by a fullscreen GTK window of the test's per monitor
(show_picture.py); the screen is read through the shell's own screenshot call under the name
GNOME lets call it; keys are typed through mutter's remote desktop; the portal's permission to
take screenshots is set in the session's permission store (gnome_bus.py does each).
"""

import os
import subprocess
import time

from PIL import Image

import picture as pictures
from desktop import WAIT, Area, wait
from wayland_desktop import Compositor

SOCKET = "wayland-g"
HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, "gnome_bus.py")
# The keysyms the tests type, by their X names.
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Right": 0xFF53, "space": 0x20}


class Gnome(Compositor):
    kind = "gnome"

    def __init__(self, work=None, account=None, monitors=("1024x768",)):
        self._monitors = list(monitors)
        self.bus = None
        self._keyboard = None
        inner = ("echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus-address\"; "
                 "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec gnome-shell --headless "
                 "--wayland --no-x11 --wayland-display " + SOCKET + "".join(
                     f" --virtual-monitor {size}" for size in self._monitors))
        # The bus's activated services (the portal) show their windows on this shell.
        super().__init__(work, account,
                         ["env", f"WAYLAND_DISPLAY={SOCKET}", "dbus-run-session", "--", "sh", "-c",
                          inner], SOCKET,
                         {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                          "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"})
        try:
            address = os.path.join(self.runtime, "bus-address")
            wait(lambda: os.path.exists(address) and open(address).read().strip(), WAIT,
                 lambda _: f"gnome-shell has no D-Bus session: {self.log()}")
            self.bus = open(address).read().strip()
            # Until the shell answers on the bus, it has not started.
            wait(lambda: self.bus_call("ready").returncode == 0 or not self.server.running(),
                 3 * WAIT, lambda _: f"gnome-shell did not start: {self.log()}", step=0.2)
            assert self.server.running(), f"gnome-shell ended: {self.log()}"
            # The session's keyboard stays for the whole session, as a real one would.
            self._keyboard = self.start(["/usr/bin/python3", HELPER, "keyboard"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
            self._answer("the keyboard")
            # The shell starts in its overview; Escape leaves it for the desktop.
            self.key("Escape")
        except BaseException:
            self.close()
            raise

    def base_environment(self, inherit):
        base = super().base_environment(inherit)
        base.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland")
        if self.bus:
            base["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        return base

    def bus_call(self, *words, timeout=WAIT):
        return self.run(["/usr/bin/python3", HELPER, *words], timeout=timeout)

    def helper(self, *words):
        result = self.bus_call(*words)
        assert result.returncode == 0, f"{' '.join(words)}: {result.stdout} {result.stderr}"
        return result.stdout

    # The screen ----------------------------------------------------------------------------

    def outputs(self):
        """The virtual monitors, side by side from the left in the order given."""
        found, x = {}, 0
        for n, size in enumerate(self._monitors):
            w, h = (int(v) for v in size.split("x"))
            found[f"Meta-{n}"] = Area(x, 0, w, h)
            x += w
        return found

    def screenshot(self, area=None):
        path = os.path.join(self.home, f"shot-{time.monotonic_ns()}.png")
        if self.bus_call("screenshot", path).returncode != 0:
            return None
        try:
            with Image.open(path) as shot:
                whole = shot.convert("RGB")
        finally:
            os.unlink(path)
        if isinstance(area, str):
            area = self.outputs()[area]
        return pictures.crop(whole, area) if area else whole

    def show(self, picture, output=None):
        """The picture in a fullscreen window of its own on the output (the first when none),
        once the screen shows it there."""
        names = list(self.outputs())
        output = output or names[0]
        path = os.path.join(self.home, f"picture-{output}.png")
        picture.save(path)
        self.account.own(path)
        window = self.start(["/usr/bin/python3", os.path.join(HERE, "show_picture.py"), path,
                             str(names.index(output))])
        escaped = [time.monotonic()]

        def shown():
            if self.shows(picture, output):
                return True
            # On a loaded machine the shell may open its overview only after the first Escape.
            if time.monotonic() - escaped[0] > 3:
                self.key("Escape")
                escaped[0] = time.monotonic()
            return not window.running()

        wait(shown, 3 * WAIT, step=0.2)
        assert window.running(), f"the picture window ended: {window.output()}"
        self.wait_for_picture(picture, output, f"the picture on {output}")
        return window

    # Input ---------------------------------------------------------------------------------

    def _answer(self, what):
        answer = self._keyboard.process.stdout.readline().strip()
        assert answer == "ok", f"{what}: the remote desktop answered {answer!r}: {self.log()}"

    def key(self, *names):
        for name in names:
            self._keyboard.process.stdin.write(f"{KEYSYMS[name]}\n")
            self._keyboard.process.stdin.flush()
            self._answer(f"key {name}")

    def allow_screenshots(self, answer="yes"):
        self.helper("permission", answer)
