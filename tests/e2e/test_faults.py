"""Faults found by attack and by bad luck, each against the real native program: a host's window
that is no window, signals the shell ignores, a grab another client holds at the start, a
display that never answers, and a settings folder another user made.

    python3 -m pytest tests/e2e/test_faults.py
"""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import pytest

import xdisplay


def wait_for(condition, timeout=20.0, step=0.05):
    """The condition's first true value within the timeout, or None."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(step)


def saver_env(display, home):
    return {"PATH": "/usr/bin:/bin", "DISPLAY": display, "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config")}


class Program:
    """One start of the native program, its standard error kept; ended with the test."""

    def __init__(self, argv, env, **popen):
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, **popen)

    def finish(self, timeout):
        """(exit status, standard error) once it ends; fails the test when it does not."""
        try:
            _, errors = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            pytest.fail(f"still running after {timeout} s")
        return self.process.returncode, errors

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


@pytest.fixture
def programs():
    started = []

    def start(argv, env, **popen):
        program = Program(argv, env, **popen)
        started.append(program)
        return program

    yield start
    for program in started:
        program.stop()


def saver_window(x):
    windows = [w for w in x.viewable_windows() if w.wm_class == "Tessary"]
    return windows[0] if windows else None


# A pixmap, an input-only window's stand-in (an id nothing has) and a number that is no window:
# the saver must neither start drawing nowhere nor outlive the one who named it.
def test_a_host_window_that_is_no_window_is_one_line_and_status_2(tessary, x_display, tmp_path,
                                                                  programs):
    with xdisplay.Display(x_display) as x:
        pixmap = x.create_pixmap(64, 48)
        env = saver_env(x_display, str(tmp_path))
        cases = {
            "--window-id of a pixmap": ([tessary, "--window-id", hex(pixmap)], {}),
            "XSCREENSAVER_WINDOW of a pixmap": ([tessary, "--root"],
                                                {"XSCREENSAVER_WINDOW": hex(pixmap)}),
            "--window-id of nothing": ([tessary, "--window-id", "0x7fffff0"], {}),
        }
        for name, (argv, extra) in cases.items():
            status, errors = programs(argv, dict(env, **extra)).finish(timeout=20)
            assert status == 2, f"{name}: status {status}, {errors!r}"
            lines = errors.strip().splitlines()
            assert len(lines) == 1 and lines[0].startswith("tessary: "), f"{name}: {errors!r}"
            assert saver_window(x) is None, name


def ignoring(*signals):
    def before_exec():
        for number in signals:
            signal.signal(number, signal.SIG_IGN)
    return before_exec


def signal_mask(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1], 16)
    return 0


def bit(number):
    return 1 << (number - 1)


# `nohup tessary` and a background job keep SIGHUP and SIGINT ignored; SIGTERM still ends it.
def test_signals_started_ignored_stay_ignored(tessary, x_display, tmp_path, programs):
    with xdisplay.Display(x_display) as x:
        program = programs([tessary, "/s"], saver_env(x_display, str(tmp_path)),
                           preexec_fn=ignoring(signal.SIGHUP, signal.SIGINT))
        assert wait_for(lambda: saver_window(x)), "the saver never showed"
        pid = program.process.pid
        ignored, caught = signal_mask(pid, "SigIgn"), signal_mask(pid, "SigCgt")
        for number in (signal.SIGHUP, signal.SIGINT):
            assert ignored & bit(number), f"{number.name} is no longer ignored"
            assert not caught & bit(number), f"{number.name} is caught"
        assert caught & bit(signal.SIGTERM)
        os.kill(pid, signal.SIGHUP)
        os.kill(pid, signal.SIGINT)
        os.kill(pid, signal.SIGTERM)
        status, errors = program.finish(timeout=20)
        assert status == 0, errors
        assert saver_window(x) is None


# A screen locker or a menu holds the keyboard and pointer when the saver starts and lets go
# later than the saver's first second of tries: the saver takes both as soon as it can.
def test_a_grab_held_at_the_start_is_taken_once_let_go(tessary, x_display, tmp_path, programs):
    with xdisplay.Display(x_display) as holder, xdisplay.Display(x_display) as other:
        assert holder.grab_input()
        program = programs([tessary, "/s"], saver_env(x_display, str(tmp_path)))
        assert wait_for(lambda: saver_window(other)), "the saver never showed"
        # Well past the first second of tries, which is all the saver once made.
        time.sleep(3)
        assert program.process.poll() is None
        holder.ungrab_input()
        # Probed with the pointer alone: another client taking the keyboard, even for a moment,
        # takes the focus from the saver, which then ends as a deactivated saver does.
        assert wait_for(lambda: not other.can_grab_pointer(), timeout=20), \
            "the saver never took the pointer"
        assert not other.can_grab_keyboard(), "the saver took the pointer but not the keyboard"
        assert program.process.poll() is None
        program.process.terminate()
        status, errors = program.finish(timeout=20)
        assert status == 0, errors


class SilentServer:
    """A TCP port that takes connections as an X server would and never answers."""

    def __init__(self):
        self.listener = socket.socket()
        for number in range(500, 600):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        else:
            raise RuntimeError("no free port for a silent display")
        self.display = f"127.0.0.1:{number}"
        self.listener.listen(16)
        self.connections = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


@pytest.fixture
def silent_display():
    server = SilentServer()
    yield server
    server.close()


# A display that takes the connection and never answers: a few seconds, one line, status 1;
# a signal while it is being opened ends the program at once.
@pytest.mark.parametrize("mode", ["/s", "/c"])
def test_a_display_that_never_answers(tessary, tmp_path, programs, silent_display, mode):
    env = saver_env(silent_display.display, str(tmp_path))
    status, errors = programs([tessary, mode], env).finish(timeout=30)
    assert status == 1, errors
    lines = errors.strip().splitlines()
    assert len(lines) == 1 and silent_display.display in lines[0], errors

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        before = len(silent_display.connections)
        program = programs([tessary, mode], env)
        assert wait_for(lambda: len(silent_display.connections) > before), "it never connected"
        program.process.send_signal(number)
        # The normal end, at once: not the silent display's status 1 seconds later.
        status, errors = program.finish(timeout=30)
        assert status == 0, f"{number.name}: status {status}, {errors!r}"


USERS = ("tessary-owner", "tessary-other")


def account(name):
    """A system user of the test's own (made when missing): (uid, gid)."""
    try:
        entry = pwd.getpwnam(name)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                        "/nonexistent", "--shell", "/usr/sbin/nologin", name], check=True,
                       timeout=60)
        entry = pwd.getpwnam(name)
    return entry.pw_uid, entry.pw_gid


