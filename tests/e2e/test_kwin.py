"""tessary on KDE Plasma's compositor: KWin 5.27 virtual (kwin_wayland --virtual) as the
unprivileged account, with its own runtime folder, session bus and data folder.

The program is installed into the session's data folder by the package's own install rule for
the settings entry, so that the entry KWin reads names it by path, as the package's names
/usr/bin/tessary. Each output shows the known picture through swaybg; the tests' screenshots
come from KWin's ScreenShot2 (lib/kwin_screenshots.py), keys from KWin's fake input.

What holds on every desktop of two outputs (a saver per output, Escape gives both back, the
fourth mouse message) is test_outputs.py's, KWin one of its kinds; here is what is KWin's own.
"""

import os
import shutil
import subprocess
import time

import grid
import known_picture
import picture as pictures
import pytest
from desktop import expect_end, wait
from kwin import KWin

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLUMNS = 8
TIMEOUT = 20
SIZE = (1024, 768)


@pytest.fixture(scope="module")
def fake_input(linux_build):
    missing = [p for p in ("kwin_wayland", "dbus-run-session", "swaybg", "swayidle")
               if not shutil.which(p)]
    assert not missing, f"{', '.join(missing)} missing: run scripts/install-deps"
    helper = os.path.join(linux_build, "tests", "kwin_fake_input")
    assert os.path.exists(helper), f"no {helper}: build the linux preset"
    return helper


@pytest.fixture(scope="module")
def plasma(unprivileged_account, fake_input, tessary):
    """Two outputs side by side, each showing its known picture; the program installed."""
    kwin = KWin(account=unprivileged_account, fake_input=fake_input, tessary=tessary, outputs=2,
                size=SIZE)
    try:
        with open(os.path.join(kwin.data, "share", "applications",
                               "tessary-settings.desktop")) as f:
            text = f.read()
        assert f"Exec={kwin.program} /c\n" in text, f"the entry names another program: {text}"
        kwin.pictures = {}
        for name in kwin.output_names:
            kwin.pictures[name] = known_picture.make(*SIZE)
            kwin.show(kwin.pictures[name], name)
        yield kwin
    finally:
        kwin.close()


@pytest.fixture
def kwins(desktops, fake_input, tessary):
    """KWins of a test's own: kwins(**options)."""
    return lambda **options: desktops("kwin", fake_input=fake_input, tessary=tessary, **options)


@pytest.fixture
def ended(plasma):
    """What a test starts on the module's KWin ends with the test, and so do savers that a
    program of its started in a session of their own (swayidle's)."""
    yield
    for program in plasma.programs[:]:
        if program.name in ("tessary", "swayidle"):
            program.stop()
    for process in plasma.processes(plasma.program):
        process.kill()


def first_frame(kwin, output, picture, run):
    """The first screenshot of the output that shows a frame (KWin composes each shot whole)."""
    shot = wait(lambda: (lambda s: s if s and pictures.outlined(s, picture) else
                         not run.running() and "ended")(kwin.screenshot(output)),
                3 * TIMEOUT, lambda _: f"no frame on {output} (running: {run.running()}); "
                f"output: {run.output()!r}", step=0.02)
    assert shot != "ended", f"no frame on {output}: the run ended; output: {run.output()!r}"
    return shot


def check_grid(shot, picture, kwin=None, output=None, run=None):
    """The shot is the grid cut from the picture, every pixel where its blocks put it. A block
    covered but for a line of its outline cannot be placed by the reading: given the run, such
    a frame is passed over for the next one that the reading sees whole (a few at most; a
    saver drawing wrongly draws every frame wrongly)."""
    for _ in range(10):
        reading = grid.GridReading(shot, picture, grid.DESKTOP)
        reading.redraw()
        hidden = [cell for cell, offset in (reading.offsets or {}).items() if offset is None]
        if not (hidden and reading.mismatches and run):
            break
        shot = next_frame(kwin, output, shot, run) or shot
    rows = int(shot.height / shot.width * COLUMNS)
    problems = reading.problems(COLUMNS, rows, settled=False)
    assert not problems, f"{'; '.join(problems)}. Saw: {reading.summary()}"
    assert reading.mismatches == 0, f"{reading.mismatches} px off: {reading.summary()}"


