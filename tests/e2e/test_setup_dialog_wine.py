"""The setup dialog of tessary.scr under Wine, driven with real keys and clicks on a virtual
display and Wine prefix of the module's own, the stored value read back from Wine's registry.

Wine draws the caption itself, as there is no window manager. The shell's web handler runs a
recorder instead of a browser.
"""

import os
import time

import pytest

import dialog
from desktop import wait

KEY = r"HKCU\Software\Merrowin\Tessary"
CLIENT = (399, 161)  # the client area at 96 dots per inch; the frame and caption come on top
ENDS = 10  # seconds for the dialog to close and the program to end


@pytest.fixture(scope="module")
def recorder(module_desktop, tmp_path_factory):
    """The file where the web handler writes each address it was given."""
    work = tmp_path_factory.mktemp("wine-dialog")
    opened, script = work / "opened", work / "record-address"
    script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >>'{opened}'\n")
    script.chmod(0o755)
    for key, name, data in ((r"HKCU\Software\Wine\X11 Driver", "Decorated", "N"),
                            (r"HKCU\Software\Wine\WineBrowser", "Browsers", str(script))):
        done = module_desktop.run(["wine", "reg", "add", key, "/v", name, "/d", data, "/f"],
                                  timeout=60)
        assert done.returncode == 0, f"reg add {key} {name}: {done.stdout}{done.stderr}"
    return opened


def read_and_clear_settings(desktop):
    """(whether the settings key exists, its XBlocks or None), and the key deleted for the next
    case, in one start of Wine (each start costs seconds)."""
    listing = desktop.run(["wine", "cmd", "/c", f"reg query {KEY} & reg delete {KEY} /f"],
                          timeout=60).stdout.replace("\r", "")
    found = "software\\merrowin\\tessary" in listing.lower()
    stored = [line.split()[2] for line in listing.splitlines()
              if len(line.split()) >= 3 and line.split()[0] == "XBlocks"]
    return found, int(stored[0], 0) if stored else None


def dialog_open(desktop):
    return bool(desktop.windows(dialog.TITLE))


class Dialog(dialog.Dialog):
    """One start of `tessary.scr /c` and its window's place on the display. Wine's windows
    belong to Wine's processes, not to the one started."""

    key_delay = 150

    def __init__(self, desktop, program):
        super().__init__(desktop, [program, "/c"], by_pid=False, timeout=30)
        self.frame = self.client()
        assert self.frame.width > CLIENT[0] and self.frame.height > CLIENT[1] + 10, \
            f"the dialog is {self.frame}, without its frame and caption"

    def wait_for_focus(self, window):
        self.desktop.xdotool("windowfocus", "--sync", str(window))
        time.sleep(0.3)

    def client_point(self, x, y):
        """A point of the client area given in pixels at 96 dots per inch; the window's frame
        is as wide on every side and the caption lies above the client area."""
        border = (self.frame.width - CLIENT[0]) // 2
        top = self.frame.height - CLIENT[1] - border
        return self.frame.x + border + x, self.frame.y + top + y

    def click_client(self, x, y):
        px, py = self.client_point(x, y)
        self.desktop.xdotool("mousemove", str(px), str(py), "sleep", "0.2", "click", "1")

    def finish(self, expected):
        """After the dialog was closed: its window goes, the settings are checked (and cleared)
        while the program ends, and then the program must have ended. expected: the stored
        XBlocks, or None for no settings key at all."""
        wait(lambda: not dialog_open(self.desktop), ENDS, "the dialog is still open")
        found, stored = read_and_clear_settings(self.desktop)
        if expected is None:
            assert not found, "the settings key was created"
        else:
            assert stored == expected, f"XBlocks is {stored}, not {expected}"
        assert self.program.wait(ENDS), "the program did not end"


@pytest.fixture
def start(module_desktop, recorder, windows_build, test_failed):
    """Starts the dialog; whatever a case leaves behind is ended and cleared after it."""
    started = []

    def start():
        started.append(Dialog(module_desktop, os.path.join(windows_build, "tessary.scr")))
        return started[-1]

    yield start
    for one in started:
        one.end()
    if test_failed():
        wait(lambda: not dialog_open(module_desktop), ENDS)
        read_and_clear_settings(module_desktop)


