"""A virtual pointer of the test's own on a wlroots compositor (zwlr_virtual_pointer_v1), over
the Wayland wire protocol directly: a socket, the registry, one object, its requests.

The process that opens it must be allowed on the compositor's socket: the tests run it as the
compositor's account (see VirtualPointer.script).
"""

import os
import socket
import struct
import sys
import time

DISPLAY, REGISTRY, CALLBACK, MANAGER, POINTER = 1, 2, 3, 4, 5
BTN_LEFT = 0x110


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return struct.pack("<i", int(round(value * 256)))


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, obj, opcode, body=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def events(self):
        """Reads until the sync callback is done; every (object, opcode, body) on the way."""
        seen = []
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                body = self.buffer[8:size]
                self.buffer = self.buffer[size:]
                if obj == DISPLAY and word & 0xFFFF == 0:
                    raise RuntimeError(f"protocol error: {body!r}")
                seen.append((obj, word & 0xFFFF, body))
                if obj == CALLBACK:
                    return seen
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += data


class VirtualPointer:
    def __init__(self, socket_path):
        self.c = Connection(socket_path)
        self.c.send(DISPLAY, 1, struct.pack("<I", REGISTRY))  # get_registry
        self.c.send(DISPLAY, 0, struct.pack("<I", CALLBACK))  # sync
        manager = None
        for obj, opcode, body in self.c.events():
            if obj == REGISTRY and opcode == 0:  # global(name, interface, version)
                name, length = struct.unpack_from("<II", body)
                interface = body[8 : 8 + length - 1].decode()
                if interface == "zwlr_virtual_pointer_manager_v1":
                    manager = name
        if manager is None:
            raise RuntimeError("the compositor offers no virtual pointer")
        # bind(name, interface, version, id); then create_virtual_pointer(seat: none, id)
        self.c.send(REGISTRY, 0, struct.pack("<I", manager) + _string(
            "zwlr_virtual_pointer_manager_v1") + struct.pack("<II", 1, MANAGER))
        self.c.send(MANAGER, 0, struct.pack("<II", 0, POINTER))
        self.start = time.monotonic()

    def _now(self):
        return int((time.monotonic() - self.start) * 1000) & 0xFFFFFFFF

    def move(self, dx, dy):
        self.c.send(POINTER, 0, struct.pack("<I", self._now()) + _fixed(dx) + _fixed(dy))
        self.c.send(POINTER, 4)  # frame

    def move_to(self, x, y, width, height):
        self.c.send(POINTER, 1, struct.pack("<IIIII", self._now(), x, y, width, height))
        self.c.send(POINTER, 4)

    def click(self, button=BTN_LEFT):
        for state in (1, 0):
            self.c.send(POINTER, 2, struct.pack("<III", self._now(), button, state))
            self.c.send(POINTER, 4)

    def sync(self):
        """Returns once the compositor has handled everything sent so far."""
        self.c.send(DISPLAY, 0, struct.pack("<I", CALLBACK))
        self.c.events()


def main():
    """Serves commands from standard input, one a line, answering 'ok' to each once done:
    'to X Y W H', 'by DX DY', 'click [BUTTON CODE]'. Run as the compositor's account."""
    runtime, display = os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]
    pointer = VirtualPointer(os.path.join(runtime, display))
    pointer.sync()
    print("ok", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "to":
            pointer.move_to(*map(int, words[1:5]))
        elif words[0] == "by":
            pointer.move(float(words[1]), float(words[2]))
        elif words[0] == "click":
            pointer.click(int(words[1]) if len(words) > 1 else BTN_LEFT)
        pointer.sync()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
