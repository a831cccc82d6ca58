"""What Debian's tools say of the Linux package and what it carries: desktop-file-validate on
every desktop entry, mandoc -Tlint on the manual page, lintian -I on the package built from the
native build, and the program inside it hardened, stripped and installed once.

    python3 -m pytest tests/e2e/test_package_checks.py
"""

import glob
import os
import re
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGING = os.path.join(ROOT, "packaging", "linux")
# Debian's own hack entries draw this hint too: the category is reserved for screen savers, which
# no menu lists.
SCREENSAVER_HINT = re.compile(r'hint: value "Screensaver;" for key "Categories" .* does not '
                              r'contain a registered main category')


def run(argv, **options):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=300, **options)
    return done.returncode, done.stdout


@pytest.mark.parametrize("entry", sorted(glob.glob(os.path.join(PACKAGING, "*.desktop"))),
                         ids=os.path.basename)
def test_desktop_entries_validate(entry):
    status, output = run(["desktop-file-validate", entry])
    said = [line for line in output.splitlines() if not SCREENSAVER_HINT.search(line)]
    assert status == 0 and not said, output


def test_the_screensaver_entry_shows_in_no_menu():
    with open(os.path.join(PACKAGING, "tessary.desktop")) as f:
        lines = set(f.read().splitlines())
    wanted = {"OnlyShowIn=MATE;", "TryExec=tessary", "Exec=tessary --root"}
    assert wanted <= lines, f"the entry lacks {sorted(wanted - lines)}"


def test_the_manual_page_has_no_lint():
    status, output = run(["mandoc", "-Tlint", os.path.join(PACKAGING, "tessary.1")])
    assert status == 0 and not output.strip(), output


@pytest.fixture(scope="module")
def package(linux_build, tmp_path_factory):
    folder = tmp_path_factory.mktemp("package")
    status, output = run(["cpack", "-G", "DEB", "-B", str(folder)], cwd=linux_build)
    assert status == 0, output
    (deb,) = glob.glob(os.path.join(folder, "tessary_*.deb"))
    unpacked = folder / "unpacked"
    status, output = run(["dpkg-deb", "-x", deb, str(unpacked)])
    assert status == 0, f"dpkg-deb -x: {output}"
    return deb, unpacked


def test_lintian_says_nothing(package):
    deb, _ = package
    status, output = run(["lintian", "-I", "--tag-display-limit", "0", deb])
    said = [line for line in output.splitlines() if "running with root privileges" not in line]
    assert status == 0 and not said, output


def test_the_settings_entry_names_the_installed_program_for_kwins_screenshots(package):
    """KWin grants its screenshots to the program an entry names by its full path."""
    _, unpacked = package
    with open(unpacked / "usr" / "share" / "applications" / "tessary-settings.desktop") as f:
        lines = set(f.read().splitlines())
    assert {"Exec=/usr/bin/tessary /c", "TryExec=/usr/bin/tessary",
            "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"} <= lines, lines


def test_one_program_hardened_and_stripped(package):
    _, unpacked = package
    program = unpacked / "usr" / "bin" / "tessary"
    hack = unpacked / "usr" / "libexec" / "xscreensaver" / "tessary"
    assert os.path.islink(hack) and os.readlink(hack) == "../../bin/tessary", \
        f"{hack} is no link to ../../bin/tessary"
    _, header = run(["readelf", "--file-header", "--program-headers", "--dynamic", "--wide",
                     str(program)])
    assert re.search(r"Type:\s+DYN", header), "not a position-independent executable"
    assert "GNU_RELRO" in header, "no read-only relocations"
    assert re.search(r"FLAGS.*\bBIND_NOW\b|FLAGS_1.*\bNOW\b", header), "not bound at start"
    _, symbols = run(["readelf", "--dyn-syms", "--wide", str(program)])
    assert "__stack_chk_fail" in symbols, "no stack protector"
    assert re.search(r"__\w+_chk\b", symbols.replace("__stack_chk_fail", "")), "not fortified"
    _, sections = run(["readelf", "--section-headers", "--wide", str(program)])
    for unneeded in (" .comment ", " .note ", " .symtab "):
        assert unneeded not in sections, f"{unneeded.strip()} left in the program"


def test_the_icon_is_in_the_theme_at_each_size(package):
    _, unpacked = package
    for size in (16, 32, 64, 128, 256):
        path = unpacked / "usr/share/icons/hicolor" / f"{size}x{size}" / "apps/tessary.png"
        with open(path, "rb") as f:
            head = f.read(24)
        assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
        shown = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
        assert shown == (size, size), f"{path} is {shown[0]}x{shown[1]}"
