"""The tests' own Wayland compositor (tests/wayland_compositor), run as the unprivileged account
with its own XDG_RUNTIME_DIR: outputs TEST-1, TEST-2, ... side by side, each showing a picture
of the test's; the standard capture protocol, layer-shell and a seat; every request checked
against the protocols.

Its control socket answers a line for a line: .show(output) is what an output shows now (the
cover's last frame, or its picture), .key() presses and releases a key on the cover, .move()
moves the pointer over it, .status() counts
capture sessions and frames. A protocol violation ends the compositor with the violation in its
log (.violation()).
"""

import os
import shutil
import socket
import tempfile

from picture import Picture
from sway import Compositor

SOCKET = "wayland-t"


class TestCompositor(Compositor):
    __test__ = False  # not a test class

    def __init__(self, account, build, outputs, *options):
        """outputs: [(picture, transform)], transform 0 or 90."""
        self._files = tempfile.mkdtemp(prefix="tessary-test-compositor-")
        os.chmod(self._files, 0o755)
        program = os.path.join(self._files, "test_compositor")
        shutil.copy2(os.path.join(build, "tests", "wayland_compositor", "test_compositor"), program)
        os.chmod(program, 0o755)
        argv = [program, "--socket", SOCKET]
        self.pictures = {}
        for number, (picture, transform) in enumerate(outputs, 1):
            path = os.path.join(self._files, f"picture-{number}.ppm")
            picture.write_ppm(path)
            os.chmod(path, 0o644)
            argv += ["--picture", path] + (["--transform", str(transform)] if transform else [])
            self.pictures[f"TEST-{number}"] = picture
        super().__init__(account, argv + list(options), SOCKET)
        self._control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._control.settimeout(20)
        self._control.connect(os.path.join(self.runtime, SOCKET + ".control"))
        self._replies = self._control.makefile("r")

    def ask(self, line):
        self._control.sendall((line + "\n").encode())
        reply = self._replies.readline().strip()
        assert reply, f"the test compositor did not answer {line!r}: {self.violation() or self.log()}"
        return reply

    def show(self, output="TEST-1"):
        """(what, picture): what is 'cover N' (its commits so far) or 'picture'."""
        path = os.path.join(self.home, "shown.ppm")
        what = self.ask(f"show {output} {path}")
        assert what.startswith(("cover", "picture")), what
        try:
            return what, Picture.read_ppm(path)
        finally:
            os.unlink(path)

    def key(self, name):
        return self.ask(f"key {name}")

    def move(self, x, y):
        """The pointer to (x, y) on the cover that has it."""
        return self.ask(f"motion {x} {y}")

    def status(self):
        """{'sessions': n, 'ready': n, 'failed': n}"""
        words = self.ask("status").split()
        return {words[i]: int(words[i + 1]) for i in range(0, len(words), 2)}

    def violation(self):
        """The compositor's protocol violation line, or None while it runs without one."""
        lines = [line for line in self.log().splitlines() if "protocol violation" in line]
        return lines[-1] if lines else None

    def stop(self):
        try:
            self._control.close()
        except AttributeError:
            pass
        super().stop()
        shutil.rmtree(self._files, ignore_errors=True)
