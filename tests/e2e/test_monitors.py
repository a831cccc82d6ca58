"""The native saver on one X display of several monitors: a saver per monitor, each with its own
grid, ended together, and one saver per display.

The display is an Xvfb of 1824x768 whose RandR 1.5 monitors are defined by hand with
`xrandr --setmonitor` (Xvfb has one output and no modes to plug, but takes such monitors and
tells its clients of every change): A 1024x768+0+0, primary, on the output, and B 800x600+1024+0.
The strip below B lies on no monitor. The desktop shows a known picture per monitor (each pixel
names its place on its own monitor), so a monitor's screenshot reads as a grid of that monitor
alone.
"""

import os
import signal
import subprocess
import time

import pytest

import frame_hash_check
import grid
import known_picture
import saver
import xdisplay
from picture import Picture

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the x11 display reports
SIZE = (1824, 768)
A = ("A", (0, 0, 1024, 768))
B = ("B", (1024, 0, 800, 600))
STRIP = (1024, 600, 800, 168)  # on no monitor
START_TIMEOUT = 30
EXIT_TIMEOUT = 10


def crop(picture, area):
    x, y, w, h = area
    rows = [picture.rgb[((y + j) * picture.width + x) * 3:((y + j) * picture.width + x + w) * 3]
            for j in range(h)]
    return Picture(w, h, b"".join(rows))


def desktop_picture():
    """Each monitor's known picture at its place, and the strip's own."""
    width, height = SIZE
    rgb = bytearray(width * height * 3)
    for x, y, w, h in (A[1], B[1], STRIP):
        part = known_picture.make(w, h)
        for j in range(h):
            start = ((y + j) * width + x) * 3
            rgb[start:start + w * 3] = part.rgb[j * w * 3:(j + 1) * w * 3]
    return Picture(width, height, rgb)


def rows_for(area, columns=9):
    return int(area[3] / area[2] * columns)


def x_geometry(area):
    x, y, w, h = area
    return f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}"


class Desk:
    """The display of several monitors, the saver runs on it and what the tests see."""

    def __init__(self, name, program, config_home):
        self.name = name
        self.program = program
        self.display = xdisplay.Display(name)
        self.picture = desktop_picture()
        self.env = dict(os.environ, DISPLAY=name, XDG_CONFIG_HOME=config_home)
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

    def set_monitor(self, monitor, primary=False, outputs="none"):
        name, area = monitor
        self.xrandr("--setmonitor", ("*" if primary else "") + name, x_geometry(area), outputs)

    def monitors(self):
        listing = subprocess.run(["xrandr", "--listmonitors"], env=self.env, check=True,
                                 timeout=10, capture_output=True, text=True).stdout
        return [line.split()[1] for line in listing.splitlines()[1:]]

    def show_picture(self):
        self.display.set_root_background(self.picture, repaints=False)
        assert self.display.screenshot().differences(self.picture)[0] == 0

    def start(self, *args, new_session=False):
        """The program with these arguments (none: /s); with new_session, leading a process
        group of its own."""
        command = list(args) or ["/s"]
        if new_session:
            # The session leader is the program itself: setsid execs it in place.
            run = saver.Run("setsid", [self.program, *command], self.env)
        else:
            run = saver.Run(self.program, command, self.env)
        self.runs.append(run)
        return run

    def saver_windows(self):
        return sorted((w.x, w.y, w.width, w.height) for w in self.display.viewable_windows()
                      if w.wm_class and "tessary" in w.wm_class.lower())

    def wait_for_windows(self, run, areas, timeout=START_TIMEOUT):
        """Waits until the saver's windows cover exactly these areas; the seconds it took."""
        began = time.monotonic()
        while time.monotonic() - began < timeout:
            if self.saver_windows() == sorted(areas):
                return time.monotonic() - began
            assert run.running(), f"the saver ended: {run.output()!r}"
            time.sleep(0.02)
        pytest.fail(f"saver windows {self.saver_windows()}, not {sorted(areas)}")

    def wait_for_frames(self, run, areas):
        """Waits until every area shows a frame: outlines over its picture."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            shot = self.display.screenshot()
            if all(self.shows_frame(shot, area) for area in areas):
                return shot
            assert run.running(), f"the saver ended: {run.output()!r}"
            time.sleep(0.02)
        pytest.fail(f"no frame in each of {areas}")

    def shows_frame(self, shot, area):
        part = crop(shot, area)
        return part.rgb != crop(self.picture, area).rgb and part.rgb.count(b"\0\0\0\0\0\0") > 500

    def read_grid(self, area, columns, rows, settled=True):
        """The frame on one monitor read as a grid: the grid of that monitor's size, every pixel
        where the composition of its blocks puts it. A screenshot that caught a frame half put
        is taken again."""
        snapshot = known_picture.make(area[2], area[3])
        for _ in range(5):
            reading = grid.GridReading(crop(self.display.screenshot(), area), snapshot, DESKTOP)
            reading.redraw()
            if reading.mismatches == 0:
                break
        problems = reading.problems(columns, rows, settled)
        assert not problems, f"{area}: {problems}; saw {reading.summary()}"
        return reading

    def strip_untouched(self, shot):
        return crop(shot, STRIP).rgb == crop(self.picture, STRIP).rgb

    def expect_end(self, run, what, status=0):
        """The run ends with this status, no saver window is left and the desktop is back."""
        assert run.wait(EXIT_TIMEOUT), f"{what}: still running; {run.output()!r}"
        assert run.process.returncode == status, f"{what}: exit {run.process.returncode}"
        assert self.saver_windows() == [], f"{what}: windows left"
        count, box, samples = self.display.screenshot().differences(self.picture)
        assert count == 0, f"{what}: {count} px differ within {box}, e.g. {samples}"

    def children(self, run):
        """The supervisor's children: {monitor assignment text: pid}."""
        pid = run.process.pid
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            pids = [int(p) for p in f.read().split()]
        found = {}
        for child in pids:
            with open(f"/proc/{child}/environ", "rb") as f:
                for entry in f.read().split(b"\0"):
                    if entry.startswith(b"TESSARY_MONITOR="):
                        found[entry.split(b"=", 1)[1].decode()] = child
        return found

    def key(self, name="x"):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=10)

    def move_pointer(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.env, check=True,
                       timeout=10)


