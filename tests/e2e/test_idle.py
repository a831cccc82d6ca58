"""tessary --idle SECONDS: the saver started by the program itself once the session has been idle
that long, ended by a key, started again after another idle time, and nothing left running once
the runner is ended. On X11 (Xvfb's MIT-SCREEN-SAVER) and on a headless sway (1.7 offers only
KDE's idle protocol), each desktop behind the same few calls.
"""

import os
import shutil
import signal
import subprocess
import time

import psutil
import pytest

import known_picture
import saver
import xdisplay
from sway import Compositor, Sway

IDLE = 2
COLUMNS = 8
TIMEOUT = 20
SIZE = (1024, 768)


class X11Desktop:
    """An Xvfb of the test's own showing the known picture on its root window."""

    def __init__(self, virtual_displays, program, config_home):
        self.name = virtual_displays.start(f"{SIZE[0]}x{SIZE[1]}")
        self.display = xdisplay.Display(self.name)
        self.picture = known_picture.make(*SIZE)
        self.display.set_root_background(self.picture, repaints=False)
        self.program = program
        self.env = dict(os.environ, DISPLAY=self.name, XDG_CONFIG_HOME=config_home)
        for variable in ("TESSARY_COMPOSITION", "TESSARY_MONITOR", "TESSARY_DISPLAY",
                         "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW"):
            self.env.pop(variable, None)
        self.runs = []

    def start(self, *args):
        run = saver.Run(self.program, list(args), self.env)
        self.runs.append(run)
        return run.process, run.output

    def covered(self):
        return any(w.wm_class and "tessary" in w.wm_class.lower()
                   for w in self.display.viewable_windows())

    def shows_picture(self):
        return not self.covered() and self.display.screenshot().rgb == self.picture.rgb

    def key(self):
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True, timeout=10)

    def runner_pid(self, process):
        return process.pid

    def stop(self):
        for run in self.runs:
            run.close()
        self.display.close()


class SwayDesktop:
    """A headless sway as the unprivileged account, the known picture as its background."""

    def __init__(self, account, program):
        self.sway = Sway(account, {"HEADLESS-1": f"resolution {SIZE[0]}x{SIZE[1]} position 0 0"})
        self.picture = known_picture.make(*SIZE)
        self.sway.show("HEADLESS-1", self.picture)
        self.program = os.path.join(self.sway.home, "tessary")
        shutil.copy2(program, self.program)
        os.chmod(self.program, 0o755)

    def start(self, *args):
        process = self.sway.start([self.program, *args])
        return process, lambda: self.sway.output_of(process)

    def covered(self):
        shot = self.sway.grim("HEADLESS-1")
        return bool(shot) and shot.rgb != self.picture.rgb and \
            shot.rgb.count(b"\0\0\0\0\0\0") > 1000

    def shows_picture(self):
        shot = self.sway.grim("HEADLESS-1")
        return bool(shot) and shot.rgb == self.picture.rgb

    def key(self):
        assert self.sway.run(["wtype", "-k", "Escape"]).returncode == 0

    def runner_pid(self, process):
        """The program under runuser and env."""
        found = [p.pid for p in psutil.Process(process.pid).children(recursive=True)
                 if p.name() == "tessary"]
        assert found, "the runner's process is not found"
        return found[0]

    def stop(self):
        self.sway.stop()


@pytest.fixture(params=["x11", "sway"])
def desktop(request, virtual_displays, unprivileged_account, tessary, tmp_path):
    if request.param == "x11":
        made = X11Desktop(virtual_displays, tessary, str(tmp_path / "config"))
    else:
        for tool in ("sway", "swaybg", "grim", "wtype"):
            assert shutil.which(tool), f"{tool} missing: run scripts/install-deps"
        made = SwayDesktop(unprivileged_account, tessary)
    yield made
    made.stop()


def wait_until(condition, what, process, output, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        assert process.poll() is None, f"{what}: the runner ended; {output()!r}"
        time.sleep(0.05)
    pytest.fail(f"{what}: not within {timeout} s; {output()!r}")


def test_the_saver_starts_when_idle_ends_on_a_key_and_starts_again(desktop):
    """Nothing for the first two idle seconds, then the saver; a key ends the saver alone (the
    picture back, the runner waiting); after another two seconds the saver again. SIGTERM then
    ends the runner with 0 and leaves no process of it and the picture as it was."""
    began = time.monotonic()
    process, output = desktop.start("--idle", str(IDLE), "/s", "--columns", str(COLUMNS))
    wait_until(desktop.covered, "the first start", process, output)
    assert time.monotonic() - began >= IDLE, "started before the session was idle long enough"
    runner = psutil.Process(desktop.runner_pid(process))
    savers = runner.children(recursive=True)
    assert savers, "the saver is no child of the runner"

    desktop.key()
    wait_until(desktop.shows_picture, "the picture back after the key", process, output)
    ended = time.monotonic()
    assert process.poll() is None and runner.is_running(), f"the runner ended: {output()!r}"

    wait_until(desktop.covered, "the second start", process, output)
    assert time.monotonic() - ended >= IDLE - 0.2, "started again before another idle time"

    everything = [runner] + runner.children(recursive=True)
    runner.send_signal(signal.SIGTERM)
    assert process.wait(timeout=TIMEOUT) == 0, output()
    gone, alive = psutil.wait_procs(everything, timeout=TIMEOUT)
    assert not alive, f"left running: {[(p.pid, p.name()) for p in alive]}"
    wait_until(desktop.shows_picture, "the picture back after SIGTERM", process, output,
               timeout=TIMEOUT)


def test_a_compositor_without_an_idle_source_gets_one_line_and_exit_1(unprivileged_account,
                                                                        tessary):
    """weston offers no idle protocol and has no GNOME idle monitor beside it."""
    assert shutil.which("weston"), "weston missing: run scripts/install-deps"
    weston = Compositor(unprivileged_account, ["weston", "--backend=headless-backend.so",
                                               "--socket=wayland-w", "--idle-time=0"],
                        "wayland-w")
    try:
        program = os.path.join(weston.home, "tessary")
        shutil.copy2(tessary, program)
        os.chmod(program, 0o755)
        result = weston.run([program, "--idle", str(IDLE)], timeout=TIMEOUT)
        lines = result.stderr.strip().splitlines()
        assert result.returncode == 1 and len(lines) == 1 and not result.stdout, result
        for words in ("idle", "ext-idle-notify-v1", "GNOME"):
            assert words in lines[0], lines[0]
    finally:
        weston.stop()


@pytest.mark.parametrize("words, refused", [
    (["--idle"], "--idle needs a whole number"),
    (["--idle", "0"], "not 0"),
    (["--idle", "86401"], "not 86401"),
    (["--idle", "2s"], "not 2s"),
    (["--idle", "2", "/c"], "does not go with it"),
    (["--idle", "2", "--root"], "does not go with --root"),
])
def test_a_bad_idle_time_is_refused_with_one_line(tessary, words, refused):
    result = subprocess.run([tessary, *words], capture_output=True, text=True, timeout=TIMEOUT,
                            env={"PATH": "/usr/bin:/bin"})
    lines = result.stderr.strip().splitlines()
    assert result.returncode == 2 and len(lines) == 1 and refused in lines[0], result
