"""The tests' own Wayland compositor (tests/wayland_compositor), run as the unprivileged account
with its own XDG_RUNTIME_DIR: outputs TEST-1, TEST-2, ... side by side, each showing a picture
of the test's; the standard capture protocol, layer-shell and a seat; every request checked
against the protocols.

Its control socket answers a line for a line: .shown(output) is what an output shows now (the
cover's last frame, or its picture), .key() presses and releases a key on the cover, .move()
moves the pointer over it, .status() counts capture sessions and frames. A protocol violation
ends the compositor with the violation in its log (.violation()).
"""

import os
import shutil
import socket

from PIL import Image

from wayland_desktop import Compositor

SOCKET = "wayland-t"


class TestCompositor(Compositor):
    __test__ = False  # not a test class
    kind = "test-compositor"

    def __init__(self, work=None, account=None, build=None, outputs=(), options=()):
        """outputs: [(picture, transform)], transform 0 or 90; options: the compositor's."""
        self._build, self._outputs, self._options = build, list(outputs), list(options)
        self.pictures = {f"TEST-{n}": picture for n, (picture, _) in enumerate(outputs, 1)}
        self._control = None
        super().__init__(work, account, None, SOCKET)
        try:
            self._control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._control.settimeout(20)
            self._control.connect(os.path.join(self.runtime, SOCKET + ".control"))
            self._replies = self._control.makefile("r")
        except BaseException:
            self.close()
            raise

    def server_command(self):
        files = os.path.join(self.work, "files")
        os.mkdir(files)
        os.chmod(files, 0o755)
        program = os.path.join(files, "test_compositor")
        shutil.copy2(os.path.join(self._build, "tests", "wayland_compositor", "test_compositor"),
                     program)
        os.chmod(program, 0o755)
        argv = [program, "--socket", SOCKET]
        for number, (picture, transform) in enumerate(self._outputs, 1):
            path = os.path.join(files, f"picture-{number}.ppm")
            picture.save(path)
            os.chmod(path, 0o644)
            argv += ["--picture", path] + (["--transform", str(transform)] if transform else [])
        return argv + self._options

    def ask(self, line):
        self._control.sendall((line + "\n").encode())
        reply = self._replies.readline().strip()
        assert reply, f"the test compositor did not answer {line!r}: {self.violation() or self.log()}"
        return reply

    def shown(self, output="TEST-1"):
        """(what, picture): what is 'cover N' (its commits so far) or 'picture'."""
        path = os.path.join(self.home, "shown.ppm")
        what = self.ask(f"show {output} {path}")
        assert what.startswith(("cover", "picture")), what
        try:
            with Image.open(path) as shot:
                return what, shot.convert("RGB")
        finally:
            os.unlink(path)

    def outputs(self):
        return {name: (0, 0, *picture.size) for name, picture in self.pictures.items()}

    def screenshot(self, area=None):
        return self.shown(area or "TEST-1")[1]

    def key(self, *names, delay=0):
        for name in names:
            answer = self.ask(f"key {name}")
            assert answer == "ok", f"the key {name}: {answer}"

    def move(self, x, y):
        """The pointer to (x, y) on the cover that has it."""
        answer = self.ask(f"motion {x} {y}")
        assert answer == "ok", f"the move to {x}, {y}: {answer}"

    def status(self):
        """{'sessions': n, 'ready': n, 'failed': n}"""
        words = self.ask("status").split()
        return {words[i]: int(words[i + 1]) for i in range(0, len(words), 2)}

    def violation(self):
        """The compositor's protocol violation line, or None while it runs without one."""
        lines = [line for line in self.log().splitlines() if "protocol violation" in line]
        return lines[-1] if lines else None

    def close(self):
        if self._control:
            self._control.close()
        super().close()
