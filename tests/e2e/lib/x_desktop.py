"""Desktops on an Xvfb of their own: bare, with a window manager (openbox), with RandR monitors
defined by hand, or with an xauth cookie that only the tests and one account hold; input is real
X input (xdotool)."""

import os
import re
import secrets
import subprocess

from desktop import WAIT, Area, Desktop, wait
from x11_connection import Connection
from xvfb import end_process, start_xvfb


def x_geometry(area):
    """An area as xrandr --setmonitor takes it, at 4 pixels a millimetre."""
    x, y, w, h = area
    return f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}"


class XDesktop(Desktop):
    """An Xvfb of `size` ("WxH") with extra Xvfb `options`; with window_manager, openbox on
    it; with monitors [(name, (x, y, w, h))], those RandR monitors, the first primary and on
    the screen's output; with cookie_for (an account), only this process and that account
    (an xauth cookie) may connect."""

    kind = "x11"

    def __init__(self, work=None, size="1024x768", options=(), window_manager=False,
                 monitors=None, cookie_for=None):
        super().__init__(work)
        self.size = tuple(int(v) for v in size.split("x"))
        self._helpers = []
        self.window_manager = None
        self._log = open(os.path.join(self.work, "xvfb.log"), "w")
        auth = self._server_cookie() if cookie_for else ()
        self.xvfb, self.display = start_xvfb(size, self._log, *auth, *options)
        self._helpers.append(self.xvfb)
        self.env.update(DISPLAY=self.display, WAYLAND_DISPLAY=None)
        self.xauthority = None
        if cookie_for:
            self._client_cookie(cookie_for)
        self.x = self._connect()
        self.width, self.height = self.x.width, self.x.height
        try:
            if window_manager:
                self._start_window_manager()
            for n, (name, area) in enumerate(monitors or []):
                self.set_monitor(name, area, primary=n == 0,
                                 outputs="screen" if n == 0 else "none")
        except BaseException:
            self.close()
            raise

    # An X server that takes only the holders of a cookie ---------------------------------

    def _server_cookie(self):
        self._cookie = secrets.token_hex(16)
        server_auth = os.path.join(self.work, "server.auth")
        # The server takes every cookie of its file whatever display number it names.
        subprocess.run(["xauth", "-q", "-f", server_auth, "add", ":0", ".", self._cookie],
                       check=True, timeout=30, stderr=subprocess.DEVNULL)
        return "-auth", server_auth

    def _client_cookie(self, account):
        home = os.path.join(self.work, "home")
        os.makedirs(home, mode=0o700, exist_ok=True)
        account.own(home)
        self.xauthority = os.path.join(home, ".Xauthority")
        subprocess.run(["xauth", "-q", "-f", self.xauthority, "add", self.display, ".",
                        self._cookie], check=True, timeout=30, stderr=subprocess.DEVNULL)
        account.own(self.xauthority)
        self.env["XAUTHORITY"] = self.xauthority

    def _connect(self):
        """A connection of this process's own, through the cookie where there is one."""
        saved = os.environ.get("XAUTHORITY")
        if self.xauthority:
            os.environ["XAUTHORITY"] = self.xauthority
        try:
            return Connection(self.display)
        finally:
            if saved is None:
                os.environ.pop("XAUTHORITY", None)
            else:
                os.environ["XAUTHORITY"] = saved

    def _start_window_manager(self):
        config = os.path.join(self.work, "wm-config")
        os.makedirs(config, exist_ok=True)
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.environment({"XDG_CONFIG_HOME": config}),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self._helpers.append(self.window_manager)
        wait(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.tool(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), WAIT,
            "the window manager did not start")

    def tool(self, *argv):
        """The output of an X tool run on this display."""
        return self.run(list(argv)).stdout

    # Monitors ------------------------------------------------------------------------------

    def xrandr(self, *args):
        done = self.run(["xrandr", *args])
        assert done.returncode == 0, f"xrandr {' '.join(args)}: {done.stderr}"
        return done.stdout

    def set_monitor(self, name, area, primary=False, outputs="none"):
        self.xrandr("--setmonitor", ("*" if primary else "") + name, x_geometry(area), outputs)

    def monitors(self):
        """The monitors' names as xrandr lists them, the primary one starred."""
        listing = self.xrandr("--listmonitors")
        return [line.split()[1].lstrip("+") for line in listing.splitlines()[1:]]

    def outputs(self):
        done = self.run(["xrandr", "--listmonitors"])
        found = {}
        for line in done.stdout.splitlines()[1:] if done.returncode == 0 else []:
            match = re.search(r"\+?\*?(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", line)
            if match:
                name, w, h, x, y = match.groups()
                found[name] = (int(x), int(y), int(w), int(h))
        return found or {"screen": (0, 0, self.width, self.height)}

    def add_output(self, area, name="C"):
        """A monitor more, at area: its name."""
        self.set_monitor(name, area)
        return name

    # The screen ----------------------------------------------------------------------------

    def _area(self, area):
        return self.outputs()[area] if isinstance(area, str) else area

    def screenshot(self, area=None):
        return self.x.screenshot(self._area(area))

    def show(self, picture, output=None, repaints=False):
        """The picture as the root window's background, painted once (repaints false: what a
        departing window uncovers stays black unless a program puts the picture back) or by
        the server wherever the root is uncovered, as a desktop picture is."""
        assert output is None, "an X desktop shows one picture over all its monitors"
        self.x.set_root_background(picture, repaints)

    def saver_windows(self):
        """The areas of the viewable windows of class Tessary, in order."""
        return sorted(w.area() for w in self.x.viewable_windows()
                      if w.wm_class and "tessary" in w.wm_class.lower())

    # Input ---------------------------------------------------------------------------------

    def xdotool(self, *args):
        done = self.run(["xdotool", *args])
        assert done.returncode == 0, f"xdotool {' '.join(args)}: {done.stderr}"
        return done.stdout

    def key(self, *names, delay=80):
        self.xdotool("key", "--delay", str(delay), *names)

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def move_by(self, dx, dy):
        self.xdotool("mousemove_relative", "--", str(dx), str(dy))

    def click(self, button=1):
        self.xdotool("click", str(button))

    # Windows -------------------------------------------------------------------------------

    def windows(self, title=None, program=None):
        owner = ["--pid", str(program.pid)] if program is not None else []
        name = f"^{re.escape(title)}$" if title is not None else "."
        found = self.run(["xdotool", "search", "--onlyvisible", *owner, "--name", name]).stdout
        return [int(w) for w in found.split()]

    def focused(self):
        text = self.run(["xdotool", "getwindowfocus"]).stdout.strip()
        return int(text) if text.isdigit() else None

    def activate(self, window):
        """The window made active by the window manager, or given the focus where none runs."""
        how = "windowactivate" if self.window_manager is not None else "windowfocus"
        self.run(["xdotool", how, "--sync", str(window)])

    def geometry(self, window):
        info = self.tool("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return Area(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                    value("Width"), value("Height"))

    def close(self):
        try:
            super().close()
        finally:
            if getattr(self, "x", None):
                self.x.close()
            for helper in reversed(self._helpers):
                if helper.poll() is None:
                    end_process(helper)
            self._log.close()


class WineDesktop(XDesktop):
    """A fresh 32-bit Wine prefix with Wine's own fonts, on an Xvfb of its own; Windows
    programs (.exe, .scr) start through Wine."""

    kind = "wine"

    def __init__(self, work=None, size="1024x768", **options):
        super().__init__(work, size, **options)
        import wine

        self.prefix = os.path.join(self.work, "prefix")
        self.env.update(wine.environment(self.prefix))
        try:
            wine.make(self.environment())
        except BaseException:
            self.close()
            raise

    def command(self, argv, env):
        if argv[0].lower().endswith((".scr", ".exe")):
            argv = ["wine", *argv]
        return list(argv), env

    def program_name(self, argv):
        return argv[1] if argv[0] == "wine" and len(argv) > 1 else argv[0]

    def close(self):
        import wine

        try:
            wine.end(self.environment())
        finally:
            super().close()
