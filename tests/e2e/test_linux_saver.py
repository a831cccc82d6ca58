"""The native tessary end to end on a virtual X display of the test's own.

Every case starts the real program on a desktop that shows a known picture, looks at the
display through screenshots, ends the run with real input or a signal and checks that the
picture is back. The settings live in a settings file of a throw-away XDG_CONFIG_HOME.
"""

import os
import signal
import time

import pytest

import grid
import picture as pictures
from desktop import bit, signal_mask, wait
from saver_suite import EXIT_TIMEOUT, Suite

DESKTOP = grid.DESKTOP
QUICK_EXIT = 3
SETTINGS_HEADER = "Windows Registry Editor Version 5.00\n"
SETTINGS_KEY = r"[HKEY_CURRENT_USER\SOFTWARE\Merrowin\Tessary]"


class Settings:
    """The settings file of the throw-away configuration folder."""

    def __init__(self, config_home):
        self.path = os.path.join(config_home, "tessary", "registry.reg")

    def store(self, **values):
        if not values:
            if os.path.exists(self.path):
                os.unlink(self.path)
            return
        lines = [SETTINGS_HEADER, "", SETTINGS_KEY]
        lines += [f'"{name}"=dword:{value & 0xFFFFFFFF:08x}' for name, value in values.items()]
        self.write("\r\n".join(lines) + "\r\n")

    def write(self, text):
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "w", newline="") as f:
            f.write(text)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()


@pytest.fixture
def suite(desktop, tessary, linux_build, tmp_path, test_failed):
    config_home = tmp_path / "config"
    config_home.mkdir()
    settings = Settings(str(config_home))
    # Under a host the picture comes from XScreenSaver's image loader, which reads the user's
    # ~/.xscreensaver: this user allows desktop pictures (Debian's default does not).
    (config_home / ".xscreensaver").write_text("grabDesktopImages: True\nchooseRandomImages: False\n")
    env = {"XDG_CONFIG_HOME": str(config_home), "HOME": str(config_home),
           "TESSARY_COMPOSITION": None}
    suite = Suite(desktop, tessary, str(tmp_path), {"linux": linux_build}, DESKTOP,
                  settings.store, env)
    suite.settings = settings
    try:
        yield suite
    finally:
        suite.finish(test_failed())


def rows_for(suite, columns):
    return int(suite.display.height / suite.display.width * columns)


def test_the_desktop_never_repaints_itself(suite):
    """What a departing window uncovers stays black unless the saver puts the picture back
    itself: the restore checks of the other cases rest on it."""
    suite.check_desktop_does_not_repaint()


def test_key_press(suite):
    """No argument runs the saver: the grid of the settings rule runs; a key ends it."""
    suite.run_until_key([], 9, rows_for(suite, 9))


def test_slash_s(suite):
    """/s runs the saver, composed in the server as forced: the same grid and the same end."""
    suite.env["TESSARY_COMPOSITION"] = "server"
    suite.run_until_key(["/s"], 9, rows_for(suite, 9))


def test_fourth_mouse_movement(suite):
    """The window appearing under the pointer is the first mouse message; the third real
    movement is the fourth and ends the run."""
    run, _ = suite.start_with_frame()
    time.sleep(0.3)
    for n, (x, y) in enumerate([(100, 100), (300, 200)], start=1):
        suite.move_mouse(x, y)
        assert run.running() and suite.saver_windows(), f"real movement {n} of 2 ended the run"
    suite.still_animating(run, "after two movements")
    suite.move_mouse(500, 400)
    suite.expect_end(run, "the fourth mouse message")


def test_button_presses(suite):
    """Presses count as movements; releases and the wheel do not."""
    run, _ = suite.start_with_frame()
    time.sleep(0.3)
    for name, button in (("wheel up", "4"), ("wheel down", "5"), ("left click", "1"),
                         ("right click", "3")):
        suite.desk.click(button)
        time.sleep(0.25)
        assert run.running(), f"the {name} ended the run after three mouse messages"
    suite.desk.click(2)
    suite.expect_end(run, "the fourth mouse message, a middle press")


