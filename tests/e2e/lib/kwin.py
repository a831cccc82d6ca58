"""A virtual KWin of a test's own (kwin_wayland --virtual) as a desktop kind: run as the
unprivileged account with its own runtime folder, session bus (dbus-run-session),
configuration and data folder.

KWin hands out its screenshots and fake input only to programs that a desktop entry under
XDG_DATA_DIRS names by path: the entries are installed in the desktop's data folder
(`data/share/applications`) before KWin starts. Screenshots come through kwin_screenshots.py
(ScreenShot2, so each is one whole frame), keys and pointer moves through the kwin_fake_input
helper of the build; each output shows a picture of the test's through swaybg, a background
layer client.
"""

import os
import shutil
import subprocess
import time

import picture as pictures

from desktop import WAIT, wait
from wayland_desktop import Compositor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
# The Linux input codes of the keys the tests type, by their X keysym names.
KEYS = {"Escape": 1, "space": 57, "x": 45}
SOCKET = "wayland-k"


def install(tessary, prefix):
    """The program as `cmake --install` puts it under the prefix: bin/tessary and the settings
    entry, by the package's own rule (which writes the program's path into it)."""
    os.makedirs(os.path.join(prefix, "bin"), exist_ok=True)
    program = os.path.join(prefix, "bin", "tessary")
    shutil.copy2(tessary, program)
    os.chmod(program, 0o755)
    done = subprocess.run(
        ["cmake", f"-DCMAKE_INSTALL_PREFIX={prefix}",
         f"-Dtessary_entry={ROOT}/packaging/linux/tessary-settings.desktop",
         "-Dtessary_entry_folder=share/applications", "-Dtessary_program=bin/tessary",
         "-P", os.path.join(ROOT, "cmake", "install-settings-entry.cmake")],
        capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, f"the settings entry's install rule failed: {done.stderr}"
    return program


def built(name):
    """A program of the native build (build/linux, or TESSARY_LINUX_BUILD)."""
    build = os.environ.get("TESSARY_LINUX_BUILD") or os.path.join(ROOT, "build", "linux")
    return os.path.join(os.path.abspath(build), name)


def entry(name, exec_line, interfaces_key, interface):
    return (f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_line}\n"
            f"NoDisplay=true\n{interfaces_key}={interface}\n")


