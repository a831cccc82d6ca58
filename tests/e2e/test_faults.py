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

from desktop import bit, signal_mask, wait
from dialog import press_return_in_window_of
from x11_connection import Connection


def saver_env(home):
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config")}


def start(desktop, argv, env, **popen):
    """The program with only the environment given (and the display), standard error kept."""
    return desktop.start(argv, env=env, inherit=False, stdout=subprocess.DEVNULL, **popen)


def finish(program, timeout):
    """(exit status, standard error) once it ends; fails the test when it does not."""
    if not program.wait(timeout):
        program.stop()
        pytest.fail(f"still running after {timeout} s")
    return program.status(), program.output()


def saver_window(x):
    windows = [w for w in x.viewable_windows() if w.wm_class == "Tessary"]
    return windows[0] if windows else None


# A pixmap, an input-only window's stand-in (an id nothing has) and a number that is no window:
# the saver must neither start drawing nowhere nor outlive the one who named it.
def test_a_host_window_that_is_no_window_is_one_line_and_status_2(tessary, desktop, tmp_path):
    x = desktop.x
    pixmap = x.create_pixmap(64, 48)
    env = saver_env(str(tmp_path))
    cases = {
        "--window-id of a pixmap": ([tessary, "--window-id", hex(pixmap)], {}),
        "XSCREENSAVER_WINDOW of a pixmap": ([tessary, "--root"],
                                            {"XSCREENSAVER_WINDOW": hex(pixmap)}),
        "--window-id of nothing": ([tessary, "--window-id", "0x7fffff0"], {}),
    }
    for name, (argv, extra) in cases.items():
        status, errors = finish(start(desktop, argv, dict(env, **extra)), timeout=20)
        assert status == 2, f"{name}: status {status}, {errors!r}"
        lines = errors.strip().splitlines()
        assert len(lines) == 1 and lines[0].startswith("tessary: "), f"{name}: {errors!r}"
        assert saver_window(x) is None, f"{name}: a saver window shows"


def ignoring(*signals):
    def before_exec():
        for number in signals:
            signal.signal(number, signal.SIG_IGN)
    return before_exec


# `nohup tessary` and a background job keep SIGHUP and SIGINT ignored; SIGTERM still ends it.
def test_signals_started_ignored_stay_ignored(tessary, desktop, tmp_path):
    x = desktop.x
    program = start(desktop, [tessary, "/s"], saver_env(str(tmp_path)),
                    preexec_fn=ignoring(signal.SIGHUP, signal.SIGINT))
    wait(lambda: saver_window(x), 20, "the saver never showed")
    pid = program.pid
    ignored, caught = signal_mask(pid, "SigIgn"), signal_mask(pid, "SigCgt")
    for number in (signal.SIGHUP, signal.SIGINT):
        assert ignored & bit(number), f"{number.name} is no longer ignored"
        assert not caught & bit(number), f"{number.name} is caught"
    assert caught & bit(signal.SIGTERM), "SIGTERM is not caught"
    os.kill(pid, signal.SIGHUP)
    os.kill(pid, signal.SIGINT)
    os.kill(pid, signal.SIGTERM)
    status, errors = finish(program, timeout=20)
    assert status == 0, f"status {status}: {errors}"
    assert saver_window(x) is None, "the saver window is still shown"


# A screen locker or a menu holds the keyboard and pointer when the saver starts and lets go
# later than the saver's first second of tries: the saver takes both as soon as it can.
def test_a_grab_held_at_the_start_is_taken_once_let_go(tessary, desktop, tmp_path):
    other = desktop.x
    with Connection(desktop.display) as holder:
        assert holder.grab_input(), "the holder could not take the keyboard and pointer"
        program = start(desktop, [tessary, "/s"], saver_env(str(tmp_path)))
        wait(lambda: saver_window(other), 20, "the saver never showed")
        # Well past the first second of tries, which is all the saver once made.
        time.sleep(3)
        assert program.running(), f"the saver gave up: {program.output()}"
        holder.ungrab_input()
        # Probed with the pointer alone: another client taking the keyboard, even for a moment,
        # takes the focus from the saver, which then ends as a deactivated saver does.
        wait(lambda: not other.can_grab_pointer(), 20, "the saver never took the pointer")
        assert not other.can_grab_keyboard(), "the saver took the pointer but not the keyboard"
        assert program.running(), f"the saver ended: {program.output()}"
        program.process.terminate()
        status, errors = finish(program, timeout=20)
        assert status == 0, f"status {status}: {errors}"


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
def test_a_display_that_never_answers(tessary, tmp_path, desktop, silent_display, mode):
    env = dict(saver_env(str(tmp_path)), DISPLAY=silent_display.display)
    status, errors = finish(start(desktop, [tessary, mode], env), timeout=30)
    assert status == 1, f"status {status}: {errors}"
    lines = errors.strip().splitlines()
    assert len(lines) == 1 and silent_display.display in lines[0], errors

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        before = len(silent_display.connections)
        program = start(desktop, [tessary, mode], env)
        wait(lambda: len(silent_display.connections) > before, 20, "it never connected")
        program.process.send_signal(number)
        # The normal end, at once: not the silent display's status 1 seconds later.
        status, errors = finish(program, timeout=30)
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


# Another user made the settings folder in a shared sticky folder, open to all, with the
# settings file a link to a file of the user's: the user's save writes nothing, deletes
# nothing, and says why once.
@pytest.mark.skipif(os.geteuid() != 0, reason="making two users needs the superuser")
def test_a_settings_folder_of_another_user_is_never_saved_in(tessary, desktop):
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

        env = {"HOME": home, "XDG_CONFIG_HOME": shared, "GDK_BACKEND": "x11",
               "NO_AT_BRIDGE": "1"}
        # setpriv replaces itself with the program: the pid is the dialog's.
        dialog = start(desktop, as_user(owner_uid, owner_gid, [program, "/c"]), env)
        form = press_return_in_window_of(desktop, dialog, "the dialog")  # Ok
        press_return_in_window_of(desktop, dialog, "the message that says why", besides=(form,))
        status, errors = finish(dialog, timeout=30)
        assert status == 0, f"status {status}: {errors}"
        told = [line for line in errors.splitlines() if "not saved" in line]
        assert len(told) == 1, f"told {len(told)} times: {errors}"
        assert folder in told[0] and "belongs to another user" in told[0], errors
        assert not os.path.lexists(target), "the save wrote through the other user's link"
        with open(kept) as f:
            assert f.read() == "the user's own\n", "the clean-up touched the user's file"
    finally:
        shutil.rmtree(base, ignore_errors=True)