def test_loss_of_focus(suite):
    """Another client takes the input focus: the saver is no longer active and ends."""
    run, _ = suite.start_with_frame()
    suite.focus_goes_elsewhere(run, "the loss of focus")


def test_alt_f4(suite):
    """Alt+F4 closes the window through the default processing, as on Windows."""
    run, _ = suite.start_with_frame()
    suite.key("alt+F4")
    suite.expect_end(run, "Alt+F4")


def test_sigterm(suite):
    """SIGTERM ends the run as a close request does: the picture is back and the exit is 0."""
    run, _ = suite.start_with_frame()
    run.process.send_signal(signal.SIGTERM)
    suite.expect_end(run, "SIGTERM")
    assert run.process.returncode == 0, f"SIGTERM: exit status {run.process.returncode}, not 0"
    assert not suite.display.viewable_windows(), \
        f"SIGTERM left windows: {suite.display.viewable_windows()}"


def test_kill_9(suite):
    """Killed outright, the program leaves no window and no grab behind."""
    run, _ = suite.start_with_frame()
    assert not suite.display.can_grab_keyboard(), "the running saver does not hold the keyboard"
    run.process.kill()
    run.wait(EXIT_TIMEOUT)
    wait(lambda: not suite.saver_windows(), 5,
         lambda _: f"windows left after kill -9: {suite.saver_windows()}")
    assert suite.display.can_grab_keyboard(), \
        "after kill -9 another client cannot take the keyboard"


def test_stored_twenty_columns(suite):
    """XBlocks = 20 in the settings file: 20 columns, rows by the settings rule."""
    suite.run_with_stored_columns(20, rows_for(suite, 20), XBlocks=20)


def test_unparsable_settings(suite):
    """A settings file that cannot be parsed gives the defaults, is left byte for byte, and
    one line on standard error names the file and the line that cannot be read."""
    text = SETTINGS_HEADER + "\r\n" + SETTINGS_KEY + '\r\n"XBlocks"=dword:zz\r\n'
    suite.settings.write(text)
    before = suite.settings.read()
    suite.show_known_picture()
    run = suite.start("/s")
    suite.wait_for_window(run)
    suite.wait_for_frame(run)
    time.sleep(1.0)
    suite.read_grid(suite.steady_screenshot(), "running", 9, rows_for(suite, 9), settled=True)
    suite.key()
    suite.expect_end(run, "/s with an unparsable file, ended with a key")
    assert suite.settings.read() == before, "the unparsable settings file was changed"
    lines = run.output().splitlines()
    assert len(lines) == 1 and suite.settings.path in lines[0] and "line 4" in lines[0], \
        f"standard error: {run.output()!r}"


def tiles_seen(shot, left, top, width, height):
    """The 256-pixel tiles of the known picture whose colours show in the area. The desktop
    colour looks like a colour of the picture; it is none."""
    tiles = set()
    for y in range(top, top + height, 2):
        for x in range(left, left + width, 2):
            r, g, b = shot.getpixel((x, y))
            if b & 0xC0 == 0x80 and (r, g, b) != DESKTOP:
                tiles.add((b >> 3 & 7, b & 7))
    return tiles


def wait_until_catching(pid, signum, timeout=EXIT_TIMEOUT):
    """Whether the process came to catch the signal within the time."""
    return wait(lambda: signal_mask(pid, "SigCgt") & bit(signum), timeout, step=0.001)


