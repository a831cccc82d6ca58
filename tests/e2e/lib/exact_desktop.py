"""Desktops for the tests of outputs as they really are: a headless sway whose backgrounds are
drawn by the tests' own background client (tests/wayland_background), pixel for pixel at any
scale, as sway's background command, so that outputs plugged in later get theirs from sway too.

With a delay the client draws every size sway asks for that long after it asked, as a desktop
that takes its time on an output just plugged in or given a new mode: meanwhile the output shows
sway's empty grey.
"""

import os
import shutil
import stat
import tempfile
import time

from sway import START_TIMEOUT, Compositor, Sway

SWAY_GREY = (0x3F, 0x3F, 0x3F)  # what sway shows on an output with nothing on it


def count_colour(picture, colour):
    """How many pixels of the picture are exactly this colour."""
    rgb = picture.rgb
    r, g, b = colour
    return sum(1 for i in range(0, len(rgb), 3)
               if rgb[i] == r and rgb[i + 1] == g and rgb[i + 2] == b)


def _descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def saver_children(run):
    """The pids of the savers under the process `run` started (the supervisor starts them again
    through /proc/self/exe, so they are named exe)."""
    found = []
    for pid in _descendants(run.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "exe":
                    found.append(pid)
        except OSError:
            continue
    return set(found)


class ExactSway(Sway):
    """sway with `outputs` ({name: 'resolution ... scale ...'}) and `headless` outputs at the
    start; `backgrounds` ({name: Picture or '#rrggbb'}) are shown by the background client, also
    on outputs that come later."""

    def __init__(self, account, build, outputs, backgrounds, headless=None, delay_ms=0):
        self._config_dir = tempfile.mkdtemp(prefix="tessary-exact-sway-")
        os.chmod(self._config_dir, 0o755)
        client = os.path.join(self._config_dir, "wayland_background")
        shutil.copy2(os.path.join(build, "tests", "wayland_background"), client)
        # sway starts the background command with a wallpaper client's arguments alone.
        command = os.path.join(self._config_dir, "background")
        with open(command, "w") as f:
            f.write(f"#!/bin/sh\nexec {client} --delay {int(delay_ms)} \"$@\"\n")
        os.chmod(command, 0o755)
        config = os.path.join(self._config_dir, "config")
        with open(config, "w") as f:
            f.write(f"swaybg_command {command}\n")
            for name, line in outputs.items():
                background = backgrounds.get(name)
                if isinstance(background, str):
                    line += f" bg {background} solid_color"
                elif background is not None:
                    path = os.path.join(self._config_dir, f"{name}.ppm")
                    background.write_ppm(path)
                    os.chmod(path, 0o644)
                    line += f" bg {path} fill"
                f.write(f"output {name} {line}\n")
            f.write("default_border none\n")
            f.write("seat * hide_cursor 100\n")
        os.chmod(config, stat.S_IRUSR | stat.S_IWUSR | stat.S_IRGRP | stat.S_IROTH)
        Compositor.__init__(self, account, ["sway", "-c", config], "wayland-1",
                            {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                             "WLR_LIBINPUT_NO_DEVICES": "1",
                             "WLR_HEADLESS_OUTPUTS": str(headless or len(outputs))})
        deadline = time.monotonic() + START_TIMEOUT
        while not self._ipc_socket():
            if time.monotonic() > deadline:
                raise RuntimeError(f"sway has no IPC socket: {self.log()}")
            time.sleep(0.05)
        # As in Sway: a virtual keyboard for the whole session.
        self.start(["wtype", "-s", "3600000", "-k", "F24"])

    def wait_for_keyboard(self, timeout=START_TIMEOUT):
        """Until sway has given the keyboard to an overlay: the seat then focuses no window."""
        import json

        deadline = time.monotonic() + timeout
        while json.loads(self.run(["swaymsg", "-r", "-t", "get_seats"]).stdout)[0].get("focus"):
            if time.monotonic() > deadline:
                raise RuntimeError("the keyboard was never taken from the windows")
            time.sleep(0.05)

    def wait_for(self, output, picture, timeout=START_TIMEOUT):
        """Until grim reads the output as exactly this picture."""
        deadline = time.monotonic() + timeout
        shot = None
        while time.monotonic() < deadline:
            shot = self.grim(output)
            if shot and shot.rgb == picture.rgb:
                return
            time.sleep(0.1)
        count = shot.differences(picture)[0] if shot and (shot.width, shot.height) == (
            picture.width, picture.height) else None
        raise RuntimeError(f"{output} does not show its picture ({count} px off)")
