"""Monitors and outputs as they really are: mirrored and split RandR monitors, a monitor added
over one already covered and `--root` by hand on Xvfb; fractional scales, a mode change and an
output plugged in on sway.

Overlapping monitors share one saver (the larger one's, or one over their bounding rectangle),
so a run on them shows one cover and one grid of the whole picture, with no block that shows
another saver's cover. The fault this guards against was a race, so each layout runs ten times
on one display.
"""

import os
import signal
import time

import pytest

import grid
import known_picture
import picture as pictures
from desktop import expect_end, wait
from exact_desktop import SWAY_GREY, ExactSway, count_colour

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the displays report
COLUMNS = 9
RUNS = 10
TIMEOUT = 20


def check_grid(shot, picture, columns=COLUMNS):
    """The shot is a frame of the grid cut from `picture`, every block showing its piece of the
    picture where the composition puts it: a block cut from another saver's cover shows outlines
    and the desktop colour instead. (reading, problems)."""
    reading = grid.GridReading(shot, picture, DESKTOP)
    reading.redraw()
    rows = int(shot.height / shot.width * columns)
    return reading, reading.problems(columns, rows, settled=False)


def x_desk(desktops, size, monitors=()):
    """An Xvfb of `size` with these RandR monitors (name, area, primary, outputs) and the known
    picture on its root."""
    desk = desktops("x11", size=f"{size[0]}x{size[1]}")
    for name, area, primary, outputs in monitors:
        desk.set_monitor(name, area, primary, outputs)
    desk.picture = known_picture.make(*size)
    desk.show(desk.picture)
    assert pictures.same(desk.screenshot(), desk.picture)
    return desk


def wait_for_windows(desk, run, areas):
    wait(lambda: desk.saver_windows() == sorted(areas) or not run.running(), TIMEOUT)
    assert run.running(), f"the saver ended: {run.output()!r}"
    assert desk.saver_windows() == sorted(areas), f"saver windows {desk.saver_windows()}"


def wait_for_grid(desk, run, area):
    """The first frame in `area` that reads as the grid of the picture there."""
    part = pictures.crop(desk.picture, area)
    seen = {}

    def read():
        shot = desk.screenshot(area)
        if not pictures.outlined(shot, part, 500):
            return False
        seen["reading"], seen["problems"] = check_grid(shot, part)
        return not seen["problems"] or not run.running()

    wait(read, TIMEOUT)
    assert run.running(), f"the saver ended: {run.output()!r}"
    assert seen and not seen["problems"], (
        f"{area}: {seen.get('problems', 'no frame')}; "
        f"saw {seen['reading'].summary() if seen else 'nothing'}")


def expect_picture_back(desk, run, what):
    expect_end(run, 0, what=what)
    assert desk.saver_windows() == [], f"{what}: windows left"
    count, box, samples = pictures.differences(desk.screenshot(), desk.picture)
    assert count == 0, f"{what}: {count} px differ within {box}, e.g. {samples}"


