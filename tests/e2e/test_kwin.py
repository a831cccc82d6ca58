"""tessary on KDE Plasma's compositor: KWin 5.27 virtual (kwin_wayland --virtual) as the
unprivileged account, with its own runtime folder, session bus and data folder.

The program is installed into the session's data folder by the package's own install rule for
the settings entry, so that the entry KWin reads names it by path, as the package's names
/usr/bin/tessary. Each output shows the known picture through swaybg; the tests' screenshots
come from KWin's ScreenShot2 (lib/kwin_screenshots.py), keys from KWin's fake input.
"""

import os
import shutil
import subprocess
import time

import psutil
import pytest

import grid
import known_picture
from desktop import expect_end
from kwin import KEY_ESC, KEY_SPACE, KWin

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


def install(tessary, prefix):
    """The program as `cmake --install` puts it under the prefix: bin/tessary and the settings
    entry, by the package's own rule (which writes the program's path into it)."""
    os.makedirs(os.path.join(prefix, "bin"), exist_ok=True)
    program = os.path.join(prefix, "bin", "tessary")
    shutil.copy2(tessary, program)
    os.chmod(program, 0o755)
    done = subprocess.run(
        ["cmake", f"-DCMAKE_INSTALL_PREFIX={prefix}",
         f"-Dtessary_entry={ROOT}/packaging/linux/tessary-settings.desktop",
         "-Dtessary_entry_folder=share/applications", "-Dtessary_program=bin/tessary",
         "-P", os.path.join(ROOT, "cmake", "install-settings-entry.cmake")],
        capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return program


def kwin_with(account, fake_input, tessary, **options):
    """A KWin with the program installed in its data folder (.program)."""
    installed = {}
    kwin = KWin(account=account, fake_input=fake_input,
                prepare=lambda data: installed.update(program=install(tessary, data)), **options)
    kwin.program = installed["program"]
    return kwin


@pytest.fixture(scope="module")
def plasma(unprivileged_account, fake_input, tessary):
    """Two outputs side by side, each showing its known picture; the program installed."""
    kwin = kwin_with(unprivileged_account, fake_input, tessary, outputs=2, size=SIZE)
    try:
        with open(os.path.join(kwin.data, "share", "applications",
                               "tessary-settings.desktop")) as f:
            text = f.read()
        assert f"Exec={kwin.program} /c\n" in text, f"the settings entry: {text}"
        kwin.pictures = {}
        for name in kwin.output_names:
            kwin.pictures[name] = known_picture.make(*SIZE)
            kwin.show(kwin.pictures[name], name)
        yield kwin
    finally:
        kwin.close()


@pytest.fixture
def ended(plasma):
    """What a test starts on the module's KWin ends with the test, and so do savers that a
    process of its started in a session of their own (swayidle's): the installed program in
    the session's own folder, nothing else's."""
    started = []
    yield started.append
    for program in started:
        program.stop()
    for process in psutil.process_iter(["exe"]):
        if process.info["exe"] == plasma.program:
            process.kill()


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
        shot = kwin.next_frame(shot, output, run) or shot
    grid.expect_grid(shot, picture, COLUMNS, settled=False, exact=True)


def wait_for_pictures(kwin, what):
    """Every output shows its picture again, 0 px off."""
    for output, picture in kwin.pictures.items():
        kwin.wait_for_picture(picture, output, what, TIMEOUT)


def test_each_output_is_cut_into_its_grid_and_escape_gives_both_back(plasma, ended):
    """One saver per output, each frame the grid cut from that output's picture pixel for
    pixel; Escape (KWin gives the exclusive overlay the keyboard) ends them all with 0 and both
    outputs show their pictures again, 0 px off."""
    run = plasma.start([plasma.program, "/s", "--columns", str(COLUMNS)])
    ended(run)
    for output, picture in plasma.pictures.items():
        shot = plasma.first_frame(picture, output, run)
        assert shot.size == SIZE, f"{output}'s frame is {shot.size}, not {SIZE}"
        check_grid(shot, picture, plasma, output, run)
    assert len(run.children()) == 2, f"the savers: {run.children()}"
    plasma.key(KEY_ESC)
    expect_end(run, 0, TIMEOUT, "Escape")
    wait_for_pictures(plasma, "after Escape")


def test_the_fourth_mouse_message_ends_the_run(plasma, ended):
    """The pointer rests on the first output; the cover appearing under it is the first
    mouse message, two moves later the saver still runs, the third ends it with 0."""
    plasma.move_by(-300, 0)
    run = plasma.start([plasma.program, "/s", "--columns", str(COLUMNS)])
    ended(run)
    first = plasma.output_names[0]
    for output, picture in plasma.pictures.items():
        shot = plasma.first_frame(picture, output, run)
    shot = plasma.screenshot(first)
    for move in (1, 2):
        plasma.move_by(5, 0)
        # Frames after the move: the saver went on past it.
        for _ in range(2):
            shot = plasma.next_frame(shot, first, run)
            assert shot is not None, f"move {move} ended the run: {run.output()!r}"
    plasma.move_by(5, 0)
    expect_end(run, 0, TIMEOUT, "the third move")
    wait_for_pictures(plasma, "after the mouse")


def test_a_program_no_entry_names_is_refused_with_one_line(plasma):
    """A build-tree copy: KWin refuses it the picture, and the user reads in one line what
    to install; exit 1 and nothing shown."""
    copy = os.path.join(plasma.home, "tessary")
    shutil.copy2(plasma.program, copy)
    os.chmod(copy, 0o755)
    result = plasma.run([copy, "/s"])
    assert result.returncode == 1, result
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and not result.stdout, result
    for words in ("KWin refused", copy, "X-KDE-DBUS-Restricted-Interfaces", "install the tessary"
                  " package"):
        assert words in lines[0], f"{words!r} not in {lines[0]!r}"
    wait_for_pictures(plasma, "after the refusal")


def test_swayidle_starts_the_saver_on_kwins_idle_protocol_and_a_key_ends_it(plasma, ended):
    started = time.monotonic()
    idle = plasma.start(["swayidle", "timeout", "2",
                         f"{plasma.program} /s --columns {COLUMNS}"])
    ended(idle)
    output = plasma.output_names[0]
    shot = plasma.first_frame(plasma.pictures[output], output, idle)
    assert time.monotonic() - started >= 2, "the saver started before two seconds of idle"
    check_grid(shot, plasma.pictures[output], plasma, output, idle)
    plasma.key(KEY_SPACE)
    wait_for_pictures(plasma, "the key after idle")
    assert idle.running(), "swayidle itself ended"


def test_an_output_at_scale_2_is_cut_at_its_size_in_pixels(unprivileged_account, fake_input,
                                                            tessary):
    """640x360 logical at scale 2: the picture KWin gives and the cover's frames are
    1280x720, the grid pixel for pixel; Escape gives the picture back."""
    kwin = kwin_with(unprivileged_account, fake_input, tessary, size=(640, 360), scale=2)
    try:
        output = kwin.output_names[0]
        kwin.pictures = {output: known_picture.make(1280, 720)}
        kwin.show(kwin.pictures[output], output)
        run = kwin.start([kwin.program, "/s", "--columns", str(COLUMNS)])
        shot = kwin.first_frame(kwin.pictures[output], output, run)
        assert shot.size == (1280, 720), f"the frame is {shot.size}, not 1280x720"
        check_grid(shot, kwin.pictures[output], kwin, output, run)
        kwin.key(KEY_ESC)
        expect_end(run, 0, TIMEOUT, "Escape")
        wait_for_pictures(kwin, "after Escape")
    finally:
        kwin.close()


# A stand-in for KWin's service on a KWin whose screenshot effect is off: (mode, what the one
# line says).
FAULTS = {
    "silent": "has not answered in 5 seconds",
    "wrong-size": "is 1023x768 pixels, not the output's 1024x768",
    "wrong-format": "pixel format 13",
}


@pytest.mark.parametrize("mode", FAULTS)
def test_a_service_that_is_silent_or_gives_the_wrong_picture_gets_one_line(
        unprivileged_account, fake_input, tessary, mode):
    kwin = kwin_with(unprivileged_account, fake_input, tessary, size=SIZE,
                     kwinrc="[Plugins]\nscreenshotEnabled=false\n")
    try:
        service = kwin.start([kwin.python, os.path.join(ROOT, "tests", "e2e", "lib",
                                                        "fake_kwin_screenshot.py"),
                              mode, str(SIZE[0]), str(SIZE[1])], stdout=subprocess.PIPE)
        assert service.process.stdout.readline().decode().strip() == "ok", \
            "the stand-in did not take the name"
        started = time.monotonic()
        result = kwin.run([kwin.program, "/s"])
        took = time.monotonic() - started
        assert result.returncode == 1, result
        lines = result.stderr.strip().splitlines()
        assert len(lines) == 1 and not result.stdout, result
        assert FAULTS[mode] in lines[0], lines[0]
        if mode == "silent":
            assert took >= 4.5, f"gave up after {took:.1f} s"
    finally:
        kwin.close()
