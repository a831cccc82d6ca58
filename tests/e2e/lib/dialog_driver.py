"""The setup dialog as the end-to-end tests drive it with real keys and clicks (xdotool) on the
display in DISPLAY, under Wine or native alike."""

import re
import subprocess
import time

TITLE = "Screen Tessary"
WAIT = 15  # seconds for a window to come or a program to end


def wait_for(what, timeout=WAIT, step=0.05):
    """The first true result of what(), or the last false one once the time is up."""
    end = time.monotonic() + timeout
    while True:
        result = what()
        if result or time.monotonic() > end:
            return result
        time.sleep(step)


def run(command, env=None, timeout=WAIT):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def x(*command, env=None):
    """The output of an X tool."""
    return run(list(command), env=env).stdout


def home_page_of(program):
    """The web address the program carries (the one its dialog shows and opens)."""
    with open(program, "rb") as f:
        found = set(re.findall(rb"(https?://[\x21-\x7e]+)\0", f.read()))
    assert len(found) == 1, f"{program} holds {len(found)} web addresses: {sorted(found)}"
    return found.pop().decode()


class Geometry:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def geometry(window, env=None):
    """Where a window lies on the screen, its frame not included."""
    info = x("xwininfo", "-id", str(window), env=env)
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return Geometry(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                    value("Width"), value("Height"))


def dialog_windows(pid=None, env=None):
    """The visible windows titled as the program is (of one process, when pid is given)."""
    owner = ["--pid", str(pid)] if pid is not None else []
    found = x("xdotool", "search", "--onlyvisible", *owner, "--name", f"^{TITLE}$", env=env)
    return [int(w) for w in found.split()]


def focused_window(env=None):
    return x("xdotool", "getwindowfocus", env=env).strip()


def key(*keys, delay=80, env=None):
    x("xdotool", "key", "--delay", str(delay), *keys, env=env)


def move(px, py, env=None):
    x("xdotool", "mousemove", str(px), str(py), env=env)


def click(px, py, env=None):
    move(px, py, env=env)
    time.sleep(0.15)
    x("xdotool", "click", "1", env=env)
    time.sleep(0.25)


def end(process):
    if process.poll() is None:
        process.kill()
        process.wait()
