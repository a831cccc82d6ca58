"""Monitors and outputs as they really are: mirrored and split RandR monitors, a monitor added
over one already covered and `--root` by hand on Xvfb; fractional scales, a mode change and an
output plugged in on sway.

Overlapping monitors share one saver (the larger one's, or one over their bounding rectangle),
so a run on them shows one cover and one grid of the whole picture, with no block that shows
another saver's cover. The fault this guards against was a race, so each layout runs ten times
on one display.
"""

import os
import shutil
import signal
import subprocess
import time

import pytest

import grid
import known_picture
import saver
import xdisplay
from picture import Picture
from exact_desktop import SWAY_GREY, ExactSway, count_colour, saver_children

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the displays report
COLUMNS = 9
RUNS = 10
TIMEOUT = 20


def x_geometry(area):
    x, y, w, h = area
    return f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}"


def crop(picture, area):
    x, y, w, h = area
    rows = [picture.rgb[((y + j) * picture.width + x) * 3:((y + j) * picture.width + x + w) * 3]
            for j in range(h)]
    return Picture(w, h, b"".join(rows))


def check_grid(shot, picture, columns=COLUMNS):
    """The shot is a frame of the grid cut from `picture`, every block showing its piece of the
    picture where the composition puts it: a block cut from another saver's cover shows outlines
    and the desktop colour instead. A shot that caught a frame half put is no verdict."""
    reading = grid.GridReading(shot, picture, DESKTOP)
    reading.redraw()
    rows = int(shot.height / shot.width * columns)
    return reading, reading.problems(columns, rows, settled=False)


class Desk:
    """An Xvfb whose RandR monitors the test sets, with the known picture on its root."""

    def __init__(self, virtual_displays, size, config_home):
        self.name = virtual_displays.start(f"{size[0]}x{size[1]}")
        self.display = xdisplay.Display(self.name)
        self.picture = known_picture.make(*size)
        self.env = dict(os.environ, DISPLAY=self.name, XDG_CONFIG_HOME=config_home)
        for variable in ("TESSARY_COMPOSITION", "TESSARY_MONITOR", "TESSARY_DISPLAY",
                         "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW"):
            self.env.pop(variable, None)
        self.runs = []

    def close(self):
        for run in self.runs:
            run.close()
        self.display.close()

    def xrandr(self, *args):
        subprocess.run(["xrandr", *args], env=self.env, check=True, timeout=10,
                       capture_output=True)

    def set_monitor(self, name, area, primary=False, outputs="none"):
        self.xrandr("--setmonitor", ("*" if primary else "") + name, x_geometry(area), outputs)

    def monitors(self):
        listing = subprocess.run(["xrandr", "--listmonitors"], env=self.env, check=True,
                                 timeout=10, capture_output=True, text=True).stdout
        return sorted(line.split()[1] for line in listing.splitlines()[1:])

    def show_picture(self):
        self.display.set_root_background(self.picture, repaints=False)
        assert self.display.screenshot().differences(self.picture)[0] == 0

    def start(self, program, *args):
        run = saver.Run(program, list(args) or ["/s"], self.env)
        self.runs.append(run)
        return run

    def saver_windows(self):
        return sorted((w.x, w.y, w.width, w.height) for w in self.display.viewable_windows()
                      if w.wm_class and "tessary" in w.wm_class.lower())

    def wait_for_windows(self, run, areas):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.saver_windows() == sorted(areas):
                return
            assert run.running(), f"the saver ended: {run.output()!r}"
            time.sleep(0.02)
        pytest.fail(f"saver windows {self.saver_windows()}, not {sorted(areas)}")

    def wait_for_grid(self, run, area):
        """The first frame in `area` that reads as the grid of the picture there."""
        deadline = time.monotonic() + TIMEOUT
        part = crop(self.picture, area)
        problems, reading = ["no frame"], None
        while time.monotonic() < deadline:
            shot = crop(self.display.screenshot(), area)
            if shot.rgb != part.rgb and shot.rgb.count(b"\0\0\0\0\0\0") > 500:
                reading, problems = check_grid(shot, part)
                if not problems:
                    return reading
            assert run.running(), f"the saver ended: {run.output()!r}"
            time.sleep(0.05)
        pytest.fail(f"{area}: {problems}; saw {reading.summary() if reading else 'nothing'}")

    def key(self):
        subprocess.run(["xdotool", "key", "x"], env=self.env, check=True, timeout=10)

    def expect_end(self, run, what):
        assert run.wait(10), f"{what}: still running; {run.output()!r}"
        assert run.process.returncode == 0, f"{what}: exit {run.process.returncode}"
        assert self.saver_windows() == [], f"{what}: windows left"
        count, box, samples = self.display.screenshot().differences(self.picture)
        assert count == 0, f"{what}: {count} px differ within {box}, e.g. {samples}"


