"""The supervisor of one saver per monitor under bad luck and scarce resources, against the real
program on an Xvfb of two RandR monitors: end signals while a saver is being started, a start
that fails, a saver that does not end after a monitor change, descriptors that cannot be made,
a monitor its saver cannot have, TESSARY_MONITOR areas off the display, and exec wrappers.

Bad luck comes from an LD_PRELOAD shim of the tests' own (lib/start_shim.c): an exec of a
monitor's saver delayed, and a fork of the supervisor's failed.

    python3 -m pytest tests/e2e/test_supervisor_faults.py
"""

import glob
import json
import os
import shutil
import signal
import subprocess
import time

import pytest

import known_picture
import saver
import xdisplay
from sway import Sway

SIZE = (1824, 768)
A = ("A", (0, 0, 1024, 768))
B = ("B", (1024, 0, 800, 600))
HERE = os.path.dirname(os.path.abspath(__file__))
START_TIMEOUT = 30
# Longer than the 5 s a saver asked to end is given, so that a kill shows in the status.
EXIT_TIMEOUT = 15
EXEC_DELAY_MS = 300


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    """The shim, built for this run."""
    built = str(tmp_path_factory.mktemp("shim") / "start_shim.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", built,
                    os.path.join(HERE, "lib", "start_shim.c"), "-ldl"], check=True, timeout=60)
    return built


def x_geometry(area):
    x, y, w, h = area
    return f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}"


def wait_for(condition, timeout, step=0.02):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class Desk:
    """An Xvfb with monitors A (primary) and B, a known picture on the root, the saver runs."""

    def __init__(self, name, program, config_home):
        self.name = name
        self.program = program
        self.display = xdisplay.Display(name)
        self.env = dict(os.environ, DISPLAY=name, XDG_CONFIG_HOME=config_home)
        for variable in ("TESSARY_COMPOSITION", "TESSARY_MONITOR", "TESSARY_DISPLAY",
                         "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW", "LD_PRELOAD"):
            self.env.pop(variable, None)
        self.picture = known_picture.make(*SIZE)
        self.runs = []

    def close(self):
        for run in self.runs:
            run.close()
        self.display.close()

    def xrandr(self, *args):
        subprocess.run(["xrandr", *args], env=self.env, check=True, timeout=10,
                       capture_output=True)

    def start(self, argv, **env):
        """argv run as given (the program or a wrapper first), with more variables."""
        run = saver.Run(argv[0], argv[1:], dict(self.env, **env))
        self.runs.append(run)
        return run

    def saver_windows(self):
        return sorted((w.x, w.y, w.width, w.height) for w in self.display.viewable_windows()
                      if w.wm_class and "tessary" in w.wm_class.lower())

    def wait_for_windows(self, run, areas, timeout=START_TIMEOUT):
        areas = sorted(areas)
        if not wait_for(lambda: self.saver_windows() == areas or not run.running(), timeout):
            pytest.fail(f"saver windows {self.saver_windows()}, not {areas}")
        assert run.running(), f"the saver ended: {run.output()!r}"

    def children(self, run):
        """The supervisor's children: {TESSARY_MONITOR text: pid}."""
        pid = run.process.pid
        found = {}
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            for child in (int(p) for p in f.read().split()):
                try:
                    with open(f"/proc/{child}/environ", "rb") as e:
                        for entry in e.read().split(b"\0"):
                            if entry.startswith(b"TESSARY_MONITOR="):
                                found[entry.split(b"=", 1)[1].decode()] = child
                except OSError:
                    continue
        return found

    def key(self):
        subprocess.run(["xdotool", "key", "x"], env=self.env, check=True, timeout=10)

    def expect_end(self, run, what, status, ignore=None):
        """The run ends with this status, no saver window is left, the desktop is back (but
        where `ignore`, x0 y0 x1 y1, says)."""
        assert run.wait(EXIT_TIMEOUT), f"{what}: still running; {run.output()!r}"
        assert run.process.returncode == status, \
            f"{what}: exit {run.process.returncode}; {run.output()!r}"
        assert self.saver_windows() == [], f"{what}: windows left"
        count, box, _ = self.display.screenshot().differences(self.picture, ignore=ignore)
        assert count == 0, f"{what}: {count} px differ within {box}"


@pytest.fixture
def desk(virtual_displays, tessary, tmp_path):
    name = virtual_displays.start(f"{SIZE[0]}x{SIZE[1]}")
    desk = Desk(name, tessary, str(tmp_path / "config"))
    desk.xrandr("--setmonitor", "*A", x_geometry(A[1]), "screen")
    desk.xrandr("--setmonitor", "B", x_geometry(B[1]), "none")
    desk.display.set_root_background(desk.picture, repaints=False)
    yield desk
    desk.close()


