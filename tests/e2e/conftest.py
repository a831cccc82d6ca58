"""Fixtures of the end-to-end tests: the builds, virtual X displays, and the unprivileged account
that hosts refusing root (the XScreenSaver daemon, sway) run as.

    python3 -m pytest tests/e2e [-k NAME]

The helpers the modules share live in lib/, which is put on the module path here.
"""

import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "lib"))

import daemon  # noqa: E402
import xdisplay  # noqa: E402


def _build(variable, default):
    return os.path.abspath(os.environ.get(variable) or os.path.join(ROOT, default))


@pytest.fixture(scope="session")
def linux_build():
    """The native build (build/linux, or TESSARY_LINUX_BUILD)."""
    build = _build("TESSARY_LINUX_BUILD", "build/linux")
    if not os.path.exists(os.path.join(build, "tessary")):
        pytest.fail(f"no native build in {build}: run cmake --build --preset linux")
    return build


@pytest.fixture(scope="session")
def tessary(linux_build):
    """The native program."""
    return os.path.join(linux_build, "tessary")


@pytest.fixture(scope="session")
def windows_build():
    """The Windows build (build/windows, or TESSARY_WINDOWS_BUILD)."""
    build = _build("TESSARY_WINDOWS_BUILD", "build/windows")
    if not os.path.exists(os.path.join(build, "tessary.scr")):
        pytest.fail(f"no Windows build in {build}: run cmake --build --preset windows")
    return build


class VirtualDisplays:
    """Starts Xvfb servers on display numbers they pick themselves; all end with the test."""

    def __init__(self, log_dir):
        self._log_dir = log_dir
        self._servers = []

    def start(self, size="1024x768", *options):
        """The name (":N") of a new Xvfb of `size` ("WxH"), with extra Xvfb options."""
        log = open(os.path.join(self._log_dir, f"xvfb-{len(self._servers)}.log"), "w")
        process, name = xdisplay.start_xvfb(size, log, *options)
        self._servers.append((process, log))
        return name

    def stop_all(self):
        for process, log in reversed(self._servers):
            xdisplay.stop_xvfb(process)
            log.close()
        self._servers.clear()


@pytest.fixture
def virtual_displays(tmp_path):
    displays = VirtualDisplays(str(tmp_path))
    yield displays
    displays.stop_all()


@pytest.fixture
def x_display(virtual_displays, monkeypatch):
    """One 1024x768 Xvfb of the test's own, set as DISPLAY for what the test starts."""
    name = virtual_displays.start()
    monkeypatch.setenv("DISPLAY", name)
    monkeypatch.delenv("WAYLAND_DISPLAY", raising=False)
    return name


@pytest.fixture(scope="session")
def unprivileged_account():
    """Whom hosts that refuse root run as: a system user of the tests' own when we are root,
    else ourselves (daemon.Account: .command(argv, env), .own(path))."""
    return daemon.Account()

