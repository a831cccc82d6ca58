"""Fixtures of the end-to-end tests: the builds, virtual X displays, a window manager, Wine
prefixes, and the unprivileged account that hosts refusing root (the XScreenSaver daemon, sway)
run as. Every display, prefix and process a fixture starts ends with it.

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
import dialog_driver  # noqa: E402
import wine  # noqa: E402
import xdisplay  # noqa: E402


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Keeps each phase's report on the test, so that fixtures can leave screenshots behind
    when it failed (`failed(request)`)."""
    outcome = yield
    report = outcome.get_result()
    setattr(item, "report_" + report.when, report)


def failed(request):
    report = getattr(request.node, "report_call", None)
    return report is None or report.failed


@pytest.fixture
def test_failed(request):
    """Whether the test failed, asked at teardown: () -> bool."""
    return lambda: failed(request)


def _build(variable, preset, program):
    """The build of a preset (build/PRESET, or the folder the variable names) with its program."""
    build = os.path.abspath(os.environ.get(variable) or os.path.join(ROOT, "build", preset))
    if not os.path.exists(os.path.join(build, program)):
        pytest.fail(f"no {preset} build in {build}: run cmake --build --preset {preset}")
    return build


@pytest.fixture(scope="session")
def linux_build():
    """The native build (build/linux, or TESSARY_LINUX_BUILD)."""
    return _build("TESSARY_LINUX_BUILD", "linux", "tessary")


@pytest.fixture(scope="session")
def tessary(linux_build):
    """The native program."""
    return os.path.join(linux_build, "tessary")


@pytest.fixture(scope="session")
def windows_build():
    """The Windows build (build/windows, or TESSARY_WINDOWS_BUILD)."""
    return _build("TESSARY_WINDOWS_BUILD", "windows", "tessary.scr")


@pytest.fixture(scope="session")
def windows_packages(windows_build, tmp_path_factory):
    """cpack's zip and installer of the Windows build, made in a folder of the test run's own
    (so that runs side by side never share one): (zip, installer)."""
    folder = tmp_path_factory.mktemp("windows-packages")
    done = subprocess.run(["cpack", "-B", str(folder)], cwd=windows_build, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, f"cpack failed in {windows_build}: {done.stdout}{done.stderr}"
    found = sorted(os.listdir(folder))
    zips = [f for f in found if f.startswith("tessary-") and f.endswith("-win32.zip")]
    installers = [f for f in found if f.startswith("tessary-") and f.endswith("-win32.exe")]
    assert len(zips) == 1 and len(installers) == 1, f"cpack made {found}"
    return str(folder / zips[0]), str(folder / installers[0])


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


@pytest.fixture
def window_manager(x_display, tmp_path):
    """Openbox on the test's display, for a title bar with its close box and Alt+F4."""
    manager = dialog_driver.start_window_manager(str(tmp_path / "wm-config"))
    yield manager
    xdisplay.end_process(manager)


class WinePrefix:
    """A fresh 32-bit prefix with Wine's fonts on a virtual display of its own, both set in the
    environment for what the tests start (path: the prefix; display: ":N")."""

    def __init__(self, path, display):
        self.path, self.display = path, display


@pytest.fixture(scope="module")
def wine_prefix(tmp_path_factory):
    """One prefix and display for a module's cases: Wine's desktop process stays on the display
    it first met, and a prefix's first start costs seconds."""
    work = tmp_path_factory.mktemp("wine")
    with pytest.MonkeyPatch.context() as patch, open(work / "xvfb.log", "w") as log:
        xvfb, display = xdisplay.start_xvfb("1024x768", log)
        try:
            patch.setenv("DISPLAY", display)
            patch.delenv("WAYLAND_DISPLAY", raising=False)
            for name, value in wine.environment(str(work / "prefix")).items():
                patch.setenv(name, value)
            try:
                wine.make(dict(os.environ))
                yield WinePrefix(str(work / "prefix"), display)
            finally:
                wine.end(dict(os.environ))
        finally:
            xdisplay.stop_xvfb(xvfb)


@pytest.fixture(scope="session")
def unprivileged_account():
    """Whom hosts that refuse root run as: a system user of the tests' own when we are root,
    else ourselves (daemon.Account: .command(argv, env), .own(path))."""
    return daemon.Account()

