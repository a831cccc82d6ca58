"""tessary on GNOME: a headless GNOME Shell 43 with a virtual monitor, as the unprivileged account,
in a D-Bus session of its own with the desktop portal (lib/gnome.py). No layer-shell and no
screen capture there: the saver covers the monitor with a fullscreen window and takes its
picture through the portal's Screenshot; GNOME's idle monitor tells `--idle` the idle time.
"""

import os
import shutil
import signal
import time

import psutil
import pytest

import grid
import known_picture
from gnome import ESCAPE, Gnome, crop
from picture import Picture

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the displays report
COLUMNS = 8
SIZE = (1024, 768)
TIMEOUT = 20
RIGHT, RETURN = 0xFF53, 0xFF0D


@pytest.fixture
def gnome(unprivileged_account):
    for tool in ("gnome-shell", "/usr/libexec/xdg-desktop-portal",
                 "/usr/libexec/xdg-desktop-portal-gnome"):
        assert shutil.which(tool), f"{tool} missing: run scripts/install-deps"
    session = Gnome(unprivileged_account, [f"{SIZE[0]}x{SIZE[1]}"])
    session.picture = known_picture.make(*SIZE)
    session.show(session.picture)
    yield session
    session.stop()


def program_for(gnome, tessary):
    copy = os.path.join(gnome.home, "tessary")
    if not os.path.exists(copy):
        shutil.copy2(tessary, copy)
        os.chmod(copy, 0o755)
    return copy


def first_frame(gnome, run):
    deadline = time.monotonic() + 3 * TIMEOUT
    while time.monotonic() < deadline:
        shot = gnome.screenshot()
        if shot and shot.rgb != gnome.picture.rgb and shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            return shot
        if run.poll() is not None:
            break
        time.sleep(0.05)
    pytest.fail(f"no frame (running: {run.poll() is None}); {gnome.output_of(run)!r}")


def wait_for_picture(gnome, what):
    deadline = time.monotonic() + TIMEOUT
    while True:
        shot = gnome.screenshot()
        if shot and shot.rgb == gnome.picture.rgb:
            return
        if time.monotonic() > deadline:
            count, box, _ = shot.differences(gnome.picture) if shot else (None, None, None)
            pytest.fail(f"{what}: the screen is not its picture again ({count} px off in {box})")
        time.sleep(0.1)


def end_of(gnome, run, what):
    try:
        return run.wait(timeout=TIMEOUT)
    except Exception:
        pytest.fail(f"{what}: still running after {TIMEOUT} s; {gnome.output_of(run)!r}")


def pictures_left(gnome):
    """Picture files in the account's home other than the ones the test showed."""
    found = []
    for folder, _, files in os.walk(gnome.home):
        found += [os.path.join(folder, f) for f in files
                  if f.endswith(".png") and not f.startswith("picture-")]
    return found


def test_the_monitor_is_cut_into_its_grid_and_a_key_gives_it_back(gnome, tessary):
    """Screenshots allowed: the first frame is the grid cut from the monitor's picture, pixel
    for pixel (so the portal's picture was the screen exactly, and the file it wrote is gone);
    Escape through the session's keyboard reaches the cover, ends the run with 0 and the
    picture is back, 0 px off."""
    gnome.allow_screenshots()
    run = gnome.start([program_for(gnome, tessary), "/s", "--columns", str(COLUMNS)])
    shot = first_frame(gnome, run)
    assert (shot.width, shot.height) == SIZE
    reading = grid.GridReading(shot, gnome.picture, DESKTOP)
    reading.redraw()
    problems = reading.problems(COLUMNS, int(SIZE[1] / SIZE[0] * COLUMNS), settled=False)
    assert not problems, f"{'; '.join(problems)}. Saw: {reading.summary()}"
    assert reading.mismatches == 0, reading.summary()
    assert not pictures_left(gnome), f"the portal's picture was left: {pictures_left(gnome)}"
    gnome.key(ESCAPE)
    assert end_of(gnome, run, "Escape") == 0, gnome.output_of(run)
    wait_for_picture(gnome, "after Escape")


@pytest.mark.parametrize("answer, words", [
    # The session's answer to GNOME's question was no: the portal refuses at once.
    ("no", "refused"),
    # Never asked before: GNOME asks the user, and nobody answers within the bound.
    (None, "no picture in 5 seconds"),
])
def test_no_screenshot_gets_one_line_and_exit_1_and_the_screen_untouched(gnome, tessary, answer,
                                                                         words):
    if answer:
        gnome.allow_screenshots(answer)
    began = time.monotonic()
    run = gnome.start([program_for(gnome, tessary), "/s"])
    assert end_of(gnome, run, "no screenshot") == 1
    # The saver's line, and the supervisor's of the saver that failed.
    lines = gnome.output_of(run).strip().splitlines()
    assert words in lines[0] and len(lines) <= 2, lines
    if answer is None:
        # GNOME's question stays on the screen for the user.
        assert time.monotonic() - began >= 5
        # Allow (the focus starts on Deny): the next start has its picture. (The portal then
        # takes the picture the run that asked no longer waits for, and leaves its file.)
        gnome.key(RIGHT)
        gnome.key(RETURN)
        wait_for_picture(gnome, "after the answer")
        run = gnome.start([program_for(gnome, tessary), "/s"])
        first_frame(gnome, run)
        gnome.key(ESCAPE)
        assert end_of(gnome, run, "Escape after Allow") == 0, gnome.output_of(run)
    else:
        wait_for_picture(gnome, "after the refusal")


