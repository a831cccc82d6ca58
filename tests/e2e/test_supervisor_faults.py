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

import known_picture
import picture as pictures
from desktop import alive, expect_end, wait
from x_desktop import x_geometry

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


@pytest.fixture
def desk(desktops):
    """An Xvfb with monitors A (primary) and B, the known picture on the root, painted once."""
    desk = desktops("x11", size=f"{SIZE[0]}x{SIZE[1]}", monitors=[A, B])
    desk.picture = known_picture.make(*SIZE)
    desk.show(desk.picture)
    return desk


def start(desk, argv, name=None, **env):
    """argv run as given (the program or a wrapper first), with more variables."""
    return desk.start(argv, dict(dict(LD_PRELOAD=None), **env), name=name)


def wait_for_windows(desk, run, areas, timeout=START_TIMEOUT):
    areas = sorted(areas)
    wait(lambda: desk.saver_windows() == areas or not run.running(), timeout,
         lambda _: f"saver windows {desk.saver_windows()}, not {areas}")
    assert desk.saver_windows() == areas, \
        f"saver windows {desk.saver_windows()}, not {areas}; {run.output()!r}"
    assert run.running(), f"the saver ended: {run.output()!r}"


def expect_end_and_desktop_back(desk, run, what, status, ignore=None):
    """The run ends with this status, no saver window is left, the desktop is back (but
    where `ignore`, x0 y0 x1 y1, says)."""
    expect_end(run, status, EXIT_TIMEOUT, what)
    assert desk.saver_windows() == [], f"{what}: windows left: {desk.saver_windows()}"
    count, box, _ = pictures.differences(desk.screenshot(), desk.picture, ignore=ignore)
    assert count == 0, f"{what}: {count} px differ within {box}"


def windows_until_end(desk, run):
    """The saver windows seen while the run lasts (EXIT_TIMEOUT at most)."""
    seen = set()
    while run.running() and run.seconds() < EXIT_TIMEOUT:
        seen.update(desk.saver_windows())
        time.sleep(0.01)
    return seen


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
def test_an_end_signal_while_a_saver_is_being_started_reaches_it(desk, tessary, shim, tmp_path,
                                                                  target):
    marks = str(tmp_path / "marks")
    run = start(desk, [tessary, "/s"], **delayed_exec(shim, marks))
    pids = wait(lambda: starting_savers(marks), START_TIMEOUT,
                lambda _: f"no saver was started: {run.output()!r}")
    os.kill(run.main().pid if target == "supervisor" else pids[0], signal.SIGTERM)
    expect_end_and_desktop_back(desk, run, f"SIGTERM to the {target}", 0)
    assert "did not end" not in run.output() and "signal" not in run.output(), \
        f"a saver was killed: {run.output()!r}"


# A saver that cannot be started (fork refused, as under `ulimit -u`) ends the run: the saver
# already started ends too (here while its own start is still under way), every monitor is
# given back, one line, status 1.
def test_a_saver_that_cannot_be_started_ends_the_run_with_one_line(desk, tessary, shim, tmp_path):
    run = start(desk, [tessary, "/s"],
                **delayed_exec(shim, str(tmp_path / "marks"), TESSARY_SHIM_FAIL_FORK="2"))
    expect_end_and_desktop_back(desk, run, "a fork refused", 1)
    lines = run.output().splitlines()
    assert lines == ["tessary: cannot start a process: Resource temporarily unavailable"], \
        f"not the one line: {lines}"


# A saver that ignores the end asked of it when its monitor changed (stopped here) is killed
# after the deadline, and the changed monitor gets its new saver.
def test_a_saver_that_does_not_end_after_a_monitor_change_is_killed(desk, tessary):
    run = start(desk, [tessary, "/s"])
    wait_for_windows(desk, run, [A[1], B[1]])
    hung = run.children()["800x600+1024+0 draw B"]
    os.kill(hung, signal.SIGSTOP)
    wider = (1024, 0, 700, 500)
    desk.xrandr("--delmonitor", "B", "--setmonitor", "B", x_geometry(wider), "none")
    wait_for_windows(desk, run, [A[1], wider], timeout=EXIT_TIMEOUT)
    assert "700x500+1024+0 draw B" in run.children(), f"no saver for the new B: {run.children()}"
    assert not alive(hung), "the hung saver was not killed"
    desk.key("x")
    # A killed saver puts nothing back: what B showed is the root's leftovers.
    expect_end_and_desktop_back(desk, run, "a key after the kill", 1,
                                ignore=(B[1][0], 0, SIZE[0], SIZE[1]))
    assert "tessary: the saver on monitor B did not end when asked; killed" in run.output(), \
        f"the kill was not told: {run.output()!r}"


# Descriptors that cannot be made end the start before anything is covered: the supervisor's
# signalfd (its display connection takes the one descriptor left), a monitor's saver's
# end-signal pipe.
@pytest.mark.parametrize("case", ["supervisor", "monitor's saver"])
def test_descriptors_that_cannot_be_made_end_the_start_with_one_line(desk, tessary, case):
    env = {} if case == "supervisor" else {"TESSARY_MONITOR": "1024x768+0+0 input A",
                                           "TESSARY_DISPLAY": "x11"}
    run = start(desk, ["prlimit", "--nofile=4:4", tessary, "/s"], name="tessary", **env)
    seen = windows_until_end(desk, run)
    expect_end(run, 1, 0, f"the {case} without descriptors")
    assert not seen, f"covered {seen}"
    lines = run.output().splitlines()
    assert len(lines) == 1 and lines[0].startswith("tessary: cannot "), f"not one line: {lines}"
    assert "Too many open files" in lines[0], f"not the descriptors' line: {lines}"


