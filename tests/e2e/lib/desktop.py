"""The desktop driver: what a test does to a desktop, whichever kind it is.

A desktop starts programs (with arguments and environment, their process trees and output
kept), shows a picture, takes screenshots of an area or an output, types keys, moves and clicks
the pointer, and ends everything it started when it closes. Each kind (an Xvfb with or without a
window manager and with RandR monitors, Wine on an Xvfb, a headless compositor) is one class
that fills in the methods marked below; conftest.py gives a test its desktop by kind.

One wait for everything: wait(condition, timeout, message). A program's end is checked with
expect_end(program, status).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from collections import namedtuple

import psutil

import picture as pictures

WAIT = 20  # seconds for a window, a frame or an end to come on a loaded machine

# A place on the screen, in screenshot pixels.
Area = namedtuple("Area", "x y width height")


def wait(condition, timeout=WAIT, message=None, step=0.05):
    """The first true value of condition(); once the time is up the test fails saying
    `message` (a text, or a function of the last value), or, with no message, the last false
    value is returned."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > end:
            break
        time.sleep(step)
    if not value and message is not None:
        said = message(value) if callable(message) else message
        raise AssertionError(f"{said} (waited {timeout} s)")
    return value


def describe(status):
    """An exit status as a person reads it."""
    if status is None:
        return "still running"
    if status < 0:
        return f"ended by {signal.Signals(-status).name}"
    return f"exit {status}"