@pytest.fixture
def desk(virtual_displays, tessary, tmp_path):
    name = virtual_displays.start(f"{SIZE[0]}x{SIZE[1]}")
    desk = Desk(name, tessary, str(tmp_path / "config"))
    desk.set_monitor(A, primary=True, outputs="screen")
    desk.set_monitor(B)
    assert desk.monitors() == ["*A", "B"]
    desk.show_picture()
    yield desk
    desk.close()


def start_covered(desk, *args, new_session=False):
    desk.move_pointer(500, 400)
    run = desk.start(*args, new_session=new_session)
    desk.wait_for_windows(run, [A[1], B[1]])
    desk.wait_for_frames(run, [A[1], B[1]])
    return run


def test_each_monitor_its_own_grid_and_one_key_ends_both(desk):
    run = start_covered(desk)
    time.sleep(1.0)  # the blocks move off their home cells
    first = desk.read_grid(A[1], 9, rows_for(A[1]))
    second = desk.read_grid(B[1], 9, rows_for(B[1]))
    assert (first.block_width, first.block_height) == (114, 128)
    assert (second.block_width, second.block_height) == (89, 100)
    assert desk.strip_untouched(desk.display.screenshot()), "the saver drew outside its monitors"
    # The primary monitor's saver has the focus and the keyboard.
    focused = desk.display.focused_window()
    assert [(w.x, w.y, w.width, w.height) for w in desk.display.viewable_windows()
            if w.xid == focused] == [A[1]]
    assert not desk.display.can_grab_keyboard()
    desk.key()
    desk.expect_end(run, "a key")


def test_focus_taken_by_another_client_ends_both(desk):
    run = start_covered(desk)
    other = desk.display.create_window(1100, 650, 40, 40)  # in the strip
    try:
        deadline = time.monotonic() + 5
        while not desk.display.is_viewable(other) and time.monotonic() < deadline:
            time.sleep(0.02)
        desk.display.focus(other)
        assert run.wait(EXIT_TIMEOUT), "the loss of focus did not end the run"
        assert run.process.returncode == 0
        assert desk.saver_windows() == []
        count = desk.display.screenshot().differences(desk.picture,
                                                      ignore=(1100, 650, 1140, 690))[0]
        assert count == 0, f"{count} px differ after the loss of focus"
    finally:
        desk.display.destroy_window(other)