class KWin(Compositor):
    """outputs side by side, each `size` logical pixels at `scale`. entries: {file name: text}
    installed as desktop entries; kwinrc: its text. The native program is installed in the
    data folder as the package installs it (.program), its settings entry naming it there, and
    started there when a test starts the build's."""

    kind = "kwin"

    def __init__(self, work=None, account=None, outputs=1, size=(1024, 768), scale=1,
                 entries=None, kwinrc="", fake_input=None, tessary=None):
        fake_input = fake_input or built(os.path.join("tests", "kwin_fake_input"))
        self._tessary = tessary or built("tessary")
        assert os.path.exists(self._tessary), f"no {self._tessary}: build the linux preset"
        assert fake_input and os.path.exists(fake_input), \
            f"no fake input helper {fake_input}: build the linux preset"
        self._fake_input_build = fake_input
        self._entries, self._kwinrc = entries or {}, kwinrc
        self.size, self.scale = size, scale
        self.output_names = [f"Virtual-{i}" for i in range(outputs)]
        self._keys = self._shots = self.pointer_at = None
        self.shot_error = None
        super().__init__(work, account, None, SOCKET)
        try:
            address_file = os.path.join(self.runtime, "bus-address")
            self.bus = wait(lambda: os.path.exists(address_file) and open(address_file).read()
                            .strip(), WAIT, lambda _: f"KWin's session bus did not start: "
                            f"{self.log()}")
            self._base["DBUS_SESSION_BUS_ADDRESS"] = self.bus
            self._keys = self._helper([self.fake_input], "ready")
            # Fake input moves the pointer only by steps: from the corner it was pushed to, it
            # is where the steps took it.
            self.move_by(-100000, -100000)
            self.pointer_at = (0, 0)
        except BaseException:
            self.close()  # the caller has no KWin to close
            raise

    def server_command(self):
        """The data folder made (KWin reads the entries as it starts), then KWin's command."""
        self.data = os.path.join(self.work, "data")
        os.makedirs(os.path.join(self.data, "share", "applications"))
        # Its file capability (cap_sys_resource) stops exec by root in a container: a plain copy.
        kwin = self._copy(shutil.which("kwin_wayland"), "kwin_wayland")
        self.fake_input = self._copy(self._fake_input_build, "kwin_fake_input")
        # Debian's interpreter (python3-dbus), as a copy of its own: KWin takes the first entry
        # that names a program, and Debian's own entry names /usr/bin/python3.11.
        self.python = self._copy(os.path.realpath("/usr/bin/python3"), "python3-screenshots")
        screenshots = os.path.join(HERE, "kwin_screenshots.py")
        entries = {
            "tessary-tests-screenshots.desktop": entry(
                "tests' screenshots", f"{self.python} {screenshots}",
                "X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2"),
            "tessary-tests-fake-input.desktop": entry(
                "tests' keys", self.fake_input, "X-KDE-Wayland-Interfaces",
                "org_kde_kwin_fake_input"),
            **self._entries,
        }
        for name, text in entries.items():
            self.install_entry(name, text)
        self.program = install(self._tessary, self.data)
        config = os.path.join(self.data, "config")
        os.mkdir(config)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write(self._kwinrc)
        for root, dirs, files in os.walk(self.data):
            for name in dirs:
                os.chmod(os.path.join(root, name), 0o755)
            for name in files:
                path = os.path.join(root, name)
                os.chmod(path, os.stat(path).st_mode | 0o444)
            self.account.own(root)
        self._base.update(XDG_DATA_DIRS=os.path.join(self.data, "share") + ":/usr/share",
                          XDG_CONFIG_DIRS=config + ":/etc/xdg", XDG_CURRENT_DESKTOP="KDE")
        width, height = self.size
        # The session bus's address comes out through a file: clients join KWin's bus.
        script = 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus-address"; exec "$@"'
        return ["dbus-run-session", "--", "sh", "-c", script, "sh", kwin, "--virtual",
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                "--socket", SOCKET, "--width", str(width), "--height", str(height),
                "--output-count", str(len(self.output_names)), "--scale", str(self.scale)]

    def _copy(self, source, name):
        copy = os.path.join(self.data, name)
        shutil.copyfile(source, copy)
        os.chmod(copy, 0o755)
        return copy

    def install_entry(self, name, text):
        path = os.path.join(self.data, "share", "applications", name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)

    def reachable(self, path):
        if path == self._tessary:
            return self.program
        # What lies in the desktop's own folder runs where it is: KWin's entries name it there.
        if path.startswith(self.work + os.sep):
            return path
        return super().reachable(path)

    # Helpers that answer a line for each line --------------------------------------------

    def _helper(self, argv, greeting):
        helper = self.start(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=None)
        answer = self._read(helper)
        assert answer == [greeting], f"{argv[0]} answered {answer}: {self.log()}"
        return helper

    @staticmethod
    def _read(helper):
        return helper.process.stdout.readline().decode().split()

    def _ask(self, helper, line):
        helper.process.stdin.write(f"{line}\n".encode())
        helper.process.stdin.flush()
        return self._read(helper)

    # The screen ----------------------------------------------------------------------------

    def outputs(self):
        width, height = (v * self.scale for v in self.size)
        return {name: (n * width, 0, width, height) for n, name in enumerate(self.output_names)}

    def screenshot(self, area=None):
        """One frame as KWin composes it: of an output by name, of an area (x, y, width,
        height in the desktop's logical pixels), or of the first output; None when KWin gives
        none (why: shot_error)."""
        if self._shots is None:
            self._shots = self._helper([self.python, os.path.join(HERE, "kwin_screenshots.py")],
                                       "ok")
        output = area if isinstance(area, str) else self.output_names[0]
        path = os.path.join(self.home, f"shot-{time.monotonic_ns()}.ppm")
        where = " ".join(str(v) for v in area) if area and not isinstance(area, str) else ""
        answer = self._ask(self._shots, f"{output} {path} {where}".rstrip())
        if answer[:1] != ["ok"]:
            self.shot_error = " ".join(answer)
            return None
        return pictures.taken(path)

    def show(self, picture, output=None):
        """The picture as an output's background (swaybg), once KWin shows it there."""
        output = output or self.output_names[0]
        path = os.path.join(self.home, f"background-{output}.png")
        picture.save(path)
        self.account.own(path)
        self.start(["swaybg", "-o", output, "-i", path, "-m", "fill"])
        self.wait_for_picture(picture, output, f"the background of {output} "
                              f"(the last shot: {self.shot_error or 'another picture'})")

    # Input ---------------------------------------------------------------------------------

    def key(self, *names):
        for name in names:
            answer = self._ask(self._keys, f"key {KEYS[name]}")
            assert answer == ["ok"], f"the fake input answered {answer} to {name}"

    def move_by(self, dx, dy):
        """The pointer moved by (dx, dy) in the desktop's logical pixels."""
        answer = self._ask(self._keys, f"motion {dx} {dy}")
        assert answer == ["ok"], f"the fake input answered {answer} to a move"
        if getattr(self, "pointer_at", None):
            width, height = self.size
            x, y = self.pointer_at
            self.pointer_at = (min(max(x + dx, 0), width * len(self.output_names) - 1),
                               min(max(y + dy, 0), height - 1))

    def move(self, x, y):
        """The pointer to (x, y) of the layout, in its logical pixels."""
        self.move_by(x - self.pointer_at[0], y - self.pointer_at[1])
