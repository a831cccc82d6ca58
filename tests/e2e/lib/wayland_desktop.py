"""Headless Wayland compositors of a test's own, run as the unprivileged account with their own
XDG_RUNTIME_DIR; their clients (the saver, grim, wtype, swaymsg) run as the same account with
only the compositor's environment.

sway: outputs HEADLESS-N, each showing a picture of the test's through swaybg, so what grim
reads before and after a run is that picture exactly; keys from a virtual keyboard (wtype),
the pointer a virtual pointer of our own (virtual_pointer.py). weston: headless, no
layer-shell, for the message a compositor without it gets.
"""

import json
import os
import shutil
import signal
import subprocess
import time

import psutil
import picture as pictures

from desktop import WAIT, Area, Desktop, wait

HERE = os.path.dirname(os.path.abspath(__file__))
# wtype's names of the modifiers a key name may carry ("alt+F4").
_MODIFIERS = {"alt": "alt", "ctrl": "ctrl", "control": "ctrl", "shift": "shift",
              "super": "logo"}
# Linux input codes of the buttons X numbers 1, 2 and 3.
_BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}


class Compositor(Desktop):
    """A headless compositor started with argv, listening on socket_name; extra_env for it."""

    kind = "wayland"

    def __init__(self, work=None, account=None, argv=(), socket_name="wayland-1",
                 extra_env=None):
        super().__init__(work)
        assert account is not None, "a compositor runs as an account of its own"
        self.account = account
        self.home = self.work
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        for path in (self.home, self.runtime):
            account.own(path)
        self.socket = socket_name
        self._copies = {}
        self._base = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                      "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self.server = self.start(list(argv or self.server_command()), env=dict(extra_env or {}, WAYLAND_DISPLAY=None),
                                 start_new_session=True)
        try:
            wait(lambda: (os.path.exists(os.path.join(self.runtime, socket_name))
                          or not self.server.running()), WAIT)
            assert self.server.running() and os.path.exists(
                os.path.join(self.runtime, socket_name)), (
                f"{argv[0]} did not start: {self.server.output()}")
        except BaseException:
            self.close()
            raise

    def server_command(self):
        raise NotImplementedError

    def base_environment(self, inherit):
        """Only the compositor's environment, never the tests' own."""
        return dict(self._base, WAYLAND_DISPLAY=self.socket)

    def command(self, argv, env):
        argv = [self.reachable(argv[0]), *argv[1:]]
        return self.account.command(argv, env), None

    def program_name(self, argv):
        # runuser -u NAME -- env -i VAR=VALUE... PROGRAM ARGS
        words = argv[argv.index("-i") + 1:] if "-i" in argv else argv
        return next(w for w in words if "=" not in w)

    def reachable(self, path):
        """A program of a build folder is copied where the account can run it."""
        if not os.path.isabs(path) or path.startswith(("/usr/", "/bin/", self.work + "/")):
            return path
        if path not in self._copies:
            copy = os.path.join(self.home, "programs", os.path.basename(path))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            os.chmod(os.path.dirname(copy), 0o755)
            shutil.copy2(path, copy)
            os.chmod(copy, 0o755)
            self._copies[path] = copy
        return self._copies[path]

    def processes(self, program):
        """The account's live processes that run the program (a path), wherever they hang:
        clients that daemons like swayidle start leave their process tree."""
        found = []
        for process in psutil.process_iter(["uids", "cmdline", "status"]):
            info = process.info
            if (info["uids"] and info["uids"].real == self.account.uid and info["cmdline"]
                    and info["cmdline"][0] == program
                    and info["status"] != psutil.STATUS_ZOMBIE):
                found.append(process)
        return found

    def log(self):
        return self.server.output(2000)

    def close(self):
        # Each client leads a process group of its own: TERM to the groups, as a session ends.
        for program in reversed(self.programs):
            if program.running():
                try:
                    os.killpg(program.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    pass
                program.wait(10)
        super().close()

    def start(self, argv, env=None, name=None, inherit=False, **popen):
        # Each client leads a process group of its own, ended as a session ends.
        popen.setdefault("start_new_session", True)
        return super().start(argv, env, name, inherit, **popen)


class Weston(Compositor):
    kind = "weston"

    def __init__(self, work=None, account=None):
        super().__init__(work, account, ["weston", "--backend=headless-backend.so",
                                         "--socket=wayland-w", "--idle-time=0"], "wayland-w")


class Sway(Compositor):
    """outputs: {name: config line after 'output NAME'}, e.g. 'resolution 1024x768'."""

    kind = "sway"

    def __init__(self, work=None, account=None, outputs=None):
        self._outputs = outputs or {"HEADLESS-1": "resolution 1024x768 position 0 0"}
        self._pointer = None
        self._start_sway(work, account, len(self._outputs))

    def _start_sway(self, work, account, headless):
        """sway with `headless` outputs at the start, its IPC socket and a lasting keyboard."""
        Compositor.__init__(self, work, account, None, "wayland-1",
                            {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                             "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_HEADLESS_OUTPUTS": str(headless)})
        try:
            wait(self._ipc_socket, WAIT, lambda _: f"sway has no IPC socket: {self.log()}")
            # Without input devices the seat has a keyboard only while a virtual one exists,
            # and a client that asks for it when it appears misses what a short-lived wtype
            # types. So a virtual keyboard stays for the whole session, as a real one would (it
            # types after an hour, long after the test).
            self.keyboard = self.start(["wtype", "-s", "3600000", "-k", "F24"])
        except BaseException:
            self.close()
            raise

    def server_command(self):
        config = os.path.join(self.work, "sway.config")
        with open(config, "w") as f:
            for name, line in self._outputs.items():
                f.write(f"output {name} {line}\n")
            # No bar, no gaps: the outputs show only what the tests put there. The headless
            # outputs draw the cursor into their picture (grim reads it too): it goes when still.
            f.write("default_border none\n")
            f.write("seat * hide_cursor 100\n")
        os.chmod(config, 0o644)
        return ["sway", "-c", config]

    def _ipc_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc."):
                return os.path.join(self.runtime, name)
        return None

    def environment(self, env=None, inherit=False):
        # None for sway itself: it would make its socket where SWAYSOCK says.
        return super().environment(dict(env or {}, SWAYSOCK=self._ipc_socket()))

    def swaymsg(self, *words):
        result = self.run(["swaymsg", *words])
        assert result.returncode == 0, f"swaymsg {' '.join(words)}: {result.stdout} {result.stderr}"
        return result.stdout

    def _get(self, what):
        return json.loads(self.run(["swaymsg", "-r", "-t", what]).stdout)

    def outputs(self):
        return {o["name"]: (o["rect"]["x"], o["rect"]["y"], o["current_mode"]["width"],
                            o["current_mode"]["height"]) if o.get("current_mode") else None
                for o in self._get("get_outputs")}

    def add_output(self, area, name=None):
        """swaymsg create_output, then placed and sized as asked: its name."""
        before = set(self.outputs())
        self.swaymsg("create_output")
        new = wait(lambda: next(iter(set(self.outputs()) - before), None), WAIT,
                   "no output was created")
        x, y, w, h = area
        self.swaymsg("output", new, "resolution", f"{w}x{h}", "position", str(x), str(y))
        return new

    # The screen ----------------------------------------------------------------------------

    def screenshot(self, area=None):
        """One frame the compositor composed whole (grim): of an output by name, of an area
        of the layout, or of everything; None when grim could not read it."""
        path = os.path.join(self.home, f"shot-{time.monotonic_ns()}.ppm")
        if isinstance(area, str):
            where = ["-o", area]
        elif area:
            where = ["-g", f"{area[0]},{area[1]} {area[2]}x{area[3]}"]
        else:
            where = []
        result = self.run(["grim", "-t", "ppm", *where, path])
        if result.returncode != 0:
            return None
        return pictures.taken(path)

    def show(self, picture, output=None):
        """The picture as an output's background, once grim sees it there."""
        output = output or next(iter(self.outputs()))
        path = os.path.join(self.home, f"background-{output}.png")
        picture.save(path)
        self.account.own(path)
        self.swaymsg("output", output, "bg", path, "fill")
        self.wait_for_picture(picture, output, f"the background of {output}")

    def keyboard_taken(self):
        """Whether the keyboard went to an overlay: the seat then focuses no window (0)."""
        return not self._get("get_seats")[0].get("focus")

    # Input ---------------------------------------------------------------------------------

    def key(self, *names, delay=0):
        for n, name in enumerate(names):
            if n:
                time.sleep(delay / 1000)
            *modifiers, key = name.split("+")
            words = []
            for modifier in modifiers:
                words += ["-M", _MODIFIERS[modifier.lower()]]
            words += ["-k", key]
            for modifier in reversed(modifiers):
                words += ["-m", _MODIFIERS[modifier.lower()]]
            result = self.run(["wtype", *words])
            assert result.returncode == 0, f"wtype {name}: {result.stderr}"

    def pointer(self, command):
        """A command to the virtual pointer ('to X Y W H', 'by DX DY', 'click CODE'), once it
        is done."""
        if self._pointer is None:
            self._pointer = self.start(["/usr/bin/python3", os.path.join(HERE,
                                                                         "virtual_pointer.py")],
                                       name="python3", stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=None)
            self._answer()
        self._pointer.process.stdin.write(f"{command}\n".encode())
        self._pointer.process.stdin.flush()
        self._answer()

    def _answer(self):
        answer = self._pointer.process.stdout.readline().decode().strip()
        assert answer == "ok", f"the virtual pointer answered {answer!r}"

    def move(self, x, y):
        """The pointer to (x, y) of the layout, in its logical pixels (a scaled output's are
        fewer than it has)."""
        rects = [o["rect"] for o in self._get("get_outputs") if o.get("active")]
        width = max(r["x"] + r["width"] for r in rects)
        height = max(r["y"] + r["height"] for r in rects)
        self.pointer(f"to {x} {y} {width} {height}")

    def move_by(self, dx, dy):
        self.pointer(f"by {dx} {dy}")

    def click(self, button=1):
        self.pointer(f"click {_BUTTONS[button]}")

    # Windows -------------------------------------------------------------------------------

    def nodes(self):
        todo = [self._get("get_tree")]
        while todo:
            node = todo.pop()
            yield node
            todo += node.get("nodes", []) + node.get("floating_nodes", [])

    def windows(self, title=None, program=None):
        pids = {p.pid for p in program.tree()} if program else None
        return [n["id"] for n in self.nodes() if n.get("app_id") is not None
                and (title is None or n.get("name") == title)
                and (pids is None or n.get("pid") in pids)]

    def focused(self):
        return next((n["id"] for n in self.nodes() if n.get("focused") and n.get("app_id")),
                    None)

    def activate(self, window):
        self.swaymsg(f"[con_id={window}]", "focus")

    def geometry(self, window):
        rect = next(n["rect"] for n in self.nodes() if n["id"] == window)
        return Area(rect["x"], rect["y"], rect["width"], rect["height"])
