"""The setup dialog as the end-to-end tests drive it with real keys and clicks (xdotool) on the
display in DISPLAY, under Wine or native alike."""

import os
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


def until(what, timeout, failure):
    """The first true result of what(); the test fails, saying `failure`, once the time is up."""
    result = wait_for(what, timeout, step=0.1)
    assert result, f"{failure} within {timeout} s"
    return result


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


def start_window_manager(config_dir, env=None):
    """Openbox on the display in env (or DISPLAY), its settings in a folder of its own, once it
    manages: its process."""
    os.makedirs(config_dir, exist_ok=True)
    manager = subprocess.Popen(["openbox", "--sm-disable"],
                               env=dict(env or os.environ, XDG_CONFIG_HOME=config_dir),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    if not wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                    x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=env)):
        end(manager)
        raise AssertionError("the window manager did not start")
    return manager


def address_recorder(work):
    """The desktop's handler for web addresses, for the tests: it writes down what it got.
    (the XDG_DATA_HOME that names it, the file it writes to)"""
    data, opened = os.path.join(work, "data"), os.path.join(work, "opened")
    applications = os.path.join(data, "applications")
    os.makedirs(applications, exist_ok=True)
    recorder = os.path.join(work, "record-address")
    with open(recorder, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >>'{opened}'\n")
    os.chmod(recorder, 0o755)
    with open(os.path.join(applications, "tessary-test-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Address recorder\n"
                f"Exec={recorder} %u\nNoDisplay=true\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(applications, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n"
                "x-scheme-handler/http=tessary-test-recorder.desktop\n"
                "x-scheme-handler/https=tessary-test-recorder.desktop\n")
    return data, opened