# (display size, monitors (name, area, primary, outputs), the one area a saver covers). Small
# displays: every run's grid is read in Python.
LAYOUTS = {
    "mirrored": ((800, 600), [("L", (0, 0, 800, 600), True, "screen"),
                              ("P", (0, 0, 640, 480), False, "none")], (0, 0, 800, 600)),
    "split": ((912, 384), [("A", (0, 0, 512, 384), True, "none"),
                           ("B", (512, 0, 400, 300), False, "none")], (0, 0, 912, 384)),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_overlapping_monitors_get_one_saver_every_run(desktops, tessary, layout):
    """Mirrored: a laptop and a projector at another resolution. Split: two monitors cut out of
    the output beside the output's own whole monitor. Ten runs: each shows one cover over the
    largest area, a grid of the picture (no block of another cover) and, after the key, the
    picture again with 0 px off."""
    size, monitors, covered = LAYOUTS[layout]
    desk = x_desk(desktops, size, monitors)
    # The output's own monitor stays beside the split ones.
    expected = {"mirrored": ["*L", "P"], "split": ["*A", "B", "screen"]}[layout]
    assert sorted(desk.monitors()) == expected
    for number in range(1, RUNS + 1):
        run = desk.start([tessary, "/s"])
        wait_for_windows(desk, run, [covered])
        wait_for_grid(desk, run, covered)
        assert desk.saver_windows() == [covered], f"run {number}"
        desk.key("x")
        expect_picture_back(desk, run, f"run {number}")


def test_a_monitor_added_over_one_covered_takes_it_over(desktops, tessary):
    """A covered, then C over A and beyond: A's saver puts A back and ends, C's covers all of C
    with the grid of the picture (not of A's cover); a key ends the run, 0 px off."""
    a, c = (0, 0, 512, 384), (0, 0, 912, 384)
    desk = x_desk(desktops, (912, 384), [("A", a, True, "screen")])
    assert desk.monitors() == ["*A"]
    run = desk.start([tessary, "/s"])
    wait_for_windows(desk, run, [a])
    wait_for_grid(desk, run, a)
    desk.set_monitor("C", c)
    wait_for_windows(desk, run, [c])
    wait_for_grid(desk, run, c)
    assert run.running()
    desk.key("x")
    expect_picture_back(desk, run, "a key after C came")


def test_root_by_hand_is_given_back_after_sigterm(desktops, tessary):
    """tessary --root on a bare root (no XScreenSaver, whose image loader gives the picture cut
    into blocks): SIGTERM ends it with 0 and the root shows what it showed before."""
    desk = x_desk(desktops, (1024, 768))
    run = desk.start([tessary, "--root"])
    wait(lambda: pictures.outlined(desk.screenshot(), desk.picture) or not run.running(),
         TIMEOUT, "no frame on the root")
    assert run.running(), f"the saver ended: {run.output()!r}"
    run.send(signal.SIGTERM)
    expect_end(run, 0, what="SIGTERM")
    count, box, _ = pictures.differences(desk.screenshot(), desk.picture)
    assert count == 0, f"{count} px differ from the root before, within {box}"


# Wayland


@pytest.fixture
def sways(unprivileged_account, linux_build):
    started = []

    def start(outputs, backgrounds, **options):
        sway = ExactSway(account=unprivileged_account, build=linux_build, outputs=outputs,
                         backgrounds=backgrounds, **options)
        started.append(sway)
        return sway

    yield start
    for sway in reversed(started):
        sway.close()


def start_saver(sway, tessary):
    return sway.start([tessary, "/s", "--columns", str(COLUMNS)])


def frame_on(sway, output, run, size, accept=lambda shot: True):
    """A screenshot of the output, at `size`, that shows a frame and that `accept` takes; the
    last frame seen when none is taken in time."""
    seen = {}

    def look():
        shot = sway.screenshot(output)
        if shot and shot.size == size and shot.tobytes().count(b"\0\0\0\0\0\0") > 1000:
            seen["last"] = shot
            return accept(shot)
        return not run.running()

    wait(look, 3 * TIMEOUT)
    assert run.running(), f"the saver ended: {run.output()!r}"
    return seen.get("last")


def saver_children(run):
    return set(run.children().values())


def wait_for_new_saver(run, before, count=1):
    wait(lambda: len(saver_children(run)) == count and saver_children(run) - before, TIMEOUT,
         lambda _: f"savers {saver_children(run)}, before {before}")


def escape_and_expect_back(sway, run, shown):
    wait(sway.keyboard_taken, TIMEOUT, "the saver never took the keyboard")
    sway.key("Escape")
    expect_end(run, 0, what="Escape")
    for output, picture in shown.items():
        sway.wait_for_picture(picture, output, f"{output} after Escape")


def test_fractional_scales_frame_each_output_at_its_pixels(sways, tessary):
    """Outputs at scale 1.25 and 1.5 (sway 1.7 offers the viewporter without the fractional-scale
    manager): each shows the grid cut from its own picture at its size in pixels, 0 px off the
    composition; Escape gives both pictures back exactly."""
    sizes = {"HEADLESS-1": ("resolution 1000x750 position 0 0 scale 1.25", (1000, 750)),
             "HEADLESS-2": ("resolution 1200x900 position 800 0 scale 1.5", (1200, 900))}
    shown = {name: known_picture.make(*size) for name, (_, size) in sizes.items()}
    sway = sways({name: line for name, (line, _) in sizes.items()}, shown)
    for name, picture in shown.items():
        sway.wait_for_picture(picture, name, f"the picture of {name}")
    run = start_saver(sway, tessary)
    for name, picture in shown.items():
        size = sizes[name][1]
        shot = frame_on(sway, name, run, size, lambda s: not check_grid(s, picture)[1])
        assert shot is not None, f"{name}: no frame of {size}"
        reading, problems = check_grid(shot, picture)
        assert not problems and reading.mismatches == 0, f"{name}: {problems}; {reading.summary()}"
    escape_and_expect_back(sway, run, shown)


def test_a_mode_change_and_a_plugged_output_are_photographed_with_their_desktop(sways, tessary):
    """The desktop takes 0.4 s to draw itself on an output given a new mode or plugged in, and
    sway shows its empty grey meanwhile: the savers started for them wait for the desktop, so
    no grey is in their grids."""
    colour = (0xFF, 0x80, 0x00)
    outputs = {"HEADLESS-1": "resolution 1024x768 position 0 0",
               "HEADLESS-2": "resolution 800x600 position 1280 0"}
    sway = sways(outputs, {name: "#ff8000" for name in outputs}, headless=1, delay_ms=400)
    sway.wait_for_picture(pictures.new(1024, 768, bytes(colour) * (1024 * 768)), "HEADLESS-1",
                          "the colour of HEADLESS-1")
    run = start_saver(sway, tessary)
    shot = frame_on(sway, "HEADLESS-1", run, (1024, 768))
    assert shot and count_colour(shot, SWAY_GREY) == 0

    before = saver_children(run)
    sway.swaymsg("output", "HEADLESS-1", "resolution", "1280x720")
    # The saver of the old mode is gone (and with it its cover, stretched over the new mode in
    # the meantime) once the new one runs.
    wait_for_new_saver(run, before)
    shot = frame_on(sway, "HEADLESS-1", run, (1280, 720), lambda s: count_colour(s, colour) > 0)
    assert shot is not None, "no frame after the mode change"
    grey = count_colour(shot, SWAY_GREY)
    assert grey == 0, f"{grey} px of sway's grey in the grid after the mode change"

    # Its place and picture are in the configuration already, as a user's would be.
    before = saver_children(run)
    sway.swaymsg("create_output")
    wait_for_new_saver(run, before, count=2)
    shot = frame_on(sway, "HEADLESS-2", run, (800, 600), lambda s: count_colour(s, colour) > 0)
    assert shot is not None, "no frame on the plugged output"
    grey = count_colour(shot, SWAY_GREY)
    assert grey == 0, f"{grey} px of sway's grey in the plugged output's grid"
    assert run.running()
    escape_and_expect_back(sway, run, {})
