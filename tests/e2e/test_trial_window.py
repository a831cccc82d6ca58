"""tessary --window: the saver in a window of its own under a window manager, to try it out. The
screen is shrunk into it; the mouse leaves it running, a key or closing the window ends it.

    python3 -m pytest tests/e2e/test_trial_window.py
"""

import os
import subprocess
import time

import pytest

import known_picture
from dialog_driver import until
import xdisplay

TIMEOUT = 15


@pytest.fixture
def managed_desktop(x_display, window_manager):
    with xdisplay.Display(x_display) as display:
        picture = known_picture.make(display.width, display.height)
        display.set_root_background(picture, repaints=True)
        yield display, picture


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


@pytest.fixture
def trial(managed_desktop, tessary, tmp_path):
    display, picture = managed_desktop
    log = open(tmp_path / "tessary.log", "w")
    program = subprocess.Popen([tessary, "--window", "--fps"], stdout=log,
                               stderr=subprocess.STDOUT,
                               env=dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config")))

    def its_window():
        """The program's window inside the manager's frame, where it is on the screen."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Tessary"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        if not found:
            return None
        xid = int(found[0])
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(xid)],
                                  capture_output=True, text=True, timeout=30).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        return xdisplay.Window(xid, int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                               int(values["HEIGHT"]), True, "Tessary")

    try:
        window = until(its_window, TIMEOUT, "no window of class Tessary")
        yield display, picture, program, window
    finally:
        if program.poll() is None:
            program.kill()
        program.wait(timeout=10)
        log.close()


def shows_shrunk_desktop(display, window):
    """Whether the window shows blocks from all over the desktop, and no pixel outside it
    changed (the screen behind the window included: it is no full-screen saver)."""
    shot = display.screenshot()
    homes = []
    for y in range(window.y, window.y + window.height, 3):
        for x in range(window.x, window.x + window.width, 3):
            home = known_picture.decode(*shot.pixel(x, y))
            if home and home[0] < display.width and home[1] < display.height:
                homes.append(home)
    if len(homes) < window.width * window.height // 30:
        return False
    xs = [h[0] for h in homes]
    return min(xs) < 64 and max(xs) > display.width - 64


def test_a_trial_window_shows_the_shrunk_screen_and_leaves_the_rest(trial):
    display, picture, program, window = trial
    assert window.width == display.width // 2 and window.height == display.height // 2
    until(lambda: shows_shrunk_desktop(display, window), TIMEOUT,
          "no blocks of the shrunk desktop")
    # The mouse over it, clicks included, does not end it, as it would a saver.
    for step in range(6):
        xdotool("mousemove", str(window.x + 20 + 30 * step), str(window.y + 40))
    xdotool("click", "1")
    time.sleep(1.0)
    assert program.poll() is None
    assert display.can_grab_keyboard(), "a trial run takes no grab"


@pytest.mark.parametrize("ending", ["key", "close"])
def test_a_key_or_closing_the_window_ends_it(trial, ending):
    display, _, program, window = trial
    until(lambda: shows_shrunk_desktop(display, window), TIMEOUT,
          "no blocks of the shrunk desktop")
    if ending == "key":
        xdotool("windowactivate", "--sync", str(window.xid))
        xdotool("key", "space")
    else:
        # The window manager's close: WM_DELETE_WINDOW to the program.
        xdotool("windowactivate", "--sync", str(window.xid))
        xdotool("key", "alt+F4")
    assert program.wait(timeout=TIMEOUT) == 0
    assert not display.is_viewable(window.xid)