@pytest.fixture
def desks(virtual_displays, tmp_path):
    made = []

    def make(size):
        desk = Desk(virtual_displays, size, str(tmp_path / "config"))
        made.append(desk)
        return desk

    yield make
    for desk in made:
        desk.close()


# (display size, monitors (name, area, primary, outputs), the one area a saver covers). Small
# displays: every run's grid is read in Python.
LAYOUTS = {
    "mirrored": ((800, 600), [("L", (0, 0, 800, 600), True, "screen"),
                              ("P", (0, 0, 640, 480), False, "none")], (0, 0, 800, 600)),
    "split": ((912, 384), [("A", (0, 0, 512, 384), True, "none"),
                           ("B", (512, 0, 400, 300), False, "none")], (0, 0, 912, 384)),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_overlapping_monitors_get_one_saver_every_run(desks, tessary, layout):
    """Mirrored: a laptop and a projector at another resolution. Split: two monitors cut out of
    the output beside the output's own whole monitor. Ten runs: each shows one cover over the
    largest area, a grid of the picture (no block of another cover) and, after the key, the
    picture again with 0 px off."""
    size, monitors, covered = LAYOUTS[layout]
    desk = desks(size)
    for name, area, primary, outputs in monitors:
        desk.set_monitor(name, area, primary, outputs)
    # The output's own monitor stays beside the split ones.
    expected = {"mirrored": ["*L", "P"], "split": ["*A", "+screen", "B"]}[layout]
    assert desk.monitors() == expected
    desk.show_picture()
    for number in range(1, RUNS + 1):
        run = desk.start(tessary)
        desk.wait_for_windows(run, [covered])
        desk.wait_for_grid(run, covered)
        assert desk.saver_windows() == [covered], f"run {number}"
        desk.key()
        desk.expect_end(run, f"run {number}")


def test_a_monitor_added_over_one_covered_takes_it_over(desks, tessary):
    """A covered, then C over A and beyond: A's saver puts A back and ends, C's covers all of C
    with the grid of the picture (not of A's cover); a key ends the run, 0 px off."""
    desk = desks((912, 384))
    a, c = (0, 0, 512, 384), (0, 0, 912, 384)
    desk.set_monitor("A", a, primary=True, outputs="screen")
    assert desk.monitors() == ["*A"]
    desk.show_picture()
    run = desk.start(tessary)
    desk.wait_for_windows(run, [a])
    desk.wait_for_grid(run, a)
    desk.set_monitor("C", c)
    desk.wait_for_windows(run, [c])
    desk.wait_for_grid(run, c)
    assert run.running()
    desk.key()
    desk.expect_end(run, "a key after C came")


def test_root_by_hand_is_given_back_after_sigterm(desks, tessary):
    """tessary --root on a bare root (no XScreenSaver, whose image loader gives the picture cut
    into blocks): SIGTERM ends it with 0 and the root shows what it showed before."""
    desk = desks((1024, 768))
    desk.show_picture()
    run = desk.start(tessary, "--root")
    deadline = time.monotonic() + TIMEOUT
    while desk.display.screenshot().rgb.count(b"\0\0\0\0\0\0") < 1000:
        assert run.running(), f"the saver ended: {run.output()!r}"
        assert time.monotonic() < deadline, "no frame on the root"
        time.sleep(0.05)
    run.process.send_signal(signal.SIGTERM)
    assert run.wait(10) and run.process.returncode == 0, run.output()
    count, box, _ = desk.display.screenshot().differences(desk.picture)
    assert count == 0, f"{count} px differ from the root before, within {box}"


# Wayland


@pytest.fixture
def sways(unprivileged_account, linux_build):
    started = []

    def start(outputs, backgrounds, **options):
        sway = ExactSway(unprivileged_account, linux_build, outputs, backgrounds, **options)
        started.append(sway)
        return sway

    yield start
    for sway in reversed(started):
        sway.stop()


def start_saver(sway, tessary):
    program = os.path.join(sway.home, "tessary")
    if not os.path.exists(program):
        shutil.copy2(tessary, program)
        os.chmod(program, 0o755)
    return sway.start([program, "/s", "--columns", str(COLUMNS)])


def frame_on(sway, output, run, size, accept=lambda shot: True):
    """A screenshot of the output, at `size`, that shows a frame and that `accept` takes."""
    deadline = time.monotonic() + 3 * TIMEOUT
    last = None
    while time.monotonic() < deadline:
        shot = sway.grim(output)
        if (shot and (shot.width, shot.height) == size
                and shot.rgb.count(b"\0\0\0\0\0\0") > 1000):
            last = shot
            if accept(shot):
                return shot
        assert run.poll() is None, f"the saver ended: {sway.output_of(run)!r}"
        time.sleep(0.05)
    return last


def wait_for_new_saver(run, before, count=1):
    deadline = time.monotonic() + TIMEOUT
    while True:
        now = saver_children(run)
        if len(now) == count and now - before:
            return
        assert time.monotonic() < deadline, f"savers {now}, before {before}"
        time.sleep(0.02)


def escape_and_expect_back(sway, run, pictures):
    sway.wait_for_keyboard()
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    try:
        assert run.wait(timeout=TIMEOUT) == 0, sway.output_of(run)
    except subprocess.TimeoutExpired:
        pytest.fail(f"Escape did not end the run: {sway.output_of(run)!r}")
    for output, picture in pictures.items():
        sway.wait_for(output, picture)


def test_fractional_scales_frame_each_output_at_its_pixels(sways, tessary):
    """Outputs at scale 1.25 and 1.5 (sway 1.7 offers the viewporter without the fractional-scale
    manager): each shows the grid cut from its own picture at its size in pixels, 0 px off the
    composition; Escape gives both pictures back exactly."""
    sizes = {"HEADLESS-1": ("resolution 1000x750 position 0 0 scale 1.25", (1000, 750)),
             "HEADLESS-2": ("resolution 1200x900 position 800 0 scale 1.5", (1200, 900))}
    pictures = {name: known_picture.make(*size) for name, (_, size) in sizes.items()}
    sway = sways({name: line for name, (line, _) in sizes.items()}, pictures)
    for name, picture in pictures.items():
        sway.wait_for(name, picture)
    run = start_saver(sway, tessary)
    for name, picture in pictures.items():
        size = sizes[name][1]
        shot = frame_on(sway, name, run, size, lambda s: not check_grid(s, picture)[1])
        assert shot is not None, f"{name}: no frame of {size}"
        reading, problems = check_grid(shot, picture)
        assert not problems and reading.mismatches == 0, f"{name}: {problems}; {reading.summary()}"
    escape_and_expect_back(sway, run, pictures)


def test_a_mode_change_and_a_plugged_output_are_photographed_with_their_desktop(sways, tessary):
    """The desktop takes 0.4 s to draw itself on an output given a new mode or
    plugged in, and sway shows its empty grey meanwhile: the savers started for them wait for
    the desktop, so no grey is in their grids."""
    colour = (0xFF, 0x80, 0x00)
    outputs = {"HEADLESS-1": "resolution 1024x768 position 0 0",
               "HEADLESS-2": "resolution 800x600 position 1280 0"}
    sway = sways(outputs, {name: "#ff8000" for name in outputs}, headless=1, delay_ms=400)
    sway.wait_for("HEADLESS-1", Picture(1024, 768, bytes(colour) * (1024 * 768)))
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
    assert run.poll() is None
    escape_and_expect_back(sway, run, {})