def test_preview_in_a_window_of_the_tests_own(suite):
    """--window-id: the whole desktop shrunk into a 320x240 window, cut into the grid; no
    window, grab or cursor of its own; SIGTERM ends it at once with exit 0."""
    suite.show_known_picture()
    x, y, width, height = 100, 100, 320, 240
    preview = suite.display.create_window(x, y, width, height)
    suite.own_windows.append(preview)
    run = suite.start("--window-id", hex(preview))
    # The window starts black: the frames bring the picture, with the desktop colour between
    # the blocks.
    deadline = time.monotonic() + 10
    while True:
        shot = suite.steady_screenshot()
        tiles = tiles_seen(shot, x, y, width, height)
        desktop = sum(1 for j in range(y, y + height, 2) for i in range(x, x + width, 2)
                      if shot.getpixel((i, j)) == DESKTOP)
        if tiles and desktop > 100:
            break
        assert run.running(), f"the preview ended: {run.output()!r}"
        assert time.monotonic() < deadline, f"no frame in the window; output {run.output()!r}"
        time.sleep(0.05)
    suite.keep("preview", shot)
    # The desktop is four tiles across and three down; its top-left 320x240 would show only
    # the first two of the top row.
    assert {(0, 0), (3, 0), (0, 2), (3, 2)} <= tiles, \
        f"the window shows tiles {sorted(tiles)}, not the whole desktop"
    outside = pictures.differences(shot, suite.picture, ignore=(x, y, x + width, y + height))[0]
    assert not outside, f"the preview drew {outside} px outside its window"
    assert not suite.saver_windows(), f"a window of its own: {suite.saver_windows()}"
    assert suite.display.can_grab_keyboard(), "the preview holds the keyboard"
    run.process.send_signal(signal.SIGTERM)
    assert run.wait(EXIT_TIMEOUT) and run.process.returncode == 0, \
        f"SIGTERM: exit {run.process.returncode}; {run.output()!r}"
    # Ended at any moment of its start-up, from the instant it can catch the signal on: always
    # the normal way.
    for delay in (0.0, 0.05, 0.2):
        early = suite.start("--window-id", hex(preview))
        assert wait_until_catching(early.process.pid, signal.SIGTERM), \
            f"the program never caught SIGTERM: {early.output()!r}"
        time.sleep(delay)
        early.process.send_signal(signal.SIGTERM)
        assert early.wait(EXIT_TIMEOUT) and early.process.returncode == 0, \
            f"SIGTERM after {delay} s: exit {early.process.returncode}"


@pytest.mark.parametrize("args, code", [
    pytest.param(["--help"], 0, id="--help"),
    pytest.param(["--version"], 0, id="--version"),
    pytest.param(["--columns", "41"], 2, id="--columns 41"),
    pytest.param(["--root", "--columns", "2"], 2, id="--root --columns 2"),
])
def test_host_options(suite, args, code):
    """--help and --version exit 0; --columns outside 3..40 is one line and exit 2."""
    result = suite.desk.run([suite.program, *args], env=suite.env, timeout=EXIT_TIMEOUT)
    assert result.returncode == code, f"{args}: exit {result.returncode}, not {code}"
    if code == 2:
        assert not result.stdout and len(result.stderr.splitlines()) == 1, \
            f"{args}: {result.stdout!r} {result.stderr!r}"
    else:
        assert result.stdout.strip(), f"{args}: printed nothing"
    assert not suite.saver_windows(), "an option opened a window"


def test_modes_without_window(suite):
    """/p 1234 and -s end at once: no window ever appears and the screen is untouched."""
    suite.show_known_picture()
    for args in (["/p", "1234"], ["-s"]):
        run = suite.start(*args)
        seen = []
        deadline = time.monotonic() + QUICK_EXIT
        while run.running() and time.monotonic() < deadline:
            seen += suite.saver_windows()
            time.sleep(0.005)
        assert not run.running(), f"{args}: still running after {QUICK_EXIT} s"
        assert not seen and run.process.returncode == 0, \
            f"{args}: windows {seen}, exit status {run.process.returncode}"
    suite.expect_picture_back("the modes without a window")


def test_no_display(suite):
    """Without a display the saver says so in one line on standard error and exits 1."""
    result = suite.desk.run([suite.program], env=dict(suite.env, DISPLAY=None),
                            timeout=EXIT_TIMEOUT)
    lines = result.stderr.splitlines()
    assert result.returncode == 1 and len(lines) == 1 and "display" in lines[0], \
        f"exit {result.returncode}, standard error {result.stderr!r}"