# A monitor whose saver cannot have it (it went, or moved off the screen, before the saver
# could look: the shim tells the saver so) is that saver's end only: the other monitor stays
# covered and a key ends the run with 0.
def test_a_monitor_its_saver_cannot_have_ends_that_saver_only_on_x11(desk, tessary, shim):
    moved = "800x600+1424+0 draw B"
    run = start(desk, [tessary, "/s"], LD_PRELOAD=shim,
                TESSARY_SHIM_MONITOR_FROM="800x600+1024+0 draw B",
                TESSARY_SHIM_MONITOR_TO=moved)
    wait_for_windows(desk, run, [A[1]])
    wait(lambda: list(run.children()) == ["1024x768+0+0 input A"], EXIT_TIMEOUT,
         lambda _: f"the savers: {run.children()}")
    time.sleep(1.0)  # the run goes on
    assert run.running() and desk.saver_windows() == [A[1]], \
        f"A is not covered on: {desk.saver_windows()} {run.output()!r}"
    desk.key("x")
    expect_end_and_desktop_back(desk, run, "a key", 0)
    lines = run.output().splitlines()
    assert len(lines) == 1 and moved in lines[0], f"not one line naming {moved}: {lines}"


def test_an_output_its_saver_cannot_have_ends_that_saver_only_on_wayland(desktops, tessary,
                                                                        shim):
    sway = desktops("sway", outputs={"HEADLESS-1": "resolution 640x480 position 0 0",
                                     "HEADLESS-2": "resolution 640x480 position 640 0"})
    run = sway.start([tessary, "/s"], dict(LD_PRELOAD=sway.reachable(shim),
                                           TESSARY_SHIM_MONITOR_FROM="640x480+640+0 draw HEADLESS-2",
                                           TESSARY_SHIM_MONITOR_TO="640x480+640+0 draw HEADLESS-9"))
    # The first output's saver takes the keyboard: the seat focuses no window then.
    wait(lambda: not run.running() or sway.keyboard_taken(), START_TIMEOUT,
         lambda _: f"no saver took the keyboard: {run.output()!r}")
    time.sleep(1.0)  # the run goes on
    assert run.running(), f"the run ended: {run.output()!r}"
    sway.key("Escape")
    expect_end(run, 0, EXIT_TIMEOUT, "a key")
    lines = run.output().splitlines()
    assert lines == ["tessary: the Wayland compositor has no output HEADLESS-9"], \
        f"not the one line: {lines}"


# An area past int's range or off the display is refused with the message of every other bad
# TESSARY_MONITOR, before anything is shown.
@pytest.mark.parametrize("area,status", [("2147483647x1+1+0", 1), ("1x2147483647+0+1", 1),
                                         ("5000x1+0+0", 3), ("100x100+1800+700", 3)])
def test_a_monitor_area_off_the_display_is_refused(desk, tessary, area, status):
    text = f"{area} input A"
    run = start(desk, [tessary, "/s"], TESSARY_MONITOR=text, TESSARY_DISPLAY="x11")
    seen = windows_until_end(desk, run)
    expect_end(run, status, 0, f"TESSARY_MONITOR {text}")
    assert not seen, f"covered {seen}"
    assert run.output().splitlines() == [
        f'tessary: TESSARY_MONITOR is "{text}", not WxH+X+Y input|draw NAME of an area on the '
        "display"], f"not the one line: {run.output()!r}"


def wrappers():
    """{name: (argv, the name the supervisor's process runs as)}."""
    loader = next((p for p in ("/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1")
                   if os.path.exists(p)), None)
    return {"the dynamic loader": ([loader] if loader else None, None),
            "valgrind": (["valgrind", "-q", "--error-exitcode=99", "--trace-children=yes"],
                         "valgrind.bin")}


# Under an exec wrapper the savers run the program itself, not the wrapper's image; valgrind
# follows them and checks them too (a memory error would be status 99).
@pytest.mark.parametrize("wrapper", list(wrappers()))
def test_savers_run_the_program_under_an_exec_wrapper(desk, tessary, wrapper):
    argv, name = wrappers()[wrapper]
    assert argv and shutil.which(argv[0]), f"{wrapper} is missing: run scripts/install-deps"
    run = start(desk, [*argv, tessary, "/s"], name=name)
    wait_for_windows(desk, run, [A[1], B[1]], timeout=90)
    if wrapper == "valgrind":
        savers = run.children()
        assert len(savers) == 2, f"the savers: {savers}"
        for pid in savers.values():
            assert "memcheck" in psutil.Process(pid).name(), "a saver runs outside valgrind"
    time.sleep(0.5)
    desk.key("x")
    expect_end_and_desktop_back(desk, run, f"a key under {wrapper}", 0)