@pytest.mark.parametrize("pointer", [(500, 400), (1400, 300)], ids=["pointer-on-A", "pointer-on-B"])
def test_the_third_real_movement_ends_both(desk, pointer):
    """The covers appearing under the pointer count as the first mouse message, whichever
    monitor it is on."""
    desk.move_pointer(*pointer)
    run = desk.start()
    desk.wait_for_windows(run, [A[1], B[1]])
    desk.wait_for_frames(run, [A[1], B[1]])
    time.sleep(0.3)
    for n, (x, y) in enumerate([(1500, 100), (200, 600)], start=1):
        desk.move_pointer(x, y)
        time.sleep(0.3)
        assert run.running() and len(desk.saver_windows()) == 2, f"movement {n} ended the run"
    before = desk.display.screenshot()
    time.sleep(0.3)
    after = desk.display.screenshot()
    for area in (A[1], B[1]):
        assert crop(before, area).rgb != crop(after, area).rgb, f"{area} stopped moving"
    desk.move_pointer(700, 300)
    desk.expect_end(run, "the third real movement")


@pytest.mark.parametrize("area", [A[1], B[1]], ids=["A", "B"])
def test_frames_per_monitor_match_the_headless_frames_of_its_size(desk, linux_build, area):
    x, y, w, h = area
    report = frame_hash_check.compare_x11_with_headless(linux_build, desk.name, w, h,
                                                        origin=(x, y))
    assert not report.problems, "; ".join(report.problems)
    # Nothing outside the monitor was drawn on.
    shot = desk.display.screenshot()
    count = shot.differences(desk.picture, ignore=(x, y, x + w, y + h))[0]
    assert count == 0, f"{count} px changed outside {area}"


def test_monitors_that_come_go_and_change_size_during_a_run(desk):
    run = start_covered(desk)
    third = (1024, 600, 400, 168)
    desk.set_monitor(("C", third))
    took = desk.wait_for_windows(run, [A[1], B[1], third])
    print(f"a monitor added was covered {took:.2f} s after xrandr returned")
    desk.wait_for_frames(run, [third])
    desk.read_grid(third, 9, rows_for(third), settled=False)

    desk.xrandr("--delmonitor", "B")
    desk.wait_for_windows(run, [A[1], third])
    shot = desk.display.screenshot()
    assert crop(shot, B[1]).rgb == crop(desk.picture, B[1]).rgb, "B does not show the desktop"
    assert desk.shows_frame(shot, A[1]) and desk.shows_frame(shot, third)

    # The same monitor, wider: its saver is ended and a new one covers it, from the desktop.
    # (Xvfb refuses to redefine a monitor in place; one xrandr call replaces it.)
    wider = (1024, 600, 600, 168)
    desk.xrandr("--delmonitor", "C", "--setmonitor", "C", x_geometry(wider), "none")
    desk.wait_for_windows(run, [A[1], wider])
    desk.wait_for_frames(run, [wider])
    desk.read_grid(wider, 9, rows_for(wider), settled=False)
    assert run.running()
    desk.key()
    desk.expect_end(run, "a key after the changes")


@pytest.mark.parametrize("which", ["input", "draw"])
def test_kill_9_of_one_child_ends_the_others(desk, which):
    run = start_covered(desk)
    children = desk.children(run)
    assert len(children) == 2, children
    killed = next(pid for text, pid in children.items() if f" {which} " in text)
    survivor = next(text for text, pid in children.items() if pid != killed)
    os.kill(killed, signal.SIGKILL)
    assert run.wait(EXIT_TIMEOUT), "the supervisor still runs"
    assert run.process.returncode == 128 + signal.SIGKILL
    assert desk.saver_windows() == []
    assert desk.display.can_grab_keyboard(), "a grab was left behind"
    # The saver that was ended put its monitor back.
    area = A[1] if survivor.startswith("1024x768") else B[1]
    assert crop(desk.display.screenshot(), area).rgb == crop(desk.picture, area).rgb


