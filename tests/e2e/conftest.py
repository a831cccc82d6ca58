"""Fixtures of the end-to-end tests: the builds, the desktops (lib/desktop.py: virtual X
displays with or without a window manager or monitors, Wine prefixes, headless compositors),
and the unprivileged account that hosts refusing root (the XScreenSaver daemon, sway) run as.
Every desktop and process a fixture starts ends with it.

    python3 -m pytest tests/e2e [-k NAME]

The helpers the modules share live in lib/, which is put on the module path here.
"""

import inspect
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "lib"))

import daemon  # noqa: E402
from ext_compositor import TestCompositor  # noqa: E402
from kwin import KWin  # noqa: E402
from wayland_desktop import Sway, Weston  # noqa: E402
from x_desktop import WineDesktop, XDesktop  # noqa: E402

# The kinds of desktop a test can ask for by name. A kind is a class of lib/desktop.Desktop
# taking (account=..., **options); add one here to offer it.
KINDS = {"x11": XDesktop, "wine": WineDesktop, "sway": Sway, "weston": Weston,
         "test-compositor": TestCompositor, "kwin": KWin}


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


@pytest.fixture(scope="session")
def unprivileged_account():
    """Whom hosts that refuse root run as: a system user of the tests' own when we are root,
    else ourselves (daemon.Account: .command(argv, env), .own(path))."""
    return daemon.Account()



def _desktop_of(kind, account, options):
    cls = KINDS[kind]
    if "account" in inspect.signature(cls).parameters:
        options = dict(options, account=account)
    return cls(**options)


@pytest.fixture
def desktops(unprivileged_account):
    """Makes desktops for the test, all closed at its end: desktops(kind, **options), the
    options those of the kind's class (size, monitors, outputs, window_manager...)."""
    made = []

    def make(kind, **options):
        made.append(_desktop_of(kind, unprivileged_account, options))
        return made[-1]

    yield make
    for desktop in reversed(made):
        desktop.close()


def _kind_and_options(request, default="x11"):
    param = getattr(request, "param", default)
    return (param, {}) if isinstance(param, str) else param


@pytest.fixture
def desktop(request, desktops):
    """The test's desktop: an X display of its own unless parametrised (indirect) by a kind
    name or a (kind, options) pair."""
    kind, options = _kind_and_options(request)
    return desktops(kind, **options)


@pytest.fixture(scope="module")
def module_desktop(request, unprivileged_account):
    """One desktop for a module's cases (a Wine prefix's first start costs seconds, and Wine's
    desktop process stays on the display it first met): the module's DESKTOP_KIND, "wine" by
    default, with DESKTOP_OPTIONS."""
    kind = getattr(request.module, "DESKTOP_KIND", "wine")
    made = _desktop_of(kind, unprivileged_account, getattr(request.module, "DESKTOP_OPTIONS", {}))
    with pytest.MonkeyPatch.context() as patch:
        # Helpers of the module that run tools of their own find the desktop too.
        for name, value in made.env.items():
            if value is None:
                patch.delenv(name, raising=False)
            else:
                patch.setenv(name, value)
        try:
            yield made
        finally:
            made.close()
