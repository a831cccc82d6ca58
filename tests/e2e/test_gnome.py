"""tessary on GNOME: a headless GNOME Shell 43 with virtual monitors, as the unprivileged account,
in a D-Bus session of its own with the desktop portal (lib/gnome.py). No layer-shell and no
screen capture there: the saver covers each monitor with a fullscreen window and takes its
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
from desktop import WAIT, expect_end
from gnome import Gnome

COLUMNS = 8
SIZE = (1024, 768)


@pytest.fixture
def gnomes(unprivileged_account):
    for tool in ("gnome-shell", "/usr/libexec/xdg-desktop-portal",
                 "/usr/libexec/xdg-desktop-portal-gnome"):
        assert shutil.which(tool), f"{tool} missing: run scripts/install-deps"
    made = []

    def make(monitors=(f"{SIZE[0]}x{SIZE[1]}",)):
        session = Gnome(account=unprivileged_account, monitors=monitors)
        made.append(session)
        session.pictures = {}
        for name, area in session.outputs().items():
            session.pictures[name] = known_picture.make(area.width, area.height)
            session.show(session.pictures[name], name)
        return session

    yield make
    for session in reversed(made):
        session.close()


@pytest.fixture
def gnome(gnomes):
    return gnomes()


def first_frame(gnome, run, output="Meta-0"):
    return gnome.first_frame(gnome.pictures[output], output, run, 3 * WAIT)


def saver(gnome, tessary, *args):
    return gnome.start([tessary, *args])


def test_the_monitor_is_cut_into_its_grid_and_a_key_gives_it_back(gnome, tessary):
    """Screenshots allowed: the first frame is the grid cut from the monitor's picture, pixel
    for pixel (so the portal's picture was the screen exactly, and the file it wrote is gone);
    Escape through the session's keyboard reaches the cover, ends the run with 0 and the
    picture is back, 0 px off."""
    gnome.allow_screenshots()
    run = saver(gnome, tessary, "/s", "--columns", str(COLUMNS))
    shot = first_frame(gnome, run)
    assert shot.size == SIZE
    grid.expect_grid(shot, gnome.pictures["Meta-0"], COLUMNS, settled=False, exact=True,
                     retake=lambda: gnome.screenshot("Meta-0"))
    left = [os.path.join(folder, f) for folder, _, files in os.walk(gnome.home)
            for f in files if f.endswith(".png") and not f.startswith("picture-")]
    assert not left, f"the portal's picture was left: {left}"
    gnome.key("Escape")
    expect_end(run, 0, what="Escape")
    gnome.wait_for_picture(gnome.pictures["Meta-0"], "Meta-0", "after Escape")


@pytest.mark.parametrize("answer, words", [
    # The session's answer to GNOME's question was no: the portal refuses at once.
    ("no", "refused"),
    # Never asked before: GNOME asks the user, and nobody answers within the bound.
    (None, "no picture in 5 seconds"),
])
def test_no_screenshot_gets_a_line_and_exit_1(gnome, tessary, answer, words):
    if answer:
        gnome.allow_screenshots(answer)
    run = saver(gnome, tessary, "/s")
    expect_end(run, 1, what="no screenshot")
    # The saver's line, and the supervisor's of the saver that failed.
    lines = run.output().splitlines()
    assert words in lines[0] and len(lines) <= 2, lines
    if answer is None:
        # GNOME's question stays on the screen; Allow (the focus starts on Deny), and the next
        # start has its picture. (The portal then takes the picture the run that asked no longer
        # waits for, and leaves its file.)
        assert run.seconds() >= 5
        gnome.key("Right", "Return")
        gnome.wait_for_picture(gnome.pictures["Meta-0"], "Meta-0", "after the answer")
        run = saver(gnome, tessary, "/s")
        first_frame(gnome, run)
        gnome.key("Escape")
        expect_end(run, 0, what="Escape after Allow")
    else:
        gnome.wait_for_picture(gnome.pictures["Meta-0"], "Meta-0", "after the refusal")


def test_idle_starts_the_saver_through_gnomes_idle_monitor(gnome, tessary):
    """--idle 2: the saver after two idle seconds, a key ends it, again after two more; SIGTERM
    to the runner leaves nothing of it running."""
    gnome.allow_screenshots()
    began = time.monotonic()
    run = saver(gnome, tessary, "--idle", "2", "--columns", str(COLUMNS))
    first_frame(gnome, run)
    assert time.monotonic() - began >= 2
    gnome.key("Escape")
    gnome.wait_for_picture(gnome.pictures["Meta-0"], "Meta-0", "after the key")
    ended = time.monotonic()
    first_frame(gnome, run)
    assert time.monotonic() - ended >= 1.8
    everything = run.tree()
    run.send(signal.SIGTERM)
    expect_end(run, 0, what="SIGTERM")
    _, alive = psutil.wait_procs(everything, timeout=WAIT)
    assert not alive, f"left running: {[(p.pid, p.name()) for p in alive]}"
    gnome.wait_for_picture(gnome.pictures["Meta-0"], "Meta-0", "after SIGTERM")


def test_each_monitor_gets_its_own_saver_and_one_key_ends_them_all(gnomes, tessary):
    """Two virtual monitors: a saver each, each the grid cut from its own monitor's picture
    (GNOME gives the keyboard to the cover shown last, which is no focus lost); Escape ends
    both and both pictures are back."""
    gnome = gnomes(("1024x768", "800x600"))
    gnome.allow_screenshots()
    run = saver(gnome, tessary, "/s", "--columns", str(COLUMNS))
    for name in gnome.outputs():
        shot = first_frame(gnome, run, name)
        grid.expect_grid(shot, gnome.pictures[name], COLUMNS, settled=False, exact=True,
                         retake=lambda n=name: gnome.screenshot(n), what=name)
    assert len(run.children()) == 2
    # Both savers still run a while after the second cover showed.
    time.sleep(1)
    assert run.running(), f"the run ended by itself: {run.output()!r}"
    gnome.key("Escape")
    expect_end(run, 0, what="Escape")
    for name, picture in gnome.pictures.items():
        gnome.wait_for_picture(picture, name, f"{name} after Escape")


def test_a_window_that_takes_the_keyboard_ends_the_run(gnome, tessary):
    """A window of another program shown while the saver runs gets the keyboard from GNOME: that
    is focus lost (no saver of the run took it), and the run ends with 0."""
    gnome.allow_screenshots()
    run = saver(gnome, tessary, "/s", "--columns", str(COLUMNS))
    first_frame(gnome, run)
    path = os.path.join(gnome.home, "other.png")
    gnome.pictures["Meta-0"].rotate(180).save(path)
    gnome.account.own(path)
    gnome.start(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "lib",
                                                  "show_picture.py"), path])
    expect_end(run, 0, what="another window took the keyboard")
