"""The supervisor of one saver per monitor under bad luck and scarce resources, against the real
program on an Xvfb of two RandR monitors: end signals while a saver is being started, a start
that fails, a saver that does not end after a monitor change, descriptors that cannot be made,
a monitor its saver cannot have, TESSARY_MONITOR areas off the display, and exec wrappers.

Bad luck comes from an LD_PRELOAD shim of the tests' own (lib/start_shim.c): an exec of a
monitor's saver delayed, and a fork of the supervisor's failed.

    python3 -m pytest tests/e2e/test_supervisor_faults.py
"""

import glob
import os
import shutil
import signal
import subprocess
import time

import psutil
import pytest

from desktop import alive, expect_end, wait
from two_outputs import KINDS, TwoOutputs
from x_desktop import x_geometry

A, B = ("A", KINDS["x11"]["outputs"]["A"]), ("B", KINDS["x11"]["outputs"]["B"])
SIZE = (1824, 768)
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


class Desk:
    """The Xvfb of monitors A (primary) and B, a known picture on the root, the saver runs."""

    def __init__(self, monitors, program):
        self.monitors, self.desktop, self.program = monitors, monitors.desktop, program
        self.picture = monitors.picture

    def xrandr(self, *args):
        self.desktop.xrandr(*args)

    def start(self, argv, **env):
        """argv run as given (the program or a wrapper first), with more variables."""
        return self.desktop.start(argv, env={"LD_PRELOAD": None, **env})

    def saver_windows(self):
        return self.desktop.saver_windows()

    def wait_for_windows(self, run, areas, timeout=START_TIMEOUT):
        self.monitors.wait_for_covers(run, areas, timeout)

    def key(self):
        self.desktop.key("x")

    def expect_end(self, run, what, status, ignore=None):
        self.monitors.expect_end(run, what, status, ignore, EXIT_TIMEOUT)


@pytest.fixture
def desk(desktops, tessary):
    monitors = TwoOutputs("x11", desktops("x11", **KINDS["x11"]["options"]))
    monitors.show()
    return Desk(monitors, tessary)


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
    pids = wait(lambda: starting_savers(marks), START_TIMEOUT,
                lambda _: f"no saver was started: {run.output()!r}")
    os.kill(run.pid if target == "supervisor" else pids[0], signal.SIGTERM)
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
    hung = run.children()["800x600+1024+0 draw B"]
    os.kill(hung, signal.SIGSTOP)
    wider = (1024, 0, 700, 500)
    desk.xrandr("--delmonitor", "B", "--setmonitor", "B", x_geometry(wider), "none")
    desk.wait_for_windows(run, [A[1], wider], timeout=EXIT_TIMEOUT)
    assert "700x500+1024+0 draw B" in run.children(), f"the children: {run.children()}"
    assert not alive(hung), "the hung saver was not killed"
    desk.key()
    # A killed saver puts nothing back: what B showed is the root's leftovers.
    desk.expect_end(run, "a key after the kill", 1, ignore=(B[1][0], 0, SIZE[0], SIZE[1]))
    assert "tessary: the saver on monitor B did not end when asked; killed" in run.output(), \
        run.output()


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
    assert run.status() == 1, run.output()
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
    wait(lambda: list(run.children()) == ["1024x768+0+0 input A"], EXIT_TIMEOUT,
         lambda _: f"the children: {run.children()}")
    time.sleep(1.0)  # the run goes on
    assert run.running() and desk.saver_windows() == [A[1]], run.output()
    desk.key()
    desk.expect_end(run, "a key", 0)
    lines = run.output().splitlines()
    assert len(lines) == 1 and moved in lines[0], lines


def test_an_output_its_saver_cannot_have_ends_that_saver_only_on_wayland(desktops, tessary,
                                                                        shim):
    sway = desktops("sway", outputs={"HEADLESS-1": "resolution 640x480 position 0 0",
                                     "HEADLESS-2": "resolution 640x480 position 640 0"})
    run = sway.start([tessary, "/s"], env={
        "LD_PRELOAD": sway.reachable(shim),
        "TESSARY_SHIM_MONITOR_FROM": "640x480+640+0 draw HEADLESS-2",
        "TESSARY_SHIM_MONITOR_TO": "640x480+640+0 draw HEADLESS-9"})
    # The first output's saver takes the keyboard: the seat focuses no window then.
    wait(lambda: not run.running() or sway.keyboard_taken(), START_TIMEOUT,
         lambda _: f"the saver never took the keyboard: {run.output()!r}")
    time.sleep(1.0)  # the run goes on
    assert run.running(), f"the run ended: {run.output()!r}"
    sway.key("Escape")
    expect_end(run, 0, EXIT_TIMEOUT, "a key")
    lines = run.output().splitlines()
    assert lines == ["tessary: the Wayland compositor has no output HEADLESS-9"], lines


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
    assert not run.running() and run.status() == status, run.output()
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
        savers = run.children()
        assert len(savers) == 2, savers
        for pid in savers.values():
            assert "memcheck" in psutil.Process(pid).name(), "a saver runs outside valgrind"
    time.sleep(0.5)
    desk.key()
    desk.expect_end(run, f"a key under {wrapper}", 0)
