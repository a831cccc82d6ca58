"""tessary.scr end to end under Wine, on a virtual X display and Wine prefix of the module's own.

Every case starts the real program on a desktop that shows a known picture, looks at the
display through screenshots, ends the run with real input and checks that the picture is back.
The cases run one after another in the same display and prefix; each has its timeouts.
"""

import os
import time

import pytest

import frame_hash_check
import saver
from saver_suite import Suite

QUICK_EXIT = 8  # the modes that show nothing: Wine's own start-up is most of it


@pytest.fixture(scope="module")
def desktop(module_desktop):
    """The prefix's desktop colour, read once the prefix holds no settings."""
    saver.store_settings()
    return saver.desktop_colour()


@pytest.fixture
def suite(module_desktop, desktop, windows_build, linux_build, tmp_path, test_failed):
    suite = Suite(module_desktop, os.path.join(windows_build, "tessary.scr"), str(tmp_path),
                  {"windows": windows_build, "linux": linux_build}, desktop,
                  saver.store_settings)
    try:
        yield suite
    finally:
        suite.finish(test_failed())


def test_frame_hash(module_desktop, windows_build, linux_build):
    """Wine's GDI, the headless device and the x11 display (server, client) compose alike."""
    report = frame_hash_check.compare(windows_build, linux_build)
    print("\n".join(report.lines))
    assert not report.problems, "; ".join(report.problems)


def test_the_desktop_never_repaints_itself(suite):
    """What a departing window uncovers stays black unless the saver puts the picture back
    itself: the restore checks of the other cases rest on it."""
    suite.check_desktop_does_not_repaint()


def test_key_press(suite):
    """/s over the known picture: the grid runs; a key ends it and the picture is back."""
    suite.run_until_key(["/s"], 9, 6)


def test_fourth_mouse_movement(suite):
    """The fourth mouse message ends the run; two real movements leave it running.

    Three mouse messages are absorbed. Wine reports the pointer entering the new window as the
    first of them (as Windows reports a window appearing under the pointer), so the third real
    movement is the fourth message."""
    run, _ = suite.start_with_frame("/s")
    time.sleep(0.3)
    for n, (x, y) in enumerate([(100, 100), (300, 200)], start=1):
        assert suite.move_mouse(x, y) and run.running() and suite.saver_windows(), (
            f"real movement {n} of 2 ended the run (three mouse messages are absorbed, the "
            f"entering pointer being the first)")
    suite.still_animating(run, "after two movements")
    suite.read_grid(suite.steady_screenshot(), "after-two-movements", 9, 6, settled=True)
    suite.move_mouse(500, 400)
    suite.expect_end(run, "the fourth mouse message")


def test_button_presses(suite):
    """A button press counts as a movement does; releases and the wheel do not count."""
    run, _ = suite.start_with_frame("/s")
    time.sleep(0.3)
    # The entering pointer was the first message; the wheel adds none, each click one press.
    steps = [("wheel up", ["click", "4"]), ("wheel down", ["click", "5"]),
             ("left click", ["click", "1"]), ("right click", ["click", "3"])]
    for name, args in steps:
        suite.desk.xdotool(*args)
        time.sleep(0.25)
        assert run.running() and suite.saver_windows(), (
            f"the {name} ended the run: only three mouse messages so far (the entering "
            f"pointer, a left and a right press)")
    suite.still_animating(run, "after two clicks")
    suite.desk.click(2)
    suite.expect_end(run, "the fourth mouse message, a middle press")


def test_loss_of_activation(suite):
    """Another client's window takes the input focus: the saver loses activation and ends."""
    run, window = suite.start_with_frame("/s")
    # Without a window manager nobody gives the saver the focus: do what one would.
    suite.display.focus(window.xid)
    time.sleep(0.3)
    assert run.running(), f"taking the focus ended the run; output: {run.output()!r}"
    suite.focus_goes_elsewhere(run, "the loss of activation")


def test_modes_without_window(suite):
    """/p 1234, /a and -s end at once: no window ever appears and the screen is untouched."""
    suite.show_known_picture()
    before = {w.xid for w in suite.display.viewable_windows()}
    for args in (["/p", "1234"], ["/a"], ["-s"]):
        run = suite.start(*args)
        seen = []
        deadline = time.monotonic() + QUICK_EXIT
        while run.running() and time.monotonic() < deadline:
            seen += [w for w in suite.display.toplevel_windows()
                     if (w.wm_class and "tessary" in w.wm_class.lower())
                     or (w.viewable and w.width > 1 and w.xid not in before)]
            time.sleep(0.01)
        assert not run.running(), (f"{args}: still running after {QUICK_EXIT} s; windows: "
                                   f"{suite.display.viewable_windows()}")
        assert not seen, f"{args}: windows appeared: {sorted(set(map(repr, seen)))}"
    suite.expect_picture_back("the modes without a window")


def test_upper_case_s(suite):
    """/S is saver mode too."""
    suite.run_until_key(["/S"], 9, 6)


def test_s_with_number(suite):
    """/s followed by a blank and a number is saver mode."""
    suite.run_until_key(["/s", "5"], 9, 6)


def test_stored_twenty_columns(suite):
    """XBlocks = 20 stored with Wine's reg: 20 columns and 15 rows on 1024 x 768."""
    rows = int(suite.display.height / suite.display.width * 20)
    suite.run_with_stored_columns(20, rows, XBlocks=20)


def test_stored_zero_columns(suite):
    """XBlocks = 0 cannot size a grid: the default of 9 columns applies."""
    suite.run_with_stored_columns(9, int(suite.display.height / suite.display.width * 9),
                                  XBlocks=0)


def test_stored_huge_columns(suite):
    """XBlocks = 0x7fffffff, more than a frame can draw in time: 81 x 60 blocks on 1024 x 768,
    the most columns whose grid stays within 5000 blocks."""
    assert (suite.display.width, suite.display.height) == (1024, 768), (
        f"the expected grid is that of 1024 x 768, not {suite.display.width} x "
        f"{suite.display.height}")
    suite.run_with_stored_columns(81, 60, block=(round(1024 / 81), round(768 / 60)),
                                  XBlocks=0x7FFFFFFF)


def test_stored_text_columns(suite):
    """XBlocks stored as `reg add` stores it without a type, the text "20": 20 columns."""
    rows = int(suite.display.height / suite.display.width * 20)
    suite.run_with_stored_columns(20, rows, XBlocks="20")
