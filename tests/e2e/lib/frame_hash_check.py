"""Runs the frame scenario on Wine's GDI, on the headless device and through the x11 display
(composed in the server and in the client, on the current X display) and compares them.

Each program prints the same lines: the hash of the known picture, of what the screen showed
before the start, of the last frame and of the screen after the restore, with the screen size,
desktop colour, counts and block size in between. The native runs get the size and the desktop
colour that Wine reported, so all compose the same frames.
"""

import os
import re

from saver import run_to_file


class Report:
    def __init__(self):
        self.lines = []
        self.problems = []


def _run(command, timeout=120):
    code, output = run_to_file(command, timeout)
    # Wine's loader may add its own complaints; only the program's lines are compared.
    return code, output, ""


def _values(output):
    values = {}
    for line in output.splitlines():
        match = re.match(r"(\w+) fnv1a64 ([0-9a-f]{16})$", line)
        if match:
            values[match.group(1)] = match.group(2)
        elif line.startswith("screen "):
            values["settings"] = line
        elif line.startswith("last frame:"):
            values["geometry"] = line
    return values


def compare(windows_build, linux_build):
    report = Report()
    windows_program = os.path.join(windows_build, "tests", "frame_hash.exe")
    native_program = os.path.join(linux_build, "tests", "frame_hash")
    x11_program = os.path.join(linux_build, "tests", "frame_hash_x11")
    for program in (windows_program, native_program, x11_program):
        if not os.path.exists(program):
            report.problems.append(f"{program} is missing: build both presets first")
    if report.problems:
        return report

    code, output, errors = _run(["wine", windows_program])
    windows = _values(output)
    report.lines += [f"wine:     {line}" for line in output.splitlines()]
    if code != 0 or "settings" not in windows:
        report.problems.append(f"the Windows program failed ({code}): {output} {errors}")
        return report
    match = re.match(r"screen (\d+)x(\d+) desktop ([0-9a-f]{6})", windows["settings"])
    width, height, desktop = match.group(1), match.group(2), match.group(3)

    code, output, errors = _run([native_program, width, height, "0x" + desktop])
    native = _values(output)
    report.lines += [f"headless: {line}" for line in output.splitlines()]
    if code != 0:
        report.problems.append(f"the native program failed ({code}): {output} {errors}")
        return report

    runs = {"wine": windows, "headless": native}
    for composition in ("server", "client"):
        name = f"x11-{composition}"
        code, output = run_to_file([x11_program, "0x" + desktop], 120,
                                   env=dict(os.environ, TESSARY_COMPOSITION=composition))
        runs[name] = _values(output)
        report.lines += [f"{name}: {line}" for line in output.splitlines()]
        if code != 0:
            report.problems.append(f"the x11 program ({composition}) failed ({code}): {output}")
            return report

    for name, values in runs.items():
        if name == "headless":
            continue
        if values.get("picture") != values.get("expected"):
            report.problems.append(f"{name}: the screen did not read back the picture put on it")
        if values.get("restored") != values.get("expected"):
            report.problems.append(f"{name}: the screen after RestoreScreen is not the picture")
    for key in ("expected", "picture", "settings", "geometry", "frames", "restored"):
        for name, values in runs.items():
            if name != "wine" and values.get(key) != windows.get(key):
                report.problems.append(f"{key} differs: wine {windows.get(key)!r}, "
                                       f"{name} {values.get(key)!r}")
    report.lines.append("hashes:    " + "  ".join(f"{name:>16}" for name in runs))
    for key in ("picture", "frames", "restored"):
        report.lines.append(f"{key:10} " + "  ".join(f"{values.get(key, '-'):>16}"
                                                   for values in runs.values()))
    geometry = re.match(r"last frame: (\d+) blocks past an edge, (\d+) overlapping pairs",
                        windows.get("geometry", ""))
    if not geometry or int(geometry.group(1)) == 0 or int(geometry.group(2)) == 0:
        report.problems.append("the last frame must have blocks past an edge and overlaps")
    return report


def compare_x11_with_headless(linux_build, display, width, height, desktop="956f25",
                              origin=None):
    """The scenario through the x11 display on another X server (say one without MIT-SHM),
    composed in the server and in the client, against the headless device. With an origin
    (x, y), the x11 display's screen is the monitor of that size at that corner of the root."""
    report = Report()
    code, output = run_to_file([os.path.join(linux_build, "tests", "frame_hash"), str(width),
                                str(height), "0x" + desktop], 120)
    headless = _values(output)
    if code != 0:
        report.problems.append(f"the headless program failed ({code}): {output}")
        return report
    for composition in ("server", "client"):
        env = dict(os.environ, DISPLAY=display, TESSARY_COMPOSITION=composition)
        monitor = [f"{width}x{height}+{origin[0]}+{origin[1]}"] if origin else []
        code, output = run_to_file([os.path.join(linux_build, "tests", "frame_hash_x11"),
                                    "0x" + desktop, *monitor], 120, env=env)
        values = _values(output)
        if code != 0:
            report.problems.append(f"the x11 program ({composition}) failed ({code}): {output}")
            continue
        for key in ("expected", "picture", "settings", "frames", "restored"):
            if values.get(key) != headless.get(key):
                report.problems.append(f"{composition}: {key} differs: x11 {values.get(key)!r}, "
                                       f"headless {headless.get(key)!r}")
        report.lines.append(f"{composition}: frames {values.get('frames')}, "
                            f"restored {values.get('restored')}")
    report.lines.append(f"headless: frames {headless.get('frames')}, "
                        f"restored {headless.get('restored')}")
    return report