def delayed_exec(shim, marks, **more):
    os.makedirs(marks, exist_ok=True)
    return dict(LD_PRELOAD=shim, TESSARY_SHIM_EXEC_DELAY_MS=str(EXEC_DELAY_MS),
                TESSARY_SHIM_MARKS=marks, **more)


def starting_savers(marks):
    return [int(path.rsplit("-", 1)[1]) for path in glob.glob(os.path.join(marks, "exec-*"))]


# An end signal that meets a saver between its fork and its exec reaches the program it
# becomes: the run ends in the normal way, with 0 and nothing killed. Sent to the supervisor it
# is the run's end; sent to the saver alone, the end of that saver and so of the run.
@pytest.mark.parametrize("target", ["supervisor", "saver"])
def test_an_end_signal_while_a_saver_is_being_started_reaches_it(desk, shim, tmp_path, target):
    marks = str(tmp_path / "marks")
    run = desk.start([desk.program, "/s"], **delayed_exec(shim, marks))
    pids = wait_for(lambda: starting_savers(marks), START_TIMEOUT)
    assert pids, f"no saver was started: {run.output()!r}"
    os.kill(run.process.pid if target == "supervisor" else pids[0], signal.SIGTERM)
    desk.expect_end(run, f"SIGTERM to the {target}", 0)
    assert "did not end" not in run.output() and "signal" not in run.output(), run.output()


# A saver that cannot be started (fork refused, as under `ulimit -u`) ends the run: the saver
# already started ends too (here while its own start is still under way), every monitor is
# given back, one line, status 1.
def test_a_saver_that_cannot_be_started_ends_the_run_with_one_line(desk, shim, tmp_path):
    run = desk.start([desk.program, "/s"],
                     **delayed_exec(shim, str(tmp_path / "marks"), TESSARY_SHIM_FAIL_FORK="2"))
    desk.expect_end(run, "a fork refused", 1)
    lines = run.output().splitlines()
    assert lines == ["tessary: cannot start a process: Resource temporarily unavailable"], lines


# A saver that ignores the end asked of it when its monitor changed (stopped here) is killed
# after the deadline, and the changed monitor gets its new saver.
def test_a_saver_that_does_not_end_after_a_monitor_change_is_killed(desk):
    run = desk.start([desk.program, "/s"])
    desk.wait_for_windows(run, [A[1], B[1]])
    hung = desk.children(run)["800x600+1024+0 draw B"]
    os.kill(hung, signal.SIGSTOP)
    wider = (1024, 0, 700, 500)
    desk.xrandr("--delmonitor", "B", "--setmonitor", "B", x_geometry(wider), "none")
    desk.wait_for_windows(run, [A[1], wider], timeout=EXIT_TIMEOUT)
    assert "700x500+1024+0 draw B" in desk.children(run)
    assert not os.path.exists(f"/proc/{hung}"), "the hung saver was not killed"
    desk.key()
    # A killed saver puts nothing back: what B showed is the root's leftovers.
    desk.expect_end(run, "a key after the kill", 1, ignore=(B[1][0], 0, SIZE[0], SIZE[1]))
    assert "tessary: the saver on monitor B did not end when asked; killed" in run.output()


# Descriptors that cannot be made end the start before anything is covered: the supervisor's
# signalfd (its display connection takes the one descriptor left), a monitor's saver's
# end-signal pipe.
@pytest.mark.parametrize("case", ["supervisor", "monitor's saver"])
def test_descriptors_that_cannot_be_made_end_the_start_with_one_line(desk, case):
    env = {} if case == "supervisor" else {"TESSARY_MONITOR": "1024x768+0+0 input A",
                                           "TESSARY_DISPLAY": "x11"}
    run = desk.start(["prlimit", "--nofile=4:4", desk.program, "/s"], **env)
    seen = set()
    while run.running() and run.seconds() < EXIT_TIMEOUT:
        seen.update(desk.saver_windows())
        time.sleep(0.01)
    assert not run.running(), f"still running: {run.output()!r}"
    assert run.process.returncode == 1, run.output()
    assert not seen, f"covered {seen}"
    lines = run.output().splitlines()
    assert len(lines) == 1 and lines[0].startswith("tessary: cannot "), lines
    assert "Too many open files" in lines[0], lines


