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
import secrets
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

import xdisplay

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


class Session:
    """A fresh Xvfb, a home for the account with its ~/.xscreensaver, and the daemon on them.
    The hack is the one program of the daemon's list: a command line whose first word is the
    program. Use it in a with block: everything it started ends with it."""

    def __init__(self, hack, artifacts, settings=None, account=None):
        self.account = account or Account()
        # Lines of ~/.xscreensaver over the ones written here, by resource name.
        self.settings = dict(settings or {})
        self.dir = tempfile.mkdtemp(prefix="tessary-daemon-")
        os.chmod(self.dir, 0o755)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home, 0o700)
        self.account.own(self.home)
        self.artifacts = artifacts
        words = shlex.split(hack)
        self.program = self._reachable(words[0])
        self.hack = shlex.join([self.program] + words[1:])
        self.xvfb = self.daemon = None
        self.display_name = None
        self._saved_environment = {}
        self.reaped = {}  # pid: wait status of orphans that came to us

    def _reachable(self, program):
        """The program where the account can run it: a build folder under a home it cannot
        enter is copied to the session's own folder."""
        path = shutil.which(program) or program
        if not os.path.isabs(path) or self.account.can_execute(path):
            return path
        copy = os.path.join(self.dir, os.path.basename(path))
        shutil.copy2(path, copy)
        os.chmod(copy, 0o755)
        return copy

    # Set-up ------------------------------------------------------------------------------

    def __enter__(self):
        try:
            become_subreaper()
            self._start_display()
            self._write_settings()
            self._start_daemon()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start_display(self):
        cookie = secrets.token_hex(16)
        server_auth = os.path.join(self.dir, "server.auth")
        # The server takes every cookie of its file whatever display number it names.
        subprocess.run(["xauth", "-q", "-f", server_auth, "add", ":0", ".", cookie],
                       check=True, timeout=30, stderr=subprocess.DEVNULL)
        with open(os.path.join(self.dir, "xvfb.log"), "wb") as log:
            self.xvfb, self.display_name = xdisplay.start_xvfb(SCREEN, log, "-auth", server_auth)
        self.xauthority = os.path.join(self.home, ".Xauthority")
        subprocess.run(["xauth", "-q", "-f", self.xauthority, "add", self.display_name, ".",
                        cookie], check=True, timeout=30, stderr=subprocess.DEVNULL)
        self.account.own(self.xauthority)
        # This process looks at the display too, until the session ends.
        self._saved_environment = {name: os.environ.get(name)
                                   for name in ("DISPLAY", "XAUTHORITY")}
        os.environ["DISPLAY"] = self.display_name
        os.environ["XAUTHORITY"] = self.xauthority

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

    def environment(self):
        return {
            "HOME": self.home,
            "DISPLAY": self.display_name,
            "XAUTHORITY": self.xauthority,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "PATH": "/usr/libexec/xscreensaver:/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
        }

    def _start_daemon(self):
        log = open(os.path.join(self.dir, "xscreensaver.log"), "wb")
        self.daemon = subprocess.Popen(
            self.account.command(["xscreensaver", "--no-splash", "--verbose"],
                                 self.environment()),
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.daemon.poll() is not None:
                raise RuntimeError(f"xscreensaver ended at once: {self._log('xscreensaver.log')}")
            if self.command("-time")[0] == 0:
                return
            time.sleep(0.2)
        raise RuntimeError(f"xscreensaver did not answer: {self._log('xscreensaver.log')}")

    # Driving the daemon ------------------------------------------------------------------

    def command(self, *args):
        """(status, output) of xscreensaver-command."""
        done = subprocess.run(
            self.account.command(["xscreensaver-command", *args], self.environment()),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            timeout=30)
        return done.returncode, done.stdout.decode(errors="replace").strip()

    def hack_processes(self):
        """Pids of the live processes that run the hack's program below this one: the
        daemon's descendants and orphans that came to us alike, never another session's."""
        parents, programs = {}, {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[0] != "Z":
                parents[int(entry)] = int(fields[1])
                programs[int(entry)] = argv[0].decode(errors="replace")

        def below_us(pid):
            for _ in range(64):
                pid = parents.get(pid)
                if pid is None:
                    return False
                if pid == os.getpid():
                    return True
            return False

        names = (self.program, os.path.basename(self.program))
        return [pid for pid, program in programs.items() if program in names and below_us(pid)]

    def wait_for_hack(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pids = self.hack_processes()
            if pids:
                return pids
            time.sleep(0.05)
        return []

    def wait_for_exit(self, pid, timeout):
        """The wait status of a hack once it has ended and come to us, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.reap()
            if pid in self.reaped:
                return self.reaped[pid]
            time.sleep(0.02)
        return None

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
        return self._log("xscreensaver.log")

    def _log(self, name):
        try:
            with open(os.path.join(self.dir, name), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    # Clean-up ----------------------------------------------------------------------------

    def close(self):
        for pid in self.hack_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for process in (self.daemon, self.xvfb):
            if process and process.poll() is None:
                xdisplay.end_process(process)
        self.reap()
        for name, value in self._saved_environment.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        if self.artifacts:
            for name in ("xscreensaver.log", "xvfb.log"):
                if os.path.exists(os.path.join(self.dir, name)):
                    shutil.copy(os.path.join(self.dir, name), self.artifacts)
        shutil.rmtree(self.dir, ignore_errors=True)


def describe_status(status):
    if status is None:
        return "still running"
    if os.WIFEXITED(status):
        return f"exit {os.WEXITSTATUS(status)}"
    if os.WIFSIGNALED(status):
        return f"ended by signal {signal.Signals(os.WTERMSIG(status)).name}"
    return f"wait status {status}"