def test_enter_on_first_start_stores_9(start, tmp_path):
    """The dialog as it appears, centred with its address in blue; Enter stores 9."""
    dialog = start()
    shot = dialog.desktop.screenshot()
    shot.save(str(tmp_path / "setup-dialog.png"))
    frame = dialog.frame
    # Centred on the 1024 x 768 screen, to the pixel that halving allows.
    dx, dy = 2 * frame.x + frame.width - 1024, 2 * frame.y + frame.height - 768
    assert abs(dx) <= 1 and abs(dy) <= 1, f"the dialog at {frame} is not centred"
    # The address is drawn in pure blue within its label's band, 132..145 down the client area.
    ax, ay = dialog.client_point(98, 132)
    blue = sum(1 for y in range(ay, ay + 14) for x in range(ax, ax + 207)
               if shot.getpixel((x, y)) == (0, 0, 255))
    assert blue > 50, f"the address is not drawn in pure blue ({blue} pixels)"
    dialog.key("Return")
    dialog.finish(9)


@pytest.mark.parametrize("keys, expected", [
    pytest.param(["Escape"], None, id="Esc"),
    pytest.param(["Tab", "Tab", "Right", "Return"], 10, id="Tab Tab Right Enter"),
    pytest.param(["Tab", "Tab", "Next", "Return"], 17, id="Tab Tab Page Down Enter"),
    pytest.param(["Tab", "Tab", "End", "Return"], 40, id="Tab Tab End Enter"),
    pytest.param(["alt+b", "Return"], None, id="Alt+B Enter"),
    pytest.param(["Tab", "Return"], None, id="Tab Enter"),
    pytest.param(["alt+F4"], None, id="Alt+F4"),
])
def test_keys(start, keys, expected):
    dialog = start()
    dialog.key(*keys)
    dialog.finish(expected)


def test_trough_click(start):
    """The scroll bar spans 165..241 across, 39..58 down; its right arrow is about 17 wide, so
    this point lies in the trough to the right of the thumb at 9."""
    dialog = start()
    dialog.click_client(220, 48)
    time.sleep(0.3)
    dialog.key("Return")
    dialog.finish(17)


def test_thumb_drag(start):
    """Dragging the thumb (at 9, near the left end of the trough) past the right end gives 40."""
    dialog = start()
    points = [dialog.client_point(*p) for p in ((195, 48), (220, 48), (270, 49))]
    (x1, y1), (x2, y2), (x3, y3) = [(str(x), str(y)) for x, y in points]
    dialog.desktop.xdotool("mousemove", x1, y1, "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                           "mousemove", x2, y2, "sleep", "0.3", "mousemove", x3, y3, "sleep",
                           "0.3", "mouseup", "1", "sleep", "0.5")
    dialog.key("Return")
    dialog.finish(40)


def test_close_box(start):
    """The close box sits at the right end of the caption."""
    dialog = start()
    frame = dialog.frame
    x = frame.x + frame.width - 12
    y = frame.y + (frame.height - CLIENT[1] - (frame.width - CLIENT[0]) // 2) // 2 + 2
    dialog.desktop.xdotool("mousemove", str(x), str(y), "sleep", "0.2", "click", "1")
    dialog.finish(None)


def test_address(start, recorder, windows_build):
    """The hand over the address; two single clicks open it twice, a double click once more,
    and the dialog stays."""
    home_page = dialog.home_page_of(os.path.join(windows_build, "tessary.scr"))
    shown = start()
    desktop = shown.desktop
    desktop.move(*shown.client_point(100, 110))
    time.sleep(0.4)
    plain = desktop.x.cursor_shape()
    # The address label is centred at 201, 138 of the client area.
    desktop.move(*shown.client_point(201, 138))
    time.sleep(0.4)
    over_address = desktop.x.cursor_shape()
    assert over_address != plain, f"the pointer over the address is the plain one ({plain})"
    # The program's own hand points with its fingertip at 5, 1.
    assert " hot 5,1 " in over_address, f"the pointer over the address is {over_address!r}"
    if recorder.exists():
        recorder.unlink()

    def opened():
        return recorder.read_text().splitlines() if recorder.exists() else []

    def wait_for_opened(count):
        """Until the handler has been started `count` times in all, then a little longer, so
        that a second start it should not make would show, and the next click is a new one
        rather than the second half of a double click."""
        wait(lambda: len(opened()) >= count, 10, step=0.1)
        time.sleep(1.5)

    for click in (1, 2):
        shown.click_client(201, 138)
        wait_for_opened(click)
        assert dialog_open(desktop), f"the dialog closed after address click {click}"
    desktop.xdotool("click", "--repeat", "2", "--delay", "100", "1")
    wait_for_opened(3)
    assert dialog_open(desktop), "the dialog closed after a double click on the address"
    assert opened() == [home_page] * 3, \
        f"two clicks and a double click: the web handler received {opened()}"
    shown.wait_for_focus(shown.window)
    shown.key("Escape")
    shown.finish(None)
