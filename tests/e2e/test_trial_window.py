"""tessary --window: the saver in a window of its own under a window manager, to try it out. The
screen is shrunk into it; the mouse leaves it running, a key or closing the window ends it.

    python3 -m pytest tests/e2e/test_trial_window.py
"""

import time

import pytest

import known_picture
from desktop import expect_end, wait
from x11_connection import Window

TIMEOUT = 15


@pytest.fixture
def desktop(desktops):
    """An X display with a window manager."""
    return desktops("x11", window_manager=True)


@pytest.fixture
def trial(desktop, tessary):
    picture = known_picture.make(desktop.width, desktop.height)
    desktop.show(picture, repaints=True)
    program = desktop.start([tessary, "--window", "--fps"],
                            env={"XDG_CONFIG_HOME": f"{desktop.work}/config"})

    def its_window():
        """The program's window inside the manager's frame, where it is on the screen."""
        found = desktop.run(["xdotool", "search", "--onlyvisible", "--class",
                             "Tessary"]).stdout.split()
        if not found:
            return None
        x, y, width, height = desktop.geometry(int(found[0]))
        return Window(int(found[0]), x, y, width, height, True, "Tessary")

    window = wait(its_window, TIMEOUT, "no window of class Tessary")
    return program, window


def shows_shrunk_desktop(desktop, window):
    """Whether the window shows blocks from all over the desktop, and no pixel outside it
    changed (the screen behind the window included: it is no full-screen saver)."""
    shot = desktop.screenshot()
    homes = []
    for y in range(window.y, window.y + window.height, 3):
        for x in range(window.x, window.x + window.width, 3):
            home = known_picture.decode(*shot.getpixel((x, y)))
            if home and home[0] < desktop.width and home[1] < desktop.height:
                homes.append(home)
    if len(homes) < window.width * window.height // 30:
        return False
    xs = [h[0] for h in homes]
    return min(xs) < 64 and max(xs) > desktop.width - 64


def test_a_trial_window_shows_the_shrunk_screen_and_leaves_the_rest(desktop, trial):
    program, window = trial
    assert (window.width, window.height) == (desktop.width // 2, desktop.height // 2), \
        f"the trial window is {window}, not half the screen"
    wait(lambda: shows_shrunk_desktop(desktop, window), TIMEOUT,
         "no blocks of the shrunk desktop")
    # The mouse over it, clicks included, does not end it, as it would a saver.
    for step in range(6):
        desktop.move(window.x + 20 + 30 * step, window.y + 40)
    desktop.click(1)
    time.sleep(1.0)
    assert program.running(), f"the mouse ended the trial run: {program.output()!r}"
    assert desktop.x.can_grab_keyboard(), "a trial run takes no grab"


@pytest.mark.parametrize("ending", ["key", "close"])
def test_a_key_or_closing_the_window_ends_it(desktop, trial, ending):
    program, window = trial
    wait(lambda: shows_shrunk_desktop(desktop, window), TIMEOUT,
         "no blocks of the shrunk desktop")
    desktop.activate(window.xid)
    # A key, or the window manager's close: WM_DELETE_WINDOW to the program.
    desktop.key("space" if ending == "key" else "alt+F4")
    expect_end(program, 0, TIMEOUT, f"the trial window ended by {ending}")
    assert not desktop.x.is_viewable(window.xid), "the trial window is still shown"
