"""The native saver on one X display of several monitors, where only X has the behaviour: the
focus taken in the strip on no monitor, monitors that go or change size, a hung saver, Ctrl+C
to the process group, the input following the primary monitor, a server without RandR, and the
frames of each monitor against the headless device's. (What every multi-output desktop does is
in test_outputs.py; the display is the one described in lib/two_outputs.py.)
"""

import os
import signal
import time

import pytest

import frame_hash_check
import grid
import known_picture
import picture as pictures
from desktop import expect_end, wait
from two_outputs import KINDS, TwoOutputs
from x_desktop import x_geometry

A, B = KINDS["x11"]["outputs"]["A"], KINDS["x11"]["outputs"]["B"]
EXIT_TIMEOUT = 10


@pytest.fixture
def monitors(desktops):
    made = TwoOutputs("x11", desktops("x11", **KINDS["x11"]["options"]))
    assert made.desktop.monitors() == ["*A", "B"], f"monitors {made.desktop.monitors()}"
    made.desktop.move(500, 400)
    made.show()
    return made


def start_covered(monitors, tessary, argv=None, areas=(A, B)):
    run = monitors.desktop.start(argv or [tessary, "/s"])
    monitors.wait_for_covers(run, areas)
    monitors.wait_for_frames(run)
    return run


def shows_frame(monitors, area):
    return pictures.outlined(monitors.desktop.screenshot(area),
                             pictures.crop(monitors.picture, area), 500)


def test_focus_taken_by_another_client_ends_both(monitors, tessary):
    run = start_covered(monitors, tessary)
    x = monitors.desktop.x
    other = x.create_window(1100, 650, 40, 40)  # in the strip
    try:
        wait(lambda: x.is_viewable(other), 5, step=0.02)
        x.focus(other)
        expect_end(run, 0, EXIT_TIMEOUT, "the loss of focus")
        assert monitors.covers() == [], f"windows left: {monitors.covers()}"
        count = pictures.differences(x.screenshot(), monitors.picture,
                                     ignore=(1100, 650, 1140, 690))[0]
        assert count == 0, f"{count} px differ after the loss of focus"
    finally:
        x.destroy_window(other)


@pytest.mark.parametrize("area", [A, B, (0, 0, 641, 479)], ids=["A", "B", "without-MIT-SHM"])
def test_frames_match_the_headless_frames_of_the_size(desktops, linux_build, area):
    """Each monitor's frames, composed in the server and in the client, are the headless
    device's of its size, and nothing outside the monitor is drawn on; so are a whole
    screen's on a server without MIT-SHM, of an odd size."""
    x, y, w, h = area
    if area in (A, B):
        desktop = TwoOutputs("x11", desktops("x11", **KINDS["x11"]["options"]))
        desktop.show()
        origin = (x, y)
    else:
        desktop = None
        plain = desktops("x11", size=f"{w}x{h}", options=("-extension", "MIT-SHM"))
        origin = None
    display = desktop.desktop.display if desktop else plain.display
    report = frame_hash_check.compare_x11_with_headless(linux_build, display, w, h,
                                                        origin=origin)
    print("\n".join(report.lines))
    assert not report.problems, "; ".join(report.problems)
    if desktop:
        count = pictures.differences(desktop.desktop.screenshot(), desktop.picture,
                                     ignore=(x, y, x + w, y + h))[0]
        assert count == 0, f"{count} px changed outside {area}"


