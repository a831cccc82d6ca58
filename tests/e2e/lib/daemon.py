"""The XScreenSaver daemon on a virtual display of its own, as the end-to-end tests drive it.

XScreenSaver will not run hacks as root, so when the tests run as root the daemon and its hacks
run as an unprivileged user of their own. Only that user and this process may connect to the
display (an xauth cookie), and everything the daemon reads or writes lives in a throw-away home.
This process makes itself the reaper of orphans: the daemon's graphics process does not wait for
the hack it ends, so the hack's exit status comes here.
"""

import ctypes
import fcntl
import os
import pwd
import shlex
import shutil
import signal
import subprocess

import psutil

from desktop import wait
from x_desktop import XDesktop

USER = "tessary-e2e"
SCREEN = "1024x768"
_PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Account:
    """Whom the daemon runs as: the unprivileged test user when we are root, else ourselves."""

    def __init__(self):
        if os.geteuid() == 0:
            # Test processes running side by side may come here at once.
            with open("/tmp/tessary-e2e-account.lock", "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                try:
                    pwd.getpwnam(USER)
                except KeyError:
                    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                                    "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                                    USER], check=True, timeout=60)
            entry = pwd.getpwnam(USER)
            self.name, self.uid, self.gid = USER, entry.pw_uid, entry.pw_gid
        else:
            self.name, self.uid, self.gid = pwd.getpwuid(os.geteuid()).pw_name, os.geteuid(), None

    def command(self, argv, env):
        """argv run as this account with exactly the environment env."""
        prefix = ["runuser", "-u", self.name, "--"] if self.gid is not None else []
        return prefix + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + list(argv)

    def own(self, path):
        if self.gid is not None:
            os.chown(path, self.uid, self.gid)

    def can_execute(self, path):
        test = self.command(["test", "-x", path], {"PATH": "/usr/bin:/bin"})
        return subprocess.run(test, timeout=30).returncode == 0


class XScreenSaver(XDesktop):
    """An Xvfb only this process and the account may use, a home for the account with its
    ~/.xscreensaver, and the daemon on them once start_daemon() is called. The hack is the one
    program of the daemon's list: a command line whose first word is the program."""

    kind = "xscreensaver"

    def __init__(self, hack, settings=None, account=None):
        self.account = account or Account()
        super().__init__(size=SCREEN, cookie_for=self.account)
        # Lines of ~/.xscreensaver over the ones written here, by resource name.
        self.settings = dict(settings or {})
        self.home = os.path.join(self.work, "home")
        words = shlex.split(hack)
        self.program = self._reachable(words[0])
        self.hack = shlex.join([self.program] + words[1:])
        self.display_name = self.display
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        self.daemon = None
        self.reaped = {}  # pid: wait status of orphans that came to us
        become_subreaper()

    def _reachable(self, program):
        """The program where the account can run it: a build folder under a home it cannot
        enter is copied to the session's own folder."""
        path = shutil.which(program) or program
        if not os.path.isabs(path) or self.account.can_execute(path):
            return path
        copy = os.path.join(self.work, os.path.basename(path))
        shutil.copy2(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _write_settings(self):
        """One hack, no fade, no lock, nothing between it and the screen; hacks that load
        pictures get the desktop (Debian's default gives them a test card)."""
        path = os.path.join(self.home, ".xscreensaver")
        lines = {"mode": "one", "selected": "0", "timeout": "0:01:00", "cycle": "0:00:00",
                 "lock": "False", "fade": "False", "unfade": "False", "splash": "False",
                 "dpmsEnabled": "False", "grabDesktopImages": "True", **self.settings}
        with open(path, "w") as f:
            f.write("".join(f"{name}: {value}\n" for name, value in lines.items()))
            f.write("programs: \\\n"
                    f"  {self.hack} \\n\\\n"
                    "\n")
        self.account.own(path)

    def base_environment(self, inherit):
        """The account's own, never the tests'."""
        return {"HOME": self.home, "LANG": "C.UTF-8",
                "PATH": "/usr/libexec/xscreensaver:/usr/local/bin:/usr/bin:/bin"}

    def command(self, argv, env):
        return self.account.command(argv, env), None

    def start_daemon(self):
        """The daemon, once it answers."""
        self._write_settings()
        self.daemon = self.start(["xscreensaver", "--no-splash", "--verbose"],
                                 name="xscreensaver")
        wait(lambda: not self.daemon.running() or self.ask("-time")[0] == 0, 30,
             lambda _: f"xscreensaver did not answer: {self.log()}")
        assert self.daemon.running(), f"xscreensaver ended at once: {self.log()}"
        return self

    # Driving the daemon ------------------------------------------------------------------

    def ask(self, *args):
        """(status, output) of xscreensaver-command."""
        done = self.run(["xscreensaver-command", *args], timeout=30)
        return done.returncode, (done.stdout + done.stderr).strip()

    def hack_processes(self):
        """Pids of the live processes that run the hack's program below this one: the
        daemon's descendants and orphans that came to us alike, never another session's."""
        names = (self.program, os.path.basename(self.program))
        found = []
        for process in psutil.Process().children(recursive=True):
            try:
                if process.status() != psutil.STATUS_ZOMBIE and (
                        process.cmdline() or [""])[0] in names:
                    found.append(process.pid)
            except psutil.NoSuchProcess:
                continue
        return found

    def wait_for_hack(self, timeout):
        return wait(self.hack_processes, timeout) or []

    def wait_for_exit(self, pid, timeout):
        """The wait status of a hack once it has ended and come to us, or None."""
        def reaped():
            self.reap()
            return pid in self.reaped
        return self.reaped[pid] if wait(reaped, timeout, step=0.02) else None

    def reap(self):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self.reaped[pid] = status

    def log(self):
        return self.daemon.output() if self.daemon else ""

    def close(self):
        for pid in self.hack_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        super().close()
        self.reap()


def describe_status(status):
    if status is None:
        return "still running"
    if os.WIFEXITED(status):
        return f"exit {os.WEXITSTATUS(status)}"
    if os.WIFSIGNALED(status):
        return f"ended by signal {signal.Signals(os.WTERMSIG(status)).name}"
    return f"wait status {status}"