# A monitor whose saver cannot have it (it went, or moved off the screen, before the saver
# could look: the shim tells the saver so) is that saver's end only: the other monitor stays
# covered and a key ends the run with 0.
def test_a_monitor_its_saver_cannot_have_ends_that_saver_only_on_x11(desk, shim):
    moved = "800x600+1424+0 draw B"
    run = desk.start([desk.program, "/s"], LD_PRELOAD=shim,
                     TESSARY_SHIM_MONITOR_FROM="800x600+1024+0 draw B",
                     TESSARY_SHIM_MONITOR_TO=moved)
    desk.wait_for_windows(run, [A[1]])
    assert wait_for(lambda: list(desk.children(run)) == ["1024x768+0+0 input A"], EXIT_TIMEOUT)
    time.sleep(1.0)  # the run goes on
    assert run.running() and desk.saver_windows() == [A[1]], run.output()
    desk.key()
    desk.expect_end(run, "a key", 0)
    lines = run.output().splitlines()
    assert len(lines) == 1 and moved in lines[0], lines


def test_an_output_its_saver_cannot_have_ends_that_saver_only_on_wayland(unprivileged_account,
                                                                        tessary, shim):
    sway = Sway(unprivileged_account, {"HEADLESS-1": "resolution 640x480 position 0 0",
                                       "HEADLESS-2": "resolution 640x480 position 640 0"})
    try:
        program, preload = (os.path.join(sway.home, os.path.basename(p)) for p in (tessary, shim))
        for source, copy in ((tessary, program), (shim, preload)):
            shutil.copy2(source, copy)
            os.chmod(copy, 0o755)
        run = sway.start([program, "/s"], LD_PRELOAD=preload,
                         TESSARY_SHIM_MONITOR_FROM="640x480+640+0 draw HEADLESS-2",
                         TESSARY_SHIM_MONITOR_TO="640x480+640+0 draw HEADLESS-9")
        # The first output's saver takes the keyboard: the seat focuses no window then.
        assert wait_for(lambda: run.poll() is not None or not json.loads(
            sway.run(["swaymsg", "-r", "-t", "get_seats"]).stdout)[0].get("focus"),
            START_TIMEOUT), sway.output_of(run)
        time.sleep(1.0)  # the run goes on
        assert run.poll() is None, f"the run ended: {sway.output_of(run)!r}"
        assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
        try:
            status = run.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            pytest.fail(f"a key did not end the run: {sway.output_of(run)!r}")
        assert status == 0, sway.output_of(run)
        lines = sway.output_of(run).splitlines()
        assert lines == ["tessary: the Wayland compositor has no output HEADLESS-9"], lines
    finally:
        sway.stop()


# An area past int's range or off the display is refused with the message of every other bad
# TESSARY_MONITOR, before anything is shown.
@pytest.mark.parametrize("area,status", [("2147483647x1+1+0", 1), ("1x2147483647+0+1", 1),
                                         ("5000x1+0+0", 3), ("100x100+1800+700", 3)])
def test_a_monitor_area_off_the_display_is_refused(desk, area, status):
    text = f"{area} input A"
    run = desk.start([desk.program, "/s"], TESSARY_MONITOR=text, TESSARY_DISPLAY="x11")
    seen = set()
    while run.running() and run.seconds() < EXIT_TIMEOUT:
        seen.update(desk.saver_windows())
        time.sleep(0.01)
    assert not run.running() and run.process.returncode == status, run.output()
    assert not seen, f"covered {seen}"
    assert run.output().splitlines() == [
        f'tessary: TESSARY_MONITOR is "{text}", not WxH+X+Y input|draw NAME of an area on the '
        "display"], run.output()


def wrappers():
    loader = next((p for p in ("/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1")
                   if os.path.exists(p)), None)
    return {"the dynamic loader": [loader] if loader else None,
            "valgrind": ["valgrind", "-q", "--error-exitcode=99", "--trace-children=yes"]}


# Under an exec wrapper the savers run the program itself, not the wrapper's image; valgrind
# follows them and checks them too (a memory error would be status 99).
@pytest.mark.parametrize("wrapper", list(wrappers()))
def test_savers_run_the_program_under_an_exec_wrapper(desk, wrapper):
    argv = wrappers()[wrapper]
    assert argv and shutil.which(argv[0]), f"{wrapper} is missing: run scripts/install-deps"
    run = desk.start([*argv, desk.program, "/s"])
    desk.wait_for_windows(run, [A[1], B[1]], timeout=90)
    if wrapper == "valgrind":
        savers = desk.children(run)
        assert len(savers) == 2, savers
        for pid in savers.values():
            with open(f"/proc/{pid}/comm") as f:
                assert "memcheck" in f.read(), "a saver runs outside valgrind"
    time.sleep(0.5)
    desk.key()
    desk.expect_end(run, f"a key under {wrapper}", 0)
