"""A headless sway of a test's own, as the unprivileged account, with its own XDG_RUNTIME_DIR.

Clients (the saver, grim, wtype, swaymsg, swaybg, swayidle) run as the same account against
it. Outputs are HEADLESS-N; each shows a picture of the test's through swaybg, a background
layer client, so what grim reads before and after a run is that picture exactly.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from picture import Picture

START_TIMEOUT = 20


class Compositor:
    """A headless compositor in a folder of its own (sway, or weston for the message case)."""

    def __init__(self, account, argv, socket_name, extra_env=None):
        self.account = account
        self.home = tempfile.mkdtemp(prefix="tessary-wl-")
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        for path in (self.home, self.runtime):
            account.own(path)
        self.socket = socket_name
        self.processes = []
        base = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self._base = base
        env = dict(base, **(extra_env or {}))
        self._log = open(os.path.join(self.home, "compositor.log"), "w")
        self.server = subprocess.Popen(account.command(argv, env), stdout=self._log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       start_new_session=True)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(os.path.join(self.runtime, socket_name)):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{argv[0]} did not start: {self.log()}")
            time.sleep(0.05)

    def log(self):
        with open(os.path.join(self.home, "compositor.log")) as f:
            return f.read()[-2000:]

    def env(self, **more):
        env = dict(self._base, WAYLAND_DISPLAY=self.socket)
        env.update(more)
        return env

    def command(self, argv, **env):
        return self.account.command(argv, self.env(**env))

    def run(self, argv, timeout=30, **env):
        return subprocess.run(self.command(argv, **env), capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)

    def start(self, argv, **env):
        """A client left running; ended with the compositor at the latest."""
        out = open(os.path.join(self.home, f"client-{len(self.processes)}.log"), "w+")
        process = subprocess.Popen(self.command(argv, **env), stdout=out,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        process.output_file = out
        self.processes.append(process)
        return process

    @staticmethod
    def output_of(process):
        process.output_file.seek(0)
        return process.output_file.read()

    def stop(self):
        for process in reversed(self.processes + [self.server]):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self._log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Sway(Compositor):
    def __init__(self, account, outputs):
        """outputs: {name: config line after 'output NAME'}, e.g. 'resolution 1024x768'."""
        home_config = tempfile.mkdtemp(prefix="tessary-sway-config-")
        os.chmod(home_config, 0o755)
        config = os.path.join(home_config, "config")
        with open(config, "w") as f:
            for name, line in outputs.items():
                f.write(f"output {name} {line}\n")
            # No bar, no gaps: the outputs show only what the tests put there. The headless
            # outputs draw the cursor into their picture (grim reads it too): it goes when still.
            f.write("default_border none\n")
            f.write("seat * hide_cursor 100\n")
        os.chmod(config, 0o644)
        super().__init__(account, ["sway", "-c", config], "wayland-1",
                         {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                          "WLR_LIBINPUT_NO_DEVICES": "1",
                          "WLR_HEADLESS_OUTPUTS": str(len(outputs))})
        self._config_dir = home_config
        deadline = time.monotonic() + START_TIMEOUT
        while not self._ipc_socket():
            if time.monotonic() > deadline:
                raise RuntimeError(f"sway has no IPC socket: {self.log()}")
            time.sleep(0.05)
        # Without input devices the seat has a keyboard only while a virtual one exists, and a
        # client that asks for it when it appears misses what a short-lived wtype types. So a
        # virtual keyboard stays for the whole session, as a real one would (it types after an
        # hour, long after the test).
        self.start(["wtype", "-s", "3600000", "-k", "F24"])

    def _ipc_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc."):
                return os.path.join(self.runtime, name)
        return None

    def env(self, **more):
        return super().env(SWAYSOCK=self._ipc_socket() or "", **more)

    def swaymsg(self, *words):
        result = self.run(["swaymsg", *words])
        if result.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(words)}: {result.stdout} {result.stderr}")
        return result.stdout

    def outputs(self):
        import json

        return json.loads(self.run(["swaymsg", "-r", "-t", "get_outputs"]).stdout)

    def show(self, output, picture):
        """The picture as the output's background, once grim sees it there."""
        path = os.path.join(self.home, f"background-{output}.png")
        picture.write_png(path)
        self.account.own(path)
        self.swaymsg("output", output, "bg", path, "fill")
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            shot = self.grim(output)
            if shot and shot.rgb == picture.rgb:
                return
            time.sleep(0.1)
        raise RuntimeError(f"{output} does not show its picture")

    def grim(self, output):
        path = os.path.join(self.home, f"shot-{output}.ppm")
        result = self.run(["grim", "-t", "ppm", "-o", output, path])
        if result.returncode != 0:
            return None
        try:
            return Picture.read_ppm(path)
        finally:
            os.unlink(path)

    def stop(self):
        super().stop()
        shutil.rmtree(self._config_dir, ignore_errors=True)
