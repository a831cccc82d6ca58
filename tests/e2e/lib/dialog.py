"""The setup dialog (or a message box) as the end-to-end tests drive it with real keys and
clicks, on whichever desktop it shows: GTK on X11, GTK on a Wayland compositor, the Windows
dialog under Wine.

The native program reports its controls' boxes on standard output when TESSARY_REPORT_LAYOUT
is set ("title|name|x y w h|natural w h" a line), so a case can find and click a control by
name."""

import os
import re
import subprocess
import time

from desktop import wait

TITLE = "Screen Tessary"
WAIT = 15  # seconds for a window to come or a program to end


class Dialog:
    """One start of argv on the desktop and its window, once it has the keyboard focus.

    reported: how many controls of the window the layout report must name before the case
    goes on (None: the program reports none); by_pid: whether the window is the started
    process's own (Wine's windows belong to Wine's processes)."""

    def __init__(self, desktop, argv, env=None, reported=None, by_pid=True, title=TITLE,
                 timeout=WAIT):
        self.desktop = desktop
        self.title = title
        self.by_pid = by_pid
        self.scale = int((env or {}).get("GDK_SCALE", "1"))
        self.report_path = os.path.join(desktop.work, f"report-{time.monotonic_ns()}")
        with open(self.report_path, "w") as report:
            self.program = desktop.start(argv, env=env, stdout=report)
        self.process = self.program.process
        self.window = self.find_window(timeout=timeout)
        self.wait_for_focus(self.window)
        self.layout = self.read_layout(self.title, reported) if reported else {}

    # Windows -----------------------------------------------------------------------------

    def windows(self):
        return self.desktop.windows(self.title, self.program if self.by_pid else None)

    def find_window(self, besides=(), timeout=WAIT):
        """The first of its windows not among `besides`, once there is one."""
        windows = wait(lambda: [w for w in self.windows() if w not in besides], timeout,
                       lambda _: f"no window appeared; stderr: {self.errors()}")
        return windows[0]

    def wait_for_focus(self, window):
        focused = lambda: self.desktop.focused() == window
        if not wait(focused, 3):
            self.desktop.activate(window)
            wait(focused, 5, "the dialog never got the keyboard focus")
        time.sleep(self.settle)

    def client(self, window=None):
        """Where the window's inside lies on the screen (an Area)."""
        return self.desktop.geometry(window or self.window)

    def property(self, name):
        """An X property of the window as xprop prints it."""
        return self.desktop.tool("xprop", "-id", str(self.window), name)

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame."""
        text = self.property("_NET_FRAME_EXTENTS")
        numbers = re.findall(r"\d+", text.split("=")[-1]) if "=" in text else []
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else (0, 0, 0, 0)

    # The layout report -------------------------------------------------------------------

    def read_layout(self, title, count):
        """name -> (x, y, width, height, natural width, natural height) in logical pixels, of
        the window titled so, once `count` controls (not counting inner boxes) are reported."""
        def lines():
            with open(self.report_path) as report:
                found = [line.rstrip("\n").split("|") for line in report]
            found = [f for f in found if len(f) == 4 and f[0] == title]
            controls = [f for f in found if not f[1].endswith(":inner")]
            return found if len(controls) >= count else None
        layout = {}
        for _, name, box, natural in wait(lines, WAIT) or []:
            layout[name] = tuple(int(v) for v in box.split()) + tuple(
                int(v) for v in natural.split())
        return layout

    def box(self, name):
        """A control's box on the screen, in device pixels."""
        x, y, w, h = self.layout[name][:4]
        origin = self.client()
        s = self.scale
        return origin.x + x * s, origin.y + y * s, w * s, h * s

    def point_of(self, name, across=0.5, from_right=None):
        """A point on the screen inside a control, half way down: `across` of its width, or
        `from_right` pixels left of its right edge."""
        x, y, w, h = self.layout[name][:4]
        origin = self.client()
        along = w * across if from_right is None else w - from_right
        return (origin.x + round((x + along) * self.scale),
                origin.y + round((y + h / 2) * self.scale))

    # Input -------------------------------------------------------------------------------

    # Milliseconds between keys, and seconds for the toolkit to draw after them.
    key_delay, settle = 80, 0.2

    def key(self, *keys):
        self.desktop.key(*keys, delay=self.key_delay)
        time.sleep(self.settle)

    def click_at(self, x, y):
        self.desktop.click_at(x, y)

    def shot(self):
        time.sleep(0.3)  # the last frame of the toolkit's drawing after a key
        return self.desktop.screenshot()

    # The end -----------------------------------------------------------------------------

    def wait_exit(self, timeout=WAIT):
        """The exit status once it ended within the time, or None."""
        return self.program.status() if self.program.wait(timeout) else None

    def errors(self):
        return self.program.output()

    def finish(self, keys=(), exit_code=0):
        """Keys, then the program ends with exit_code and wrote nothing on standard error."""
        if keys:
            self.key(*keys)
        code = self.wait_exit()
        assert code is not None, (f"the dialog did not close; its window {self.window}, the "
                                  f"focus on {self.desktop.focused()}")
        assert code == exit_code, f"ended with {code}; stderr: {self.errors()}"
        assert self.errors() == "", f"wrote to standard error: {self.errors()}"

    def end(self):
        self.program.stop()


def press_return_in_window_of(desktop, program, what, besides=()):
    """Focuses the program's newest shown window (not among `besides`) and presses Return in
    it: its id."""
    windows = wait(lambda: [w for w in desktop.windows(None, program) if w not in besides], 30,
                   f"{what} never appeared")
    window = windows[-1]
    desktop.activate(window)
    wait(lambda: desktop.focused() == window, 10)
    desktop.key("Return")
    return window


def home_page_of(program):
    """The web address the program carries (the one its dialog shows and opens)."""
    with open(program, "rb") as f:
        found = set(re.findall(rb"(https?://[\x21-\x7e]+)\0", f.read()))
    assert len(found) == 1, f"{program} holds {len(found)} web addresses: {sorted(found)}"
    return found.pop().decode()


class AddressRecorder:
    """The desktop's handler for web addresses, for the tests: it writes down what it got.
    data: the XDG_DATA_HOME that names it; openings(): what it was given so far."""

    def __init__(self, work):
        self.data, self.opened = os.path.join(work, "data"), os.path.join(work, "opened")
        applications = os.path.join(self.data, "applications")
        os.makedirs(applications, exist_ok=True)
        recorder = os.path.join(work, "record-address")
        with open(recorder, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >>'{self.opened}'\n")
        os.chmod(recorder, 0o755)
        with open(os.path.join(applications, "tessary-test-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Address recorder\n"
                    f"Exec={recorder} %u\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(applications, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "x-scheme-handler/http=tessary-test-recorder.desktop\n"
                    "x-scheme-handler/https=tessary-test-recorder.desktop\n")

    def openings(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().splitlines()


def run(command, env=None, timeout=WAIT):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
