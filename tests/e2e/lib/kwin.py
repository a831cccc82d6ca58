"""A virtual KWin of a test's own (kwin_wayland --virtual), as the unprivileged account, with
its own XDG_RUNTIME_DIR, session bus (dbus-run-session), configuration and data folder.

KWin hands out its screenshots and fake input only to programs that a desktop entry under
XDG_DATA_DIRS names by path: the tests install entries in the session's data folder
(`data/applications`) before KWin starts. The tests' own screenshots come through
kwin_screenshots.py, keys through the kwin_fake_input helper of the build; each output shows a
known picture through swaybg, a background layer client.
"""

import os
import shutil
import subprocess
import tempfile
import time

from picture import Picture
from sway import START_TIMEOUT, Compositor

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_ESC, KEY_SPACE = 1, 57


def entry(name, exec_line, interfaces_key, interface):
    return (f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_line}\n"
            f"NoDisplay=true\n{interfaces_key}={interface}\n")


class KWin(Compositor):
    def __init__(self, account, fake_input, outputs=1, size=(1024, 768), scale=1, entries=None,
                 kwinrc="", prepare=None):
        """entries: {file name: text} installed as desktop entries; kwinrc: its text;
        prepare(data folder): called before KWin starts, to install programs there."""
        self.data = tempfile.mkdtemp(prefix="tessary-kwin-")
        os.chmod(self.data, 0o755)
        applications = os.path.join(self.data, "share", "applications")
        os.makedirs(applications)
        # Its file capability (cap_sys_resource) stops exec by root in a container: a plain copy.
        kwin = os.path.join(self.data, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        self.fake_input = os.path.join(self.data, "kwin_fake_input")
        shutil.copyfile(fake_input, self.fake_input)
        os.chmod(self.fake_input, 0o755)
        # Debian's interpreter (python3-dbus), as a copy of its own: KWin takes the first entry
        # that names a program, and Debian's own entry names /usr/bin/python3.11.
        python = os.path.join(self.data, "python3-screenshots")
        shutil.copyfile(os.path.realpath("/usr/bin/python3"), python)
        os.chmod(python, 0o755)
        self.python = python
        screenshots = os.path.join(HERE, "kwin_screenshots.py")
        all_entries = {
            "tessary-tests-screenshots.desktop": entry(
                "tests' screenshots", f"{python} {screenshots}",
                "X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2"),
            "tessary-tests-fake-input.desktop": entry(
                "tests' keys", self.fake_input, "X-KDE-Wayland-Interfaces",
                "org_kde_kwin_fake_input"),
        }
        all_entries.update(entries or {})
        for name, text in all_entries.items():
            self.install_entry(name, text)
        if prepare:
            prepare(self.data)
        config = os.path.join(self.data, "config")
        os.mkdir(config)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write(kwinrc)
        for root, dirs, files in os.walk(self.data):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
            for name in files:
                path = os.path.join(root, name)
                os.chmod(path, os.stat(path).st_mode | 0o444)
            account.own(root)
        self.output_names = [f"Virtual-{i}" for i in range(outputs)]
        width, height = size
        # The session bus's address comes out through a file: clients join KWin's bus.
        script = ('echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus-address"; exec "$@"')
        argv = ["dbus-run-session", "--", "sh", "-c", script, "sh", kwin, "--virtual",
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                "--socket", "wayland-k", "--width", str(width), "--height", str(height),
                "--output-count", str(outputs), "--scale", str(scale)]
        super().__init__(account, argv, "wayland-k",
                         {"XDG_DATA_DIRS": os.path.join(self.data, "share") + ":/usr/share",
                          "XDG_CONFIG_DIRS": config + ":/etc/xdg", "XDG_CURRENT_DESKTOP": "KDE"})
        self._keys = self._shots = None
        try:
            address_file = os.path.join(self.runtime, "bus-address")
            deadline = time.monotonic() + START_TIMEOUT
            while not (os.path.exists(address_file) and open(address_file).read().strip()):
                if self.server.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"KWin's session bus did not start: {self.log()}")
                time.sleep(0.05)
            self.bus = open(address_file).read().strip()
            self._base.update(XDG_DATA_DIRS=os.path.join(self.data, "share") + ":/usr/share",
                              XDG_CURRENT_DESKTOP="KDE", DBUS_SESSION_BUS_ADDRESS=self.bus)
            self._keys = self._helper([self.fake_input], "ready")
        except BaseException:
            self.stop()  # the caller has no KWin to stop
            raise

    def install_entry(self, name, text):
        path = os.path.join(self.data, "share", "applications", name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)

    def _helper(self, argv, greeting):
        process = subprocess.Popen(self.command(argv), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.processes.append(process)
        answer = process.stdout.readline().strip()
        if answer != greeting:
            raise RuntimeError(f"{argv[0]} answered {answer!r}: {self.log()}")
        return process

    def _ask(self, process, line):
        process.stdin.write(line + "\n")
        process.stdin.flush()
        return process.stdout.readline().split()

    def key(self, code):
        answer = self._ask(self._keys, f"key {code}")
        assert answer == ["ok"], f"the fake input answered {answer}"

    def move(self, dx, dy):
        """The pointer moved by (dx, dy) in the desktop's units."""
        answer = self._ask(self._keys, f"motion {dx} {dy}")
        assert answer == ["ok"], f"the fake input answered {answer}"

    def shot(self, output, area=None):
        """The output's picture as KWin composes it, or None when KWin gives none; with area
        (x, y, width, height in the desktop), that part of it."""
        if self._shots is None:
            self._shots = self._helper([self.python, os.path.join(HERE, "kwin_screenshots.py")],
                                       "ok")
        path = os.path.join(self.home, f"shot-{output}.ppm")
        where = " ".join(str(v) for v in area) if area else ""
        answer = self._ask(self._shots, f"{output} {path} {where}".rstrip())
        if answer[:1] != ["ok"]:
            self.shot_error = " ".join(answer)
            return None
        try:
            return Picture.read_ppm(path)
        finally:
            os.unlink(path)

    # The sway tests' name for a screenshot, so that their waits serve here too.
    grim = shot

    def show(self, output, picture):
        """The picture as the output's background (swaybg), once KWin shows it there."""
        path = os.path.join(self.home, f"background-{output}.png")
        picture.write_png(path)
        self.account.own(path)
        self.start(["swaybg", "-o", output, "-i", path, "-m", "fill"])
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            shot = self.shot(output)
            if shot and shot.rgb == picture.rgb:
                return
            time.sleep(0.1)
        raise RuntimeError(f"{output} does not show its picture (the last shot: "
                           f"{getattr(self, 'shot_error', 'of another picture')})")

    def stop(self):
        for process in (self._keys, self._shots):
            if process and process.poll() is None:
                process.stdin.close()
        super().stop()
        shutil.rmtree(self.data, ignore_errors=True)
