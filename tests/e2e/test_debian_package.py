"""The Debian package on this machine: built with cpack, its contents and dependencies read,
checked with lintian, installed with dpkg, the installed hack run on a virtual display and
ended with SIGTERM, then removed (its one conffile, the autostart entry, kept as Debian keeps
conffiles) and purged, leaving no file of it behind.

Installs into /usr: it needs root (or sudo), and refuses to touch a tessary package that was
installed before it started.
"""

import fcntl
import glob
import os
import signal
import subprocess
import time

import pytest

from desktop import expect_end

HACK = "/usr/libexec/xscreensaver/tessary"
# The hack's place is a link to the program: one copy of it.
CONTENTS = ["usr/bin/tessary", "usr/libexec/xscreensaver/tessary -> ../../bin/tessary",
            "usr/share/xscreensaver/config/tessary.xml",
            "usr/share/applications/screensavers/tessary.desktop",
            "usr/share/applications/tessary-settings.desktop", "usr/share/man/man1/tessary.1.gz",
            "usr/share/doc/tessary/copyright", "etc/xdg/autostart/tessary-idle.desktop"]
AUTOSTART = "/etc/xdg/autostart/tessary-idle.desktop"


def as_root(*command):
    prefix = [] if os.geteuid() == 0 else ["sudo"]
    return subprocess.run([*prefix, *command], capture_output=True, text=True, timeout=300,
                          stdin=subprocess.DEVNULL)


def package_status():
    return subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "tessary"],
                          capture_output=True, text=True, timeout=60).stdout


@pytest.fixture
def package(linux_build, tmp_path):
    """The package cpack makes; removed again should a case leave it installed."""
    # Two runs at once would fight over the package database and over the one installed copy.
    with open("/tmp/tessary-deb-test.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        assert package_status() != "installed", \
            "a tessary package is installed already; remove it (dpkg -r tessary) to run this test"
        done = subprocess.run(["cpack", "-G", "DEB", "-B", str(tmp_path / "packages")],
                              cwd=linux_build, capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, f"cpack -G DEB: {done.stdout}{done.stderr}"
        debs = glob.glob(str(tmp_path / "packages" / "tessary_*.deb"))
        assert len(debs) == 1, f"cpack made {debs}"
        try:
            yield debs[0]
        finally:
            if package_status() in ("installed", "config-files"):
                as_root("dpkg", "-P", "tessary")


def test_install_run_and_remove(package, desktop):
    contents = subprocess.run(["dpkg-deb", "--contents", package], capture_output=True,
                              text=True, timeout=60).stdout
    for path in CONTENTS:
        assert any(line.endswith(f" ./{path}") for line in contents.splitlines()), \
            f"the package lacks /{path}:\n{contents}"
    # Computed from the binary: at least the C library, which no rule of ours names.
    depends = subprocess.run(["dpkg-deb", "--field", package, "Depends"], capture_output=True,
                             text=True, timeout=60).stdout.strip()
    assert "libc6" in depends, f"Depends is {depends!r}, not computed from the binary"

    lintian = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0",
                              package], capture_output=True, text=True, timeout=300)
    assert lintian.returncode == 0, f"lintian reports errors:\n{lintian.stdout}{lintian.stderr}"

    done = as_root("dpkg", "-i", package)
    assert done.returncode == 0, f"dpkg -i: {done.stdout}{done.stderr}"
    listed = subprocess.run(["dpkg", "-L", "tessary"], capture_output=True, text=True,
                            timeout=60).stdout.split("\n")
    files = [path for path in listed if path and not os.path.isdir(path)]
    assert os.access(HACK, os.X_OK), f"{HACK} is not installed"

    hack = desktop.start([HACK, "--root"])
    time.sleep(1)
    assert hack.running(), (f"the installed hack ended by itself within a second, "
                            f"with status {hack.status()}: {hack.output()}")
    hack.send(signal.SIGTERM)
    expect_end(hack, 0, 10, "the installed hack after SIGTERM")

    # The autostart entry is there, and off.
    with open(AUTOSTART) as f:
        assert "Hidden=true" in f.read().splitlines()

    done = as_root("dpkg", "-r", "tessary")
    assert done.returncode == 0, f"dpkg -r: {done.stdout}{done.stderr}"
    left = [path for path in files + ["/usr/share/doc/tessary"] if os.path.lexists(path)]
    assert left == [AUTOSTART], f"left after dpkg -r: {left}"
    done = as_root("dpkg", "-P", "tessary")
    assert done.returncode == 0, f"dpkg -P: {done.stdout}{done.stderr}"
    assert not os.path.lexists(AUTOSTART), "the autostart entry is left after dpkg -P"
    status = package_status()
    assert status in ("", "not-installed"), f"dpkg still knows the package as {status!r}"
