"""Runs the frame scenario on Wine's GDI and on the headless device and compares the two.

Each program prints the same lines: the hash of the known picture, of what the screen showed
before the start, of the last frame and of the screen after the restore, with the screen size,
desktop colour, counts and block size in between. The native run gets the size and the desktop
colour that Wine reported, so both compose the same frames.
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
    for program in (windows_program, native_program):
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

    if windows.get("picture") != windows.get("expected"):
        report.problems.append("Wine's screen did not read back the picture put on it")
    if windows.get("restored") != windows.get("expected"):
        report.problems.append("Wine's screen after RestoreScreen is not the picture")
    for key in ("expected", "picture", "settings", "geometry", "frames", "restored"):
        if windows.get(key) != native.get(key):
            report.problems.append(f"{key} differs: wine {windows.get(key)!r}, "
                                   f"headless {native.get(key)!r}")
    geometry = re.match(r"last frame: (\d+) blocks past an edge, (\d+) overlapping pairs",
                        windows.get("geometry", ""))
    if not geometry or int(geometry.group(1)) == 0 or int(geometry.group(2)) == 0:
        report.problems.append("the last frame must have blocks past an edge and overlaps")
    return report