def test_idle_starts_the_saver_through_gnomes_idle_monitor(gnome, tessary):
    """--idle 2: the saver after two idle seconds, a key ends it, again after two more; SIGTERM
    to the runner leaves nothing of it running."""
    gnome.allow_screenshots()
    began = time.monotonic()
    run = gnome.start([program_for(gnome, tessary), "--idle", "2", "--columns", str(COLUMNS)])
    first_frame(gnome, run)
    assert time.monotonic() - began >= 2
    gnome.key(ESCAPE)
    wait_for_picture(gnome, "after the key")
    ended = time.monotonic()
    first_frame(gnome, run)
    assert time.monotonic() - ended >= 1.8
    runner = next(p for p in psutil.Process(run.pid).children(recursive=True)
                  if p.name() == "tessary")
    everything = [runner] + runner.children(recursive=True)
    runner.send_signal(signal.SIGTERM)
    assert end_of(gnome, run, "SIGTERM") == 0, gnome.output_of(run)
    _, alive = psutil.wait_procs(everything, timeout=TIMEOUT)
    assert not alive, f"left running: {[(p.pid, p.name()) for p in alive]}"
    wait_for_picture(gnome, "after SIGTERM")


MONITORS = {"Meta-0": (0, 0, 1024, 768), "Meta-1": (1024, 0, 800, 600)}


def test_each_monitor_gets_its_own_saver_and_one_key_ends_them_all(unprivileged_account,
                                                                   tessary):
    """Two virtual monitors: a saver each, each the grid cut from its own monitor's picture
    (GNOME gives the keyboard to the cover shown last, which is no focus lost); Escape ends
    both and both pictures are back."""
    gnome = Gnome(unprivileged_account, [f"{w}x{h}" for _, _, w, h in MONITORS.values()])
    try:
        pictures = {}
        for number, (name, area) in enumerate(MONITORS.items()):
            pictures[name] = known_picture.make(area[2], area[3])
            gnome.show(pictures[name], number, area)
        gnome.allow_screenshots()
        run = gnome.start([program_for(gnome, tessary), "/s", "--columns", str(COLUMNS)])
        deadline = time.monotonic() + 3 * TIMEOUT
        pending = dict(MONITORS)
        while pending and time.monotonic() < deadline:
            assert run.poll() is None, f"the run ended: {gnome.output_of(run)!r}"
            shot = gnome.screenshot()
            for name, area in list(pending.items()):
                part = crop(shot, area)
                reading = grid.GridReading(part, pictures[name], DESKTOP)
                reading.redraw()
                rows = int(area[3] / area[2] * COLUMNS)
                if part.rgb.count(b"\0\0\0\0\0\0") > 500 and reading.mismatches == 0 and \
                        not reading.problems(COLUMNS, rows, settled=False):
                    del pending[name]
            time.sleep(0.1)
        assert not pending, f"no grid on {sorted(pending)}; {gnome.output_of(run)!r}"
        # Both savers still run a while after the second cover showed.
        time.sleep(1)
        assert run.poll() is None, f"the run ended by itself: {gnome.output_of(run)!r}"
        gnome.key(ESCAPE)
        assert end_of(gnome, run, "Escape") == 0, gnome.output_of(run)
        deadline = time.monotonic() + TIMEOUT
        while True:
            shot = gnome.screenshot()
            off = {name: crop(shot, area).differences(pictures[name])[0]
                   for name, area in MONITORS.items()}
            if not any(off.values()):
                break
            assert time.monotonic() < deadline, f"pixels off after Escape: {off}"
            time.sleep(0.1)
    finally:
        gnome.stop()


def test_a_window_that_takes_the_keyboard_ends_the_run(gnome, tessary):
    """A window of another program shown while the saver runs gets the keyboard from GNOME: that
    is focus lost (no saver of the run took it), and the run ends with 0."""
    gnome.allow_screenshots()
    run = gnome.start([program_for(gnome, tessary), "/s", "--columns", str(COLUMNS)])
    first_frame(gnome, run)
    other = known_picture.make(*SIZE)
    path = os.path.join(gnome.home, "other.png")
    # The same picture, turned upside down: another program's window.
    rows = [other.rgb[y * SIZE[0] * 3:(y + 1) * SIZE[0] * 3] for y in range(SIZE[1])]
    Picture(SIZE[0], SIZE[1], b"".join(reversed(rows))).write_png(path)
    gnome.account.own(path)
    gnome.start(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "lib",
                                                  "show_picture.py"), path])
    assert end_of(gnome, run, "another window took the keyboard") == 0, gnome.output_of(run)
