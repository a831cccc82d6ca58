"""The Windows packages: the zip holds the saver and the text on installing it; the installer
under Wine, in a prefix and on a display of the module's own (it changes the prefix, and the
saver takes real keys).

The installer installs silently; the saver is then in the system folder, selected and listed
among the installed programs; the installed copy runs over the known picture until a key ends
it; a silent uninstall removes everything the installer made and keeps the user's settings.
Then once more over another selected saver, which the uninstall must give back.
"""

import ntpath
import os
import time
import zipfile

import pytest

import saver
from saver import reg_value
from saver_suite import Suite

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ScreenTessary"
SAVER = r"C:\windows\system32\tessary.scr"
OTHER_SAVER = r"C:\windows\system32\other.scr"
UNINSTALL_TIMEOUT = 60


def key_exists(key):
    return saver.wine_reg("query", key)[0] == 0


def unix_path(windows_path):
    """Where a C: path of the prefix lies on this machine."""
    drive, rest = windows_path.split(":", 1)
    assert drive.lower() == "c", windows_path
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))



@pytest.mark.parametrize("name", ["tessary.scr", "INSTALL.txt"])
def test_the_zip_holds(windows_packages, name):
    with zipfile.ZipFile(windows_packages[0]) as archive:
        names = archive.namelist()
    assert any(n.endswith("/" + name) for n in names), \
        f"{os.path.basename(windows_packages[0])} has no {name}: {names}"


@pytest.fixture
def installer(windows_packages, module_desktop):
    """The installer, with the user's settings stored as 20 columns for the case."""
    saver.store_settings(XBlocks=20)
    yield windows_packages[1]
    saver.store_settings()


def installed_run(desktop, artifacts):
    """The installed copy, started by its system path: the grid of the stored 20 columns, and
    a key ends it with the picture back."""
    suite = Suite(desktop, SAVER, artifacts, {}, saver.desktop_colour(), saver.store_settings)
    try:
        suite.show_known_picture()
        run = suite.start("/s")
        suite.wait_for_window(run)
        suite.wait_for_frame(run)
        rows = int(desktop.height / desktop.width * 20)
        suite.read_grid(suite.steady_screenshot(), "installed", 20, rows, settled=False)
        suite.key()
        suite.expect_end(run, "the installed saver ended with a key")
    except AssertionError:
        for path in suite.save_shots("installed"):
            print(f"screenshot: {path}")
        raise
    finally:
        suite.clean_up()


def install(installer):
    """Installs silently and checks what the install made; returns the uninstaller's path."""
    code, output = saver.run_to_file(["wine", installer, "/S"], timeout=120)
    assert code == 0, f"the silent install exited with {code}: {output!r}"
    quiet = reg_value(UNINSTALL_KEY, "QuietUninstallString") or ""
    uninstaller = quiet.removesuffix(" /S").strip('"')
    return uninstaller or None


def check_installed(uninstaller):
    assert os.path.isfile(unix_path(SAVER)), f"{SAVER} is missing after the install"
    selected = reg_value(DESKTOP_KEY, "SCRNSAVE.EXE")
    assert (selected or "").lower() == SAVER.lower(), f"SCRNSAVE.EXE is {selected!r}, not {SAVER}"
    name = reg_value(UNINSTALL_KEY, "DisplayName")
    assert name == "Screen Tessary", f"Add/Remove Programs lists {name!r}"
    quiet = reg_value(UNINSTALL_KEY, "QuietUninstallString") or ""
    assert quiet.endswith(" /S"), f"QuietUninstallString is {quiet!r}"
    assert uninstaller, "no uninstaller is registered"


def uninstall(uninstaller, previous):
    """Uninstalls silently: every file and entry of the install goes, the saver selected
    before (None: none) is selected again, and the user's settings stay."""
    code, output = saver.run_to_file(["wine", uninstaller, "/S"], timeout=120)
    assert code == 0, f"the silent uninstall exited with {code}: {output!r}"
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
    assert not leftovers, f"left after the uninstall: {leftovers}"
    columns = reg_value(saver.SETTINGS_KEY, "XBlocks")
    assert columns == "0x14", f"the user's XBlocks is {columns!r} after the uninstall"


def install_and_uninstall(installer, previous, between=lambda: None):
    uninstaller = install(installer)
    try:
        check_installed(uninstaller)
        between()
    except AssertionError:
        # The next case starts from a prefix without the saver all the same.
        if uninstaller:
            saver.run_to_file(["wine", uninstaller, "/S"], timeout=120)
        raise
    uninstall(uninstaller, previous)


def test_install_run_and_uninstall_with_no_saver_selected_before(installer, module_desktop,
                                                                 tmp_path):
    saver.wine_reg("delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f")
    install_and_uninstall(installer, None, lambda: installed_run(module_desktop, str(tmp_path)))


def test_the_uninstall_gives_back_the_saver_selected_before(installer):
    with open(unix_path(OTHER_SAVER), "wb") as f:
        f.write(b"MZ")
    saver.wine_reg("add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d", OTHER_SAVER, "/f")
    install_and_uninstall(installer, OTHER_SAVER)