def test_a_saver_that_does_not_end_when_asked_is_killed(desk):
    """A hung saver (stopped here) does not keep the run alive: a few seconds after the end was
    asked for it is killed, and the run is a failure."""
    run = start_covered(desk)
    children = desk.children(run)
    hung = next(pid for text, pid in children.items() if " draw " in text)
    os.kill(hung, signal.SIGSTOP)
    run.process.send_signal(signal.SIGTERM)
    assert run.wait(EXIT_TIMEOUT + 5), "the supervisor waits for the hung saver for ever"
    assert run.process.returncode == 1
    assert "did not end when asked" in run.output()
    assert desk.saver_windows() == []
    assert crop(desk.display.screenshot(), A[1]).rgb == crop(desk.picture, A[1]).rgb


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
def test_an_end_signal_to_the_supervisor_ends_all_with_0(desk, signum):
    run = start_covered(desk)
    run.process.send_signal(signum)
    desk.expect_end(run, signal.Signals(signum).name)


def test_ctrl_c_to_the_whole_process_group_ends_all_with_0(desk):
    """A terminal's Ctrl+C reaches the supervisor and every saver at once."""
    run = start_covered(desk, new_session=True)
    os.killpg(run.process.pid, signal.SIGINT)
    desk.expect_end(run, "SIGINT to the process group")


def test_a_second_start_exits_at_once_and_leaves_the_first_alone(desk):
    run = start_covered(desk)
    second = desk.start("/s")
    seen = set()
    deadline = time.monotonic() + EXIT_TIMEOUT
    while second.running() and time.monotonic() < deadline:
        seen.update(desk.saver_windows())
        time.sleep(0.005)
    assert not second.running(), "the second start still runs"
    assert second.process.returncode == 0
    assert seen <= {A[1], B[1]} and len(desk.saver_windows()) == 2, seen
    print(f"the second start ended after {second.seconds():.2f} s")
    time.sleep(0.5)
    desk.read_grid(A[1], 9, rows_for(A[1]))
    desk.read_grid(B[1], 9, rows_for(B[1]))
    desk.key()
    desk.expect_end(run, "a key after the second start")


def test_the_input_moves_with_the_primary_monitor(desk):
    """Both savers start again, each from its own monitor's desktop; the new primary's takes
    the input."""
    run = start_covered(desk)
    before = desk.children(run)
    desk.xrandr("--delmonitor", "B", "--setmonitor", "*B", x_geometry(B[1]), "none")
    deadline = time.monotonic() + EXIT_TIMEOUT
    while time.monotonic() < deadline:
        now = desk.children(run)
        if sorted(now) == ["1024x768+0+0 draw A", "800x600+1024+0 input B"]:
            break
        time.sleep(0.05)
    assert sorted(now) == ["1024x768+0+0 draw A", "800x600+1024+0 input B"], now
    assert not set(now.values()) & set(before.values()), "a saver was not started again"
    desk.wait_for_windows(run, [A[1], B[1]])
    desk.wait_for_frames(run, [A[1], B[1]])
    desk.read_grid(A[1], 9, rows_for(A[1]), settled=False)
    desk.read_grid(B[1], 9, rows_for(B[1]), settled=False)
    focused = desk.display.focused_window()
    assert [(w.x, w.y, w.width, w.height) for w in desk.display.viewable_windows()
            if w.xid == focused] == [B[1]]
    desk.key()
    desk.expect_end(run, "a key to the new primary's saver")


def test_without_randr_the_one_screen_is_the_one_monitor(virtual_displays, tessary, tmp_path):
    name = virtual_displays.start("1024x768", "-extension", "RANDR")
    env = dict(os.environ, DISPLAY=name, XDG_CONFIG_HOME=str(tmp_path / "config"))
    for variable in ("TESSARY_COMPOSITION", "TESSARY_MONITOR", "TESSARY_DISPLAY"):
        env.pop(variable, None)
    with xdisplay.Display(name) as display:
        picture = known_picture.make(1024, 768)
        display.set_root_background(picture, repaints=False)
        run = saver.Run(tessary, ["/s"], env)
        try:
            deadline = time.monotonic() + START_TIMEOUT
            while time.monotonic() < deadline and not any(
                    (w.width, w.height) == (1024, 768) and w.wm_class == "Tessary"
                    for w in display.viewable_windows()):
                assert run.running(), run.output()
                time.sleep(0.02)
            time.sleep(1.0)
            reading = grid.GridReading(display.screenshot(), picture, DESKTOP)
            reading.redraw()
            assert not reading.problems(9, 6, settled=True), reading.summary()
            subprocess.run(["xdotool", "key", "x"], env=env, check=True, timeout=10)
            assert run.wait(EXIT_TIMEOUT) and run.process.returncode == 0, run.output()
            assert display.screenshot().differences(picture)[0] == 0
        finally:
            run.close()