def test_monitors_that_go_and_change_size_during_a_run(desktops, tessary):
    """A monitor that goes takes its saver and shows the desktop again; one that gets wider
    has its saver ended and a new one covers it, from the desktop."""
    third = (1024, 600, 400, 168)
    options = dict(KINDS["x11"]["options"])
    options["monitors"] = [*options["monitors"], ("C", third)]
    monitors = TwoOutputs("x11", desktops("x11", **options))
    monitors.desktop.move(500, 400)
    monitors.show()
    run = start_covered(monitors, tessary, areas=(A, B, third))
    assert shows_frame(monitors, third), "C shows no frame"

    monitors.desktop.xrandr("--delmonitor", "B")
    monitors.wait_for_covers(run, [A, third])
    shot = monitors.desktop.screenshot()
    assert pictures.same(pictures.crop(shot, B), pictures.crop(monitors.picture, B)), \
        "B does not show the desktop"
    assert shows_frame(monitors, A) and shows_frame(monitors, third), "A or C stopped"

    # The same monitor, wider: its saver is ended and a new one covers it, from the desktop.
    # (Xvfb refuses to redefine a monitor in place; one xrandr call replaces it.)
    wider = (1024, 600, 600, 168)
    monitors.desktop.xrandr("--delmonitor", "C", "--setmonitor", "C", x_geometry(wider), "none")
    monitors.wait_for_covers(run, [A, wider])
    wait(lambda: shows_frame(monitors, wider), 10, "no frame on the wider C")
    monitors.read_grid("C", settled=False, area=wider)
    assert run.running(), f"the run ended: {run.output()!r}"
    monitors.desktop.key("x")
    monitors.expect_end(run, "a key after the changes")


def test_a_saver_that_does_not_end_when_asked_is_killed(monitors, tessary):
    """A hung saver (stopped here) does not keep the run alive: a few seconds after the end was
    asked for it is killed, and the run is a failure."""
    run = start_covered(monitors, tessary)
    hung = next(pid for text, pid in run.children().items() if " draw " in text)
    os.kill(hung, signal.SIGSTOP)
    run.send(signal.SIGTERM)
    expect_end(run, 1, EXIT_TIMEOUT + 5, "SIGTERM with a hung saver")
    assert "did not end when asked" in run.output(), f"output: {run.output()!r}"
    assert monitors.covers() == [], f"windows left: {monitors.covers()}"
    assert monitors.back("A"), "A does not show its picture"


def test_ctrl_c_to_the_whole_process_group_ends_all_with_0(monitors, tessary):
    """A terminal's Ctrl+C reaches the supervisor and every saver at once."""
    # The session leader is the program itself: setsid execs it in place.
    run = start_covered(monitors, tessary, ["setsid", tessary, "/s"])
    os.killpg(run.pid, signal.SIGINT)
    monitors.expect_end(run, "SIGINT to the process group")


def test_the_input_moves_with_the_primary_monitor(monitors, tessary):
    """Both savers start again, each from its own monitor's desktop; the new primary's takes
    the input."""
    run = start_covered(monitors, tessary)
    before = run.children()
    monitors.desktop.xrandr("--delmonitor", "B", "--setmonitor", "*B", x_geometry(B), "none")
    wanted = ["1024x768+0+0 draw A", "800x600+1024+0 input B"]
    now = wait(lambda: (lambda found: found if sorted(found) == wanted else None)(
        run.children()), EXIT_TIMEOUT, lambda _: f"the children: {run.children()}")
    assert not set(now.values()) & set(before.values()), "a saver was not started again"
    monitors.wait_for_covers(run, [A, B])
    monitors.wait_for_frames(run)
    monitors.read_grid("A", settled=False)
    monitors.read_grid("B", settled=False)
    x = monitors.desktop.x
    focused = x.focused_window()
    assert [w.area() for w in x.viewable_windows() if w.xid == focused] == [B], \
        "the focus is not with the new primary's saver"
    monitors.desktop.key("x")
    monitors.expect_end(run, "a key to the new primary's saver")


def test_without_randr_the_one_screen_is_the_one_monitor(desktops, tessary):
    desktop = desktops("x11", options=("-extension", "RANDR"))
    picture = known_picture.make(1024, 768)
    desktop.show(picture)
    run = desktop.start([tessary, "/s"])
    wait(lambda: desktop.saver_windows() == [(0, 0, 1024, 768)] or not run.running(), 30,
         lambda _: f"no full-screen saver window: {run.output()}")
    time.sleep(1.0)
    grid.expect_grid(desktop.screenshot(), picture, 9, 6, settled=True)
    desktop.key("x")
    expect_end(run, 0, EXIT_TIMEOUT, "a key")
    assert desktop.shows(picture), "the picture is not back"