class Program:
    """One program a desktop started: its process, its output (in a file, not a pipe: Wine's
    first start leaves services that hold a pipe open for ever) and its process tree."""

    def __init__(self, argv, env, log_dir, name=None, **popen):
        self.argv = list(argv)
        # The program the test means, below whatever runs it (runuser, env, setsid, wine).
        self.name = name or os.path.basename(self.argv[0])
        self.log = tempfile.NamedTemporaryFile(prefix="program-", suffix=".log", dir=log_dir,
                                               delete=False)
        self.started = time.monotonic()
        popen.setdefault("stdin", subprocess.DEVNULL)
        # Standard error is kept whatever becomes of standard output.
        popen.setdefault("stderr", self.log if "stdout" in popen else subprocess.STDOUT)
        popen.setdefault("stdout", self.log)
        self.process = subprocess.Popen(self.argv, env=env, **popen)
        self.pid = self.process.pid
        self.ended_at = None

    def __repr__(self):
        return f"{self.name} ({describe(self.status())})"

    def running(self):
        if self.process.poll() is None:
            return True
        if self.ended_at is None:
            self.ended_at = time.monotonic()
        return False

    def status(self):
        """The exit status (negative: the signal that ended it), or None while it runs."""
        self.running()
        return self.process.returncode

    def wait(self, timeout=WAIT):
        """Whether it ended within the time."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return False
        return not self.running()

    def seconds(self):
        return (self.ended_at or time.monotonic()) - self.started

    def output(self, last=3000):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read().strip()[-last:]

    # The process tree ----------------------------------------------------------------------

    def tree(self):
        """The started process and every live process below it."""
        try:
            top = psutil.Process(self.pid)
            return [top] + top.children(recursive=True)
        except psutil.NoSuchProcess:
            return []

    def processes(self, name):
        """The live processes of the tree that run the program named (a path, or its name)."""
        found = []
        for process in self.tree():
            try:
                argv0 = (process.cmdline() or [""])[0]
                if process.status() != psutil.STATUS_ZOMBIE and (
                        argv0 == name or os.path.basename(argv0) == name
                        or process.name() == name[:15]):
                    found.append(process)
            except psutil.NoSuchProcess:
                continue
        return found

    def main(self):
        """The process of the program itself (the supervisor of a saver run): the first of
        the tree that runs it, else the started process (a wrapper such as valgrind runs it
        in its own image); None once it ended."""
        found = self.processes(self.name) or self.tree()[:1]
        return found[0] if found else None

    def children(self, variable="TESSARY_MONITOR"):
        """The program's own child processes by the value of `variable` in their environment
        (a supervisor's savers by the monitor each was given): {value: pid}."""
        main = self.main()
        found = {}
        for child in main.children() if main else []:
            try:
                value = child.environ().get(variable)
            except psutil.NoSuchProcess:
                continue
            if value is not None:
                found[value] = child.pid
        return found

    def send(self, signum):
        """A signal to the program itself."""
        main = self.main()
        assert main, f"{self.name} is not running to get {signal.Signals(signum).name}"
        main.send_signal(signum)

    def stop(self):
        """Ends the program and everything below it, if still there."""
        for process in reversed(self.tree()):
            try:
                process.kill()
            except psutil.NoSuchProcess:
                pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass

    def close(self):
        self.stop()
        self.log.close()
        try:
            os.unlink(self.log.name)
        except FileNotFoundError:
            pass


def alive(pid):
    """Whether a process runs (a zombie, ended but not yet reaped, does not)."""
    try:
        return psutil.Process(pid).status() != psutil.STATUS_ZOMBIE
    except psutil.NoSuchProcess:
        return False


def signal_mask(pid, field):
    """A signal mask of a process ("SigIgn", "SigCgt", ...) from /proc, as a number; 0 when
    the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


def bit(signum):
    return 1 << (signum - 1)


def expect_end(program, status=0, timeout=WAIT, what=None):
    """The program ends within the time with this exit status."""
    what = what or " ".join(program.argv[-3:])
    assert program.wait(timeout), f"{what}: still running {timeout} s later; {program.output()!r}"
    assert program.status() == status, (f"{what}: {describe(program.status())}, not "
                                        f"{describe(status)}; output {program.output()!r}")


class Desktop:
    """What every kind of desktop offers. A kind fills in the methods that raise here."""

    kind = None

    def __init__(self, work=None):
        self._made_work = work is None
        self.work = work or tempfile.mkdtemp(prefix=f"tessary-{self.kind}-")
        os.chmod(self.work, 0o755)
        # What programs started here get over the tests' own environment: settings of their
        # own, and none of the variables a run passes to its children or a host sets.
        self.env = {"XDG_CONFIG_HOME": os.path.join(self.work, "config"),
                    **dict.fromkeys(("TESSARY_COMPOSITION", "TESSARY_MONITOR", "TESSARY_DISPLAY",
                                     "XSCREENSAVER_WINDOW"))}
        self.programs = []

    # Programs ------------------------------------------------------------------------------

    def base_environment(self, inherit):
        """What a program's environment starts from: this process's, or next to nothing."""
        return dict(os.environ) if inherit else {"PATH": "/usr/bin:/bin"}

    def environment(self, env=None, inherit=True):
        """The whole environment of a program: base_environment(inherit), the desktop's
        variables, then env's (a value of None removes the variable)."""
        merged = self.base_environment(inherit)
        for name, value in {**self.env, **(env or {})}.items():
            if value is None:
                merged.pop(name, None)
            else:
                merged[name] = value
        return merged

    def command(self, argv, env):
        """How argv runs on this desktop with this whole environment: (argv, env)."""
        return list(argv), env

    def start(self, argv, env=None, name=None, inherit=True, **popen):
        """A program left running; it ends with the desktop at the latest. Its environment:
        see environment()."""
        argv, whole = self.command(argv, self.environment(env, inherit))
        program = Program(argv, whole, self.work, name=name or os.path.basename(
            self.program_name(argv)), **popen)
        self.programs.append(program)
        return program

    def program_name(self, argv):
        return argv[0]

    def run(self, argv, env=None, timeout=WAIT, inherit=True):
        """A program run to its end: subprocess.CompletedProcess, its output as text. The
        output goes through files, not pipes: Wine's first start leaves its services running
        with the pipes inherited, so they would never close."""
        argv, whole = self.command(argv, self.environment(env, inherit))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(argv, env=whole, stdout=out, stderr=err, timeout=timeout,
                                  stdin=subprocess.DEVNULL)
            texts = []
            for f in (out, err):
                f.seek(0)
                texts.append(f.read().decode(errors="replace"))
        return subprocess.CompletedProcess(argv, done.returncode, *texts)

    def reachable(self, path):
        """A program where the desktop's programs can run it."""
        return path

    # The screen ----------------------------------------------------------------------------

    def outputs(self):
        """{name: (x, y, width, height)} of the monitors or outputs, in screenshot pixels."""
        raise NotImplementedError

    def screenshot(self, area=None):
        """What the screen shows: all of it, an output by name, or an area (x, y, w, h)."""
        raise NotImplementedError

    def show(self, picture, output=None):
        """The picture as the desktop's background (of one output, or of all the screen)."""
        raise NotImplementedError

    def shows(self, picture, area=None):
        """Whether the area (or output) shows the picture exactly."""
        shot = self.screenshot(area)
        return shot is not None and pictures.same(shot, picture)

    def wait_for_picture(self, picture, area=None, what="", timeout=WAIT):
        """Until the area (or output) shows the picture, pixel for pixel."""
        if not wait(lambda: self.shows(picture, area), timeout, step=0.1):
            shot = self.screenshot(area)
            count, box, samples = (pictures.differences(shot, picture) if shot
                                   else (None, None, None))
            raise AssertionError(f"{what}: {area or 'the screen'} is not its picture again "
                                 f"({count} px off in {box}, e.g. {samples})")

    def first_frame(self, picture, output, run, timeout=3 * WAIT):
        """The first screenshot of the output that shows a frame: outlines over its picture.
        (A compositor's capture copies one frame it composed whole.)"""
        shot = wait(lambda: (lambda s: s if s and pictures.outlined(s, picture) else None)(
            self.screenshot(output)) or (None if run.running() else "ended"), timeout,
            lambda _: f"no frame on {output}; output: {run.output()!r}", step=0.02)
        assert shot != "ended", f"no frame on {output}, the run ended: {run.output()!r}"
        return shot

    def next_frame(self, last, output, run, timeout=WAIT):
        """A frame other than `last` (the saver has taken what came before it), or None when
        the run ended."""
        shot = wait(lambda: (lambda s: s if s and not pictures.same(s, last) else None)(
            self.screenshot(output)) or (None if run.running() else "ended"), timeout,
            "the frames stopped", step=0.02)
        return None if shot == "ended" else shot

    # Input ---------------------------------------------------------------------------------

    def key(self, *names):
        """Key presses (and releases), one after another, by their X keysym names."""
        raise NotImplementedError

    def move(self, x, y):
        """The pointer to (x, y) of the screen."""
        raise NotImplementedError

    def click(self, button=1):
        """A press and release of a pointer button where the pointer is."""
        raise NotImplementedError

    def move_by(self, dx, dy):
        """The pointer moved by (dx, dy) from where it is."""
        raise NotImplementedError

    def click_at(self, x, y, button=1):
        self.move(x, y)
        time.sleep(0.15)
        self.click(button)
        time.sleep(0.25)

    # Windows (desktops that have them) ---------------------------------------------------

    def windows(self, title=None, program=None):
        """The visible windows titled exactly so (any title: None), of one program's process
        tree when given, as ids this desktop knows."""
        raise NotImplementedError

    def focused(self):
        """The id of the window with the keyboard focus."""
        raise NotImplementedError

    def activate(self, window):
        raise NotImplementedError

    def geometry(self, window):
        """The Area of a window's inside on the screen."""
        raise NotImplementedError

    # The end -------------------------------------------------------------------------------

    def close(self):
        for program in reversed(self.programs):
            program.close()
        self.programs = []
        if self._made_work:
            shutil.rmtree(self.work, ignore_errors=True)
