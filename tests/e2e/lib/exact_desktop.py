"""A headless sway whose backgrounds are drawn by the tests' own background client
(tests/wayland_background), pixel for pixel at any scale, as sway's background command, so that
outputs plugged in later get theirs from sway too.

With a delay the client draws every new size sway asks for that long after it asked, as a
desktop that takes its time on an output just plugged in or given a new mode: meanwhile the
output shows sway's empty grey.
"""

import os
import shutil

from wayland_desktop import Sway

SWAY_GREY = (0x3F, 0x3F, 0x3F)  # what sway 1.7 shows on an output with nothing on it


def count_colour(picture, colour):
    """How many pixels of the picture are exactly this colour."""
    rgb = picture.tobytes()
    r, g, b = colour
    return sum(1 for i in range(0, len(rgb), 3)
               if rgb[i] == r and rgb[i + 1] == g and rgb[i + 2] == b)


class ExactSway(Sway):
    """sway with `outputs` ({name: 'resolution ... scale ...'}), `headless` of them there at the
    start (all by default); `backgrounds` ({name: picture or '#rrggbb'}) are shown by the
    background client, also on outputs that come later."""

    def __init__(self, work=None, account=None, build=None, outputs=None, backgrounds=None,
                 headless=None, delay_ms=0):
        self._outputs = outputs
        self._pointer = None
        self._build = build
        self._backgrounds = backgrounds or {}
        self._delay_ms = delay_ms
        self._start_sway(work, account, headless or len(outputs))

    def server_command(self):
        client = os.path.join(self.work, "wayland_background")
        shutil.copy2(os.path.join(self._build, "tests", "wayland_background"), client)
        os.chmod(client, 0o755)
        # sway starts the background command with a wallpaper client's arguments alone.
        command = os.path.join(self.work, "background")
        with open(command, "w") as f:
            f.write(f"#!/bin/sh\nexec {client} --delay {int(self._delay_ms)} \"$@\"\n")
        os.chmod(command, 0o755)
        config = os.path.join(self.work, "sway.config")
        with open(config, "w") as f:
            f.write(f"swaybg_command {command}\n")
            for name, line in self._outputs.items():
                background = self._backgrounds.get(name)
                if isinstance(background, str):
                    line += f" bg {background} solid_color"
                elif background is not None:
                    path = os.path.join(self.work, f"{name}.ppm")
                    background.save(path, "PPM")
                    os.chmod(path, 0o644)
                    line += f" bg {path} fill"
                f.write(f"output {name} {line}\n")
            f.write("default_border none\n")
            f.write("seat * hide_cursor 100\n")
        os.chmod(config, 0o644)
        return ["sway", "-c", config]
