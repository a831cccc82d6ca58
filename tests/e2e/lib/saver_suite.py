"""What every end-to-end suite of the saver does: a known picture on the desktop, the real
program started on it, screenshots read as a grid of blocks, real input, and the picture back
at the end. The suites differ in how the program is started and where its settings live."""

import os
import time

import grid
import known_picture
import picture as pictures
from desktop import wait

START_TIMEOUT = 30  # the first start in a fresh Wine prefix takes a few seconds
EXIT_TIMEOUT = 10


class Suite:
    def __init__(self, desk, program, artifacts, builds, desktop, store_settings, env=None):
        """desk: the X desktop (or Wine's) it runs on; desktop: the colour between the blocks;
        store_settings(**values) replaces the stored settings with those values (none: no
        settings at all); env: the program's environment over the desktop's."""
        self.desk = desk
        self.display = desk.x
        self.program = program
        self.artifacts = artifacts
        self.builds = builds
        self.picture = known_picture.make(desk.width, desk.height)
        self.desktop = desktop
        self.store_settings = store_settings
        self.env = dict(env or {})
        self.runs = []
        self.shots = []
        self.own_windows = []

    # Set-up and clean-up -----------------------------------------------------------------

    def check_desktop_does_not_repaint(self):
        """The desktop shows the picture once and never paints it again: what a departing
        window uncovers stays black unless the saver puts the picture back itself."""
        self.display.set_root_background(self.picture, repaints=False)
        xid = self.display.create_window(0, 0, 32, 32)
        time.sleep(0.2)
        self.display.destroy_window(xid)
        time.sleep(0.2)
        uncovered = pictures.differences(self.display.screenshot(), self.picture)[0]
        assert uncovered == 32 * 32, (f"a window that came and went changed {uncovered} px, "
                                      f"not {32 * 32}: the restore checks could not tell the "
                                      f"saver's work")

    def show_known_picture(self):
        self.display.set_root_background(self.picture, repaints=False)
        shot = self.display.screenshot()
        count, box, samples = pictures.differences(shot, self.picture)
        if count:
            self.keep("desktop", shot)
        assert not count, (f"the desktop does not show the known picture before the start: "
                           f"{count} pixels differ in {box}, e.g. {samples}")

    def clean_up(self):
        for run in self.runs:
            run.close()
        self.runs = []
        for xid in self.own_windows:
            self.display.destroy_window(xid)
        self.own_windows = []
        self.shots = []

    def finish(self, failed):
        """Ends the case: what it started goes; a failed case leaves its screenshots."""
        if failed:
            for path in self.save_shots("case"):
                print(f"screenshot: {path}")
        self.clean_up()

    def keep(self, name, shot):
        self.shots.append((name, shot))

    def save_shots(self, case):
        paths = []
        for name, shot in self.shots:
            path = os.path.join(self.artifacts, f"{case}-{name}.png")
            shot.save(path)
            paths.append(path)
        return paths

    # Driving the program -------------------------------------------------------------------

    def start(self, *args):
        run = self.desk.start([self.program, *args], env=self.env)
        self.runs.append(run)
        return run

    def saver_windows(self):
        return [w for w in self.display.viewable_windows()
                if w.wm_class and "tessary" in w.wm_class.lower()]

    def wait_for_window(self, run):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            for window in self.saver_windows():
                if (window.width, window.height) == (self.display.width, self.display.height):
                    return window
            assert run.running(), (f"{run.argv}: the program ended after {run.seconds():.1f} s "
                                   f"without showing its window; output: {run.output()!r}")
            time.sleep(0.05)
        raise AssertionError(f"{run.argv}: no full-screen window within {START_TIMEOUT} s; "
                             f"windows: {self.display.viewable_windows()}")

    def steady_screenshot(self):
        return pictures.steady(self.display.screenshot)

    def wait_for_frame(self, run):
        """The first screenshot that shows a frame: black outlines over the picture."""
        deadline = time.monotonic() + 10
        last = None
        while time.monotonic() < deadline:
            last = self.steady_screenshot()
            if pictures.outlined(last, self.picture):
                return last
            if not run.running():
                break
            time.sleep(0.02)
        if last is not None:
            self.keep("no-frame", last)
        raise AssertionError(f"{run.argv}: no frame with block outlines appeared "
                             f"(running: {run.running()})")

    def read_grid(self, shot, name, columns, rows, settled):
        """Checks a running frame: the expected grid, outlines, the desktop colour between
        the blocks, and every pixel where the saver's composition puts it.

        Should a screenshot still catch a frame half copied, it is taken again, a few times
        at most."""
        for attempt in range(5):
            reading = grid.GridReading(shot, self.picture, self.desktop)
            reading.redraw()
            if reading.mismatches == 0:
                break
            self.keep(f"{name}-torn-{attempt}", shot)
            shot = self.steady_screenshot()
        self.keep(name, shot)
        problems = reading.problems(columns, rows, settled)
        assert not problems, f"{name}: {'; '.join(problems)}. Saw: {reading.summary()}"
        return reading

    def still_animating(self, run, name):
        first = self.display.screenshot()
        time.sleep(0.3)
        second = self.display.screenshot()
        assert run.running(), f"{name}: the program ended; output: {run.output()!r}"
        if pictures.same(first, second):
            self.keep(name, second)
        assert not pictures.same(first, second), (f"{name}: the program runs but the screen did not "
                                         f"change in 0.3 s")

    def expect_end(self, run, what):
        """The run ends, the process exits, and the known picture is back."""
        if not run.wait(EXIT_TIMEOUT):
            windows = self.saver_windows()
            shot = self.display.screenshot()
            self.keep("not-ended", shot)
            restored = pictures.differences(shot, self.picture)[0]
            raise AssertionError(
                f"{what}: the process still runs {EXIT_TIMEOUT} s later; its window is "
                f"{'still shown' if windows else 'gone'}; the screen differs from the picture "
                f"in {restored} px; output: {run.output()!r}")
        self.expect_picture_back(what)

    def expect_picture_back(self, what, ignore=None):
        shot = self.display.screenshot()
        count, box, samples = pictures.differences(shot, self.picture, ignore)
        if count:
            self.keep("after", shot)
        assert not count, (f"{what}: after the end {count} pixels differ from the known "
                           f"picture, within {box}; e.g. (position, seen, expected): {samples}")

    def key(self, name="x"):
        self.desk.key(name)

    def move_mouse(self, x, y):
        """One movement as a hand makes it: the next only once the screen shows how the program
        took this one. True when frames go on after it; false when they stopped, the run over.
        That shows before the window goes: under Wine without a window manager, an ended run
        keeps its full-screen window up to 2 s longer (Wine waits that long for a window
        manager's WM_STATE before unmapping it), and movements made meanwhile count for
        nothing."""
        self.desk.move(x, y)
        return self.frames_go_on()

    def frames_go_on(self, changes=2, still_for=3.0):
        """Whether the screen changes `changes` times before it stays the same for `still_for`
        seconds (frames come every 50 ms: a still screen is a stopped program)."""
        last, seen, since = self.display.screenshot().tobytes(), 0, time.monotonic()
        while time.monotonic() - since < still_for:
            shot = self.display.screenshot().tobytes()
            if shot != last:
                seen, last, since = seen + 1, shot, time.monotonic()
                if seen >= changes:
                    return True
            time.sleep(0.02)
        return False

    # Reusable shapes of a case -----------------------------------------------------------

    def start_with_frame(self, *args):
        """Starts the program over the known picture: (the run, its window) once it shows a
        frame."""
        self.show_known_picture()
        run = self.start(*args)
        window = self.wait_for_window(run)
        self.wait_for_frame(run)
        return run, window

    def focus_goes_elsewhere(self, run, what):
        """Another client's window takes the input focus: the run ends and the picture is back
        (but in the corner that window covered, which is not the saver's)."""
        other = self.display.create_window(0, 0, 40, 40)
        self.own_windows.append(other)
        wait(lambda: self.display.is_viewable(other), 5, step=0.02)
        self.display.focus(other)
        if not run.wait(EXIT_TIMEOUT):
            self.expect_end(run, what)
        self.display.destroy_window(other)
        self.own_windows.remove(other)
        self.expect_picture_back(what, ignore=(0, 0, 40, 40))

    def run_until_key(self, args, columns, rows):
        run, _ = self.start_with_frame(*args)
        time.sleep(1.0)
        self.read_grid(self.steady_screenshot(), "running", columns, rows, settled=True)
        self.key()
        self.expect_end(run, f"{args} ended with a key")

    def run_with_stored_columns(self, columns, rows, block=None, key_timeout=EXIT_TIMEOUT,
                                **values):
        self.store_settings(**values)
        try:
            self.show_known_picture()
            run = self.start("/s")
            self.wait_for_window(run)
            shot = self.wait_for_frame(run)
            if block is not None:
                # More blocks than the grid reader can count exactly (the last columns lie
                # beyond the screen's edge): blocks of the size given, showing the picture.
                self.keep("first-frame", shot)
                reading = grid.GridReading(shot, self.picture, self.desktop)
                print(f"    first frame: {reading.summary()}")
                assert ((reading.block_width, reading.block_height) == block
                        and reading.fraction(reading.block_pixels) >= 0.3), (
                    f"expected blocks of {block[0]} x {block[1]} px showing the picture; saw "
                    f"{reading.summary()}")
            else:
                reading = self.read_grid(shot, "first-frame", columns, rows, settled=False)
                print(f"    first frame: {reading.summary()}")
            self.key()
            if not run.wait(key_timeout):
                self.expect_end(run, f"{values} ended with a key")
            self.expect_picture_back(f"{values} ended with a key")
        finally:
            self.store_settings()
