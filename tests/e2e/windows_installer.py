#!/usr/bin/env python3
"""The Windows installer under Wine (run it through scripts/with-wine).

Installs silently, checks that the saver is in the system folder, selected and listed among the
installed programs, runs the installed copy over the known picture until a key ends it, then
uninstalls silently and checks that everything the installer made is gone while the user's
settings are still there. Then once more over another selected saver, which the uninstall must
give back.

  scripts/with-wine tests/e2e/windows_installer.py INSTALLER
"""

import ntpath
import os
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "lib"))

import saver  # noqa: E402
import xdisplay  # noqa: E402
from saver_suite import CaseFailed, Suite  # noqa: E402

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ScreenTessary"
SAVER = r"C:\windows\system32\tessary.scr"
OTHER_SAVER = r"C:\windows\system32\other.scr"
UNINSTALL_TIMEOUT = 60


def reg_value(key, name):
    """The data of one value as reg prints it, or None when the key or the value is missing."""
    code, output = saver.wine_reg("query", key, "/v", name)
    if code != 0:
        return None
    for line in output.splitlines():
        fields = line.split(None, 2)
        if len(fields) >= 2 and fields[0].lower() == name.lower() and fields[1].startswith("REG_"):
            return fields[2].strip() if len(fields) == 3 else ""
    return None


def key_exists(key):
    return saver.wine_reg("query", key)[0] == 0


def unix_path(windows_path):
    """Where a C: path of the prefix lies on this machine."""
    drive, rest = windows_path.split(":", 1)
    assert drive.lower() == "c", windows_path
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))


def check(problems, condition, text):
    if not condition:
        problems.append(text)
        print(f"  FAILED {text}")
    return condition


def installed_run(problems):
    """The installed copy, started by its system path: the grid of the stored 20 columns, and
    a key ends it with the picture back."""
    with xdisplay.Display() as display:
        artifacts = tempfile.mkdtemp(prefix="tessary-installer-")
        suite = Suite(display, SAVER, artifacts, {}, saver.desktop_colour(),
                      saver.store_settings)
        try:
            suite.show_known_picture()
            run = suite.start("/s")
            suite.wait_for_window(run)
            suite.wait_for_frame(run)
            rows = int(display.height / display.width * 20)
            reading = suite.read_grid(suite.steady_screenshot(), "installed", 20, rows,
                                      settled=False)
            print(f"  ok the installed saver runs: {reading.summary()}")
            suite.key()
            suite.expect_end(run, "the installed saver ended with a key")
            print("  ok a key ended it and the picture is back")
        except CaseFailed as failure:
            check(problems, False, f"the installed saver: {failure}")
            for path in suite.save_shots("installed"):
                print(f"    screenshot: {path}")
        finally:
            suite.clean_up()


def install(installer, problems):
    """Installs silently and checks what the install made; returns the uninstaller's path."""
    code, output = saver.run_to_file(["wine", installer, "/S"], timeout=120)
    if not check(problems, code == 0, f"the silent install exited with {code}: {output!r}"):
        return None
    check(problems, os.path.isfile(unix_path(SAVER)), f"{SAVER} is missing after the install")
    selected = reg_value(DESKTOP_KEY, "SCRNSAVE.EXE")
    check(problems, (selected or "").lower() == SAVER.lower(),
          f"SCRNSAVE.EXE is {selected!r}, not {SAVER}")
    name = reg_value(UNINSTALL_KEY, "DisplayName")
    check(problems, name == "Screen Tessary", f"Add/Remove Programs lists {name!r}")
    quiet = reg_value(UNINSTALL_KEY, "QuietUninstallString") or ""
    check(problems, quiet.endswith(" /S"), f"QuietUninstallString is {quiet!r}")
    uninstaller = quiet.removesuffix(" /S").strip('"')
    check(problems, bool(uninstaller), "no uninstaller is registered")
    return uninstaller or None


def uninstall(uninstaller, previous, problems):
    """Uninstalls silently: every file and entry of the install goes, the saver selected
    before (None: none) is selected again, and the user's settings stay."""
    code, output = saver.run_to_file(["wine", uninstaller, "/S"], timeout=120)
    check(problems, code == 0, f"the silent uninstall exited with {code}: {output!r}")
    # The uninstaller copies itself away to run, so that it can delete itself: the process
    # that was started ends before the work is done.
    leftovers = []
    folder = ntpath.dirname(uninstaller)
    deadline = time.monotonic() + UNINSTALL_TIMEOUT
    while time.monotonic() < deadline:
        selected = reg_value(DESKTOP_KEY, "SCRNSAVE.EXE")
        leftovers = [what for what, left in [
            (SAVER, os.path.exists(unix_path(SAVER))),
            (uninstaller, os.path.exists(unix_path(uninstaller))),
            (folder, os.path.exists(unix_path(folder))),
            (UNINSTALL_KEY, key_exists(UNINSTALL_KEY)),
            (f"SCRNSAVE.EXE={selected}", (selected or "").lower() != (previous or "").lower()),
        ] if left]
        if not leftovers:
            break
        time.sleep(0.5)
    check(problems, not leftovers, f"left after the uninstall: {leftovers}")
    columns = reg_value(saver.SETTINGS_KEY, "XBlocks")
    check(problems, columns == "0x14", f"the user's XBlocks is {columns!r} after the uninstall")
    if not leftovers:
        print(f"  ok uninstalled: file, folder, entries gone, saver {previous or '(none)'} "
              f"selected; the user's settings kept")


def main(installer):
    problems = []
    saver.store_settings(XBlocks=20)

    # No saver selected before.
    saver.wine_reg("delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f")
    uninstaller = install(installer, problems)
    if uninstaller is None:
        return 1
    if not problems:
        print(f"  ok installed: {SAVER}, selected, listed in Add/Remove Programs")
        installed_run(problems)
    uninstall(uninstaller, None, problems)

    # Another saver selected before: the uninstall gives it back.
    with open(unix_path(OTHER_SAVER), "wb") as f:
        f.write(b"MZ")
    saver.wine_reg("add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d", OTHER_SAVER, "/f")
    uninstaller = install(installer, problems)
    if uninstaller:
        uninstall(uninstaller, OTHER_SAVER, problems)

    saver.store_settings()
    print(f"installer: {'FAILED' if problems else 'passed'}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))
