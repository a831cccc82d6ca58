"""A virtual KWin of a test's own (kwin_wayland --virtual), as the unprivileged account, with
its own XDG_RUNTIME_DIR, session bus (dbus-run-session), configuration and data folder.

KWin hands out its screenshots and fake input only to programs that a desktop entry under
XDG_DATA_DIRS names by path: the tests install entries in the session's data folder
(`data/applications`) before KWin starts. The tests' own screenshots come through
kwin_screenshots.py, keys and pointer moves through the kwin_fake_input helper of the build;
each output shows a known picture through swaybg, a background layer client.
"""

import os
import shutil
import subprocess

from PIL import Image

from desktop import WAIT, wait
from wayland_desktop import Compositor

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_ESC, KEY_SPACE = 1, 57


def entry(name, exec_line, interfaces_key, interface):
    return (f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_line}\n"
            f"NoDisplay=true\n{interfaces_key}={interface}\n")


class KWin(Compositor):
    kind = "kwin"

    def __init__(self, work=None, account=None, fake_input=None, outputs=1, size=(1024, 768),
                 scale=1, entries=None, kwinrc="", prepare=None):
        """entries: {file name: text} installed as desktop entries; kwinrc: its text;
        prepare(data folder): called before KWin starts, to install programs there."""
        self._settings = dict(fake_input=fake_input, outputs=outputs, size=size, scale=scale,
                              entries=entries or {}, kwinrc=kwinrc, prepare=prepare)
        self.output_names = [f"Virtual-{i}" for i in range(outputs)]
        self._keys = self._shots = None
        super().__init__(work, account, None, "wayland-k")
        try:
            address_file = os.path.join(self.runtime, "bus-address")
            wait(lambda: (os.path.exists(address_file) and open(address_file).read().strip())
                 or not self.server.running(), WAIT)
            assert self.server.running(), f"KWin's session bus did not start: {self.log()}"
            self.bus = open(address_file).read().strip()
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
            self._keys = self._helper([self.fake_input], "ready")
        except BaseException:
            self.close()
            raise

    def server_command(self):
        settings = self._settings
        self.data = os.path.join(self.work, "data")
        applications = os.path.join(self.data, "share", "applications")
        os.makedirs(applications)
        # Its file capability (cap_sys_resource) stops exec by root in a container: a plain copy.
        kwin = os.path.join(self.data, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        self.fake_input = os.path.join(self.data, "kwin_fake_input")
        shutil.copyfile(settings["fake_input"], self.fake_input)
        os.chmod(self.fake_input, 0o755)
        # Debian's interpreter (python3-dbus), as a copy of its own: KWin takes the first entry
        # that names a program, and Debian's own entry names /usr/bin/python3.11.
        self.python = os.path.join(self.data, "python3-screenshots")
        shutil.copyfile(os.path.realpath("/usr/bin/python3"), self.python)
        os.chmod(self.python, 0o755)
        screenshots = os.path.join(HERE, "kwin_screenshots.py")
        entries = {
            "tessary-tests-screenshots.desktop": entry(
                "tests' screenshots", f"{self.python} {screenshots}",
                "X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2"),
            "tessary-tests-fake-input.desktop": entry(
                "tests' keys", self.fake_input, "X-KDE-Wayland-Interfaces",
                "org_kde_kwin_fake_input"),
            **settings["entries"],
        }
        for name, text in entries.items():
            self.install_entry(name, text)
        if settings["prepare"]:
            settings["prepare"](self.data)
        config = os.path.join(self.data, "config")
        os.mkdir(config)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write(settings["kwinrc"])
        for root, dirs, files in os.walk(self.data):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
            for name in files:
                path = os.path.join(root, name)
                os.chmod(path, os.stat(path).st_mode | 0o444)
            self.account.own(root)
        self.env.update(XDG_DATA_DIRS=os.path.join(self.data, "share") + ":/usr/share",
                        XDG_CONFIG_DIRS=config + ":/etc/xdg", XDG_CURRENT_DESKTOP="KDE")
        width, height = settings["size"]
        # The session bus's address comes out through a file: clients join KWin's bus.
        script = 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus-address"; exec "$@"'
        return ["dbus-run-session", "--", "sh", "-c", script, "sh", kwin, "--virtual",
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                "--socket", "wayland-k", "--width", str(width), "--height", str(height),
                "--output-count", str(settings["outputs"]), "--scale", str(settings["scale"])]

    def install_entry(self, name, text):
        path = os.path.join(self.data, "share", "applications", name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)

    def _helper(self, argv, greeting):
        """A helper of the account's that answers a line for each line it is given."""
        helper = self.start(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        answer = helper.process.stdout.readline().decode().strip()
        assert answer == greeting, f"{argv[0]} answered {answer!r}: {self.log()}"
        return helper

    def _ask(self, helper, line):
        helper.process.stdin.write((line + "\n").encode())
        helper.process.stdin.flush()
        return helper.process.stdout.readline().decode().split()

    def key(self, *codes, delay=0):
        """Key presses and releases by Linux input code (KEY_ESC, KEY_SPACE)."""
        for code in codes:
            answer = self._ask(self._keys, f"key {code}")
            assert answer == ["ok"], f"the fake input answered {answer}"

    def move_by(self, dx, dy):
        """The pointer moved by (dx, dy) in the desktop's units."""
        answer = self._ask(self._keys, f"motion {dx} {dy}")
        assert answer == ["ok"], f"the fake input answered {answer}"

    def outputs(self):
        return {name: None for name in self.output_names}

    def screenshot(self, area=None):
        """An output's picture as KWin composes it (the first output's by default), or None
        when KWin gives none."""
        output = area or self.output_names[0]
        if self._shots is None:
            self._shots = self._helper([self.python, os.path.join(HERE, "kwin_screenshots.py")],
                                       "ok")
        path = os.path.join(self.home, f"shot-{output}.ppm")
        answer = self._ask(self._shots, f"{output} {path}")
        if answer[:1] != ["ok"]:
            self.shot_error = " ".join(answer)
            return None
        try:
            with Image.open(path) as shot:
                return shot.convert("RGB")
        finally:
            os.unlink(path)

    def show(self, picture, output=None):
        """The picture as the output's background (swaybg), once KWin shows it there."""
        output = output or self.output_names[0]
        path = os.path.join(self.home, f"background-{output}.png")
        picture.save(path)
        self.account.own(path)
        self.start(["swaybg", "-o", output, "-i", path, "-m", "fill"])
        self.wait_for_picture(picture, output, f"the background of {output}")

    def close(self):
        for helper in (self._keys, self._shots):
            if helper and helper.running():
                helper.process.stdin.close()
        super().close()