def as_user(uid, gid, argv):
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *argv]


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env={"DISPLAY": display, "PATH": "/usr/bin:/bin"},
                          capture_output=True, text=True, timeout=30).stdout


def press_return_in_window_of(display, pid, what, besides=()):
    """Focuses the program's newest shown window and presses Return in it: its id."""
    def shown():
        found = [int(w) for w in xdotool(display, "search", "--onlyvisible", "--pid", str(pid),
                                         "--name", ".").split()]
        return [w for w in found if w not in besides]
    windows = wait_for(shown, timeout=30)
    assert windows, f"{what} never appeared"
    window = windows[-1]
    xdotool(display, "windowfocus", "--sync", str(window))
    wait_for(lambda: xdotool(display, "getwindowfocus").strip() == str(window), timeout=10)
    xdotool(display, "key", "Return")
    return window


# Another user made the settings folder in a shared sticky folder, open to all, with the
# settings file a link to a file of the user's: the user's save writes nothing, deletes
# nothing, and says why once.
@pytest.mark.skipif(os.geteuid() != 0, reason="making two users needs the superuser")
def test_a_settings_folder_of_another_user_is_never_saved_in(tessary, x_display, programs):
    (owner_uid, owner_gid), (other_uid, other_gid) = account(USERS[0]), account(USERS[1])
    base = tempfile.mkdtemp(prefix="tessary-faults-")
    try:
        os.chmod(base, 0o755)
        program = os.path.join(base, "tessary")
        shutil.copy2(tessary, program)
        os.chmod(program, 0o755)
        shared = os.path.join(base, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        home = os.path.join(base, "home")
        os.mkdir(home, 0o700)
        os.chown(home, owner_uid, owner_gid)
        target = os.path.join(home, "notes")
        kept = target + ".tmp-1"
        with open(kept, "w") as f:
            f.write("the user's own\n")
        os.chown(kept, owner_uid, owner_gid)
        # The other user's doing, as that user.
        folder = os.path.join(shared, "tessary")
        for argv in (["mkdir", "-m", "777", folder],
                     ["ln", "-s", target, os.path.join(folder, "registry.reg")]):
            subprocess.run(as_user(other_uid, other_gid, argv), check=True, timeout=30)

        env = {"PATH": "/usr/bin:/bin", "DISPLAY": x_display, "HOME": home,
               "XDG_CONFIG_HOME": shared, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
        dialog = programs(as_user(owner_uid, owner_gid, [program, "/c"]), env)
        pid = dialog.process.pid
        # setpriv replaces itself with the program: the pid is the dialog's.
        form = press_return_in_window_of(x_display, pid, "the dialog")  # Ok
        press_return_in_window_of(x_display, pid, "the message that says why", besides=(form,))
        status, errors = dialog.finish(timeout=30)
        assert status == 0, errors
        told = [line for line in errors.splitlines() if "not saved" in line]
        assert len(told) == 1, errors
        assert folder in told[0] and "belongs to another user" in told[0], errors
        assert not os.path.lexists(target), "the save wrote through the other user's link"
        with open(kept) as f:
            assert f.read() == "the user's own\n", "the clean-up touched the user's file"
    finally:
        shutil.rmtree(base, ignore_errors=True)