def wait_for_pictures(kwin, what):
    """Every output shows its picture again, 0 px off."""
    for output, picture in kwin.pictures.items():
        kwin.wait_for_picture(picture, output, what, TIMEOUT)


def next_frame(kwin, output, last, run):
    """A frame other than `last`, or None when the run ended."""
    shot = wait(lambda: (lambda s: s if s and not pictures.same(s, last) else
                         not run.running() and "ended")(kwin.screenshot(output)),
                TIMEOUT, "the frames stopped", step=0.02)
    return None if shot == "ended" else shot


def test_a_program_no_entry_names_is_refused_with_one_line(plasma):
    """A build-tree copy: KWin refuses it the picture, and the user reads in one line what
    to install; exit 1 and nothing shown."""
    copy = os.path.join(plasma.home, "tessary")
    shutil.copy2(plasma.program, copy)
    os.chmod(copy, 0o755)
    result = plasma.run([copy, "/s"])
    assert result.returncode == 1, f"exit {result.returncode}, not 1: {result}"
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and not result.stdout, f"not one line: {result}"
    for words in ("KWin refused", copy, "X-KDE-DBUS-Restricted-Interfaces", "install the tessary"
                  " package"):
        assert words in lines[0], f"{words!r} is not in {lines[0]!r}"
    wait_for_pictures(plasma, "after the refusal")


def test_swayidle_starts_the_saver_on_kwins_idle_protocol_and_a_key_ends_it(plasma, ended):
    started = time.monotonic()
    idle = plasma.start(["swayidle", "timeout", "2",
                         f"{plasma.program} /s --columns {COLUMNS}"])
    output = plasma.output_names[0]
    shot = first_frame(plasma, output, plasma.pictures[output], idle)
    assert time.monotonic() - started >= 2, "the saver started before 2 s of idle"
    check_grid(shot, plasma.pictures[output], plasma, output, idle)
    plasma.key("space")
    wait_for_pictures(plasma, "the key after idle")
    assert idle.running(), f"swayidle itself ended: {idle.output()!r}"


def test_an_output_at_scale_2_is_cut_at_its_size_in_pixels(kwins):
    """640x360 logical at scale 2: the picture KWin gives and the cover's frames are
    1280x720, the grid pixel for pixel; Escape gives the picture back."""
    kwin = kwins(size=(640, 360), scale=2)
    output = kwin.output_names[0]
    kwin.pictures = {output: known_picture.make(1280, 720)}
    kwin.show(kwin.pictures[output], output)
    run = kwin.start([kwin.program, "/s", "--columns", str(COLUMNS)])
    shot = first_frame(kwin, output, kwin.pictures[output], run)
    assert shot.size == (1280, 720), f"a frame of {shot.size}, not 1280x720"
    check_grid(shot, kwin.pictures[output], kwin, output, run)
    kwin.key("Escape")
    expect_end(run, 0, TIMEOUT, "Escape")
    wait_for_pictures(kwin, "after Escape")


# A stand-in for KWin's service on a KWin whose screenshot effect is off: (mode, what the one
# line says).
FAULTS = {
    "silent": "has not answered in 5 seconds",
    "wrong-size": "is 1023x768 pixels, not the output's 1024x768",
    "wrong-format": "pixel format 13",
}


@pytest.mark.parametrize("mode", FAULTS)
def test_a_service_that_is_silent_or_gives_the_wrong_picture_gets_one_line(kwins, mode):
    kwin = kwins(size=SIZE, kwinrc="[Plugins]\nscreenshotEnabled=false\n")
    service = kwin.start([kwin.python, os.path.join(ROOT, "tests", "e2e", "lib",
                                                    "fake_kwin_screenshot.py"),
                          mode, str(SIZE[0]), str(SIZE[1])], stdout=subprocess.PIPE)
    answer = service.process.stdout.readline().decode().strip()
    assert answer == "ok", f"the stand-in did not take the name: {answer!r} {service.output()!r}"
    started = time.monotonic()
    result = kwin.run([kwin.program, "/s"])
    took = time.monotonic() - started
    assert result.returncode == 1, f"exit {result.returncode}, not 1: {result}"
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and not result.stdout, f"not one line: {result}"
    assert FAULTS[mode] in lines[0], f"{FAULTS[mode]!r} is not in {lines[0]!r}"
    if mode == "silent":
        assert took >= 4.5, f"gave up after {took:.1f} s"
