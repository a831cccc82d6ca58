"""tessary on Wayland, where only a compositor has the behaviour: the message on a compositor
without layer-shell (weston headless), an output's scale and transform, swayidle, a keyboard
that goes, a change of scale, and the GTK dialog on its Wayland backend. (What every
multi-output desktop does is in test_outputs.py.)

Each output shows the known picture through a background client; grim reads the output
(through the same screen capture the saver takes its picture with), wtype types on the seat's
virtual keyboard.
"""

import os
import re
import shutil
import signal
import time

import pytest

import grid
import known_picture
import picture as pictures
from desktop import expect_end, wait
from dialog import Dialog

COLUMNS = 8
TIMEOUT = 20


@pytest.fixture(autouse=True)
def wayland_tools():
    missing = [p for p in ("sway", "swaybg", "swaymsg", "grim", "wtype", "swayidle", "weston")
               if not shutil.which(p)]
    assert not missing, f"{', '.join(missing)} missing: run scripts/install-deps"


def sway_with(desktops, config="resolution 1024x768 position 0 0", width=1024, height=768):
    """A sway of one output HEADLESS-1 showing the known picture: (sway, picture)."""
    sway = desktops("sway", outputs={"HEADLESS-1": config})
    picture = known_picture.make(width, height)
    sway.show(picture, "HEADLESS-1")
    return sway, picture


def start_saver(sway, tessary, *args):
    return sway.start([tessary, "/s", "--columns", str(COLUMNS), *args])


def check_grid(shot, picture, columns):
    """The shot (one whole frame) is the grid of `columns` cut from the picture at the shot's
    size, every pixel where the composition of its blocks puts it."""
    return grid.expect_grid(shot, picture, columns, settled=False, exact=True)


def escape_ends(sway, run, what="Escape"):
    wait(sway.keyboard_taken, TIMEOUT, "the saver never took the keyboard")
    sway.key("Escape")
    expect_end(run, 0, TIMEOUT, what)


def test_a_compositor_without_layer_shell_gets_one_line_and_exit_1(desktops, tessary):
    weston = desktops("weston")
    result = weston.run([tessary, "/s"], env={"DISPLAY": ":99"})
    assert result.returncode == 1, result
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and not result.stdout, result
    # What is missing, and what works instead.
    for words in ("layer-shell", "X11 session", "sway"):
        assert words in lines[0], f"{words!r} not in {lines[0]!r}"


# (output configuration, the output's size in pixels as shown)
OUTPUTS = {
    "scale 1": ("resolution 1024x768 position 0 0", (1024, 768)),
    "scale 2": ("resolution 1280x720 position 0 0 scale 2", (1280, 720)),
    "transform 90": ("resolution 1024x768 position 0 0 transform 90", (768, 1024)),
}


@pytest.mark.parametrize("case", OUTPUTS)
def test_the_output_is_cut_into_its_grid_and_a_key_gives_it_back(desktops, tessary, case):
    """The first frame is the grid cut from the output's picture at its size in pixels, pixel
    for pixel; Escape from the virtual keyboard ends the run with 0 and the output shows its
    picture again exactly (at transform 90 only if the picture was taken upright)."""
    config, (width, height) = OUTPUTS[case]
    sway, picture = sway_with(desktops, config, width, height)
    run = start_saver(sway, tessary)
    shot = sway.first_frame(picture, "HEADLESS-1", run)
    assert shot.size == (width, height), f"the frame is {shot.size}, not {(width, height)}"
    check_grid(shot, picture, COLUMNS)
    escape_ends(sway, run)
    after = sway.screenshot("HEADLESS-1")
    count, box, _ = pictures.differences(after, picture)
    assert count == 0, f"{count} px differ from the picture in {box}"


def test_swayidle_starts_the_saver_when_idle_and_a_key_ends_it(desktops, tessary):
    sway, picture = sway_with(desktops)
    program = sway.reachable(tessary)
    started = time.monotonic()
    idle = sway.start(["swayidle", "-w", "timeout", "2", f"{program} /s --columns {COLUMNS}"])
    shot = sway.first_frame(picture, "HEADLESS-1", idle)
    # Two seconds of idle, then the saver's start: well within the time-out above.
    assert time.monotonic() - started >= 2, "the saver started before two seconds of idle"
    check_grid(shot, picture, COLUMNS)
    sway.key("space")
    sway.wait_for_picture(picture, "HEADLESS-1", "the key after idle")
    assert idle.running(), "swayidle itself ended"


def test_a_keyboard_that_goes_is_no_focus_lost(desktops, tessary):
    """The session's only keyboard unplugged (its leave and its removal come together): the
    saver runs on; SIGTERM then ends it with 0 and the picture back. (sway 1.7 keeps the
    keyboard with the first exclusive overlay of an output, so another client's overlay there
    takes no focus to test with.)"""
    sway, picture = sway_with(desktops)
    run = start_saver(sway, tessary)
    shot = sway.first_frame(picture, "HEADLESS-1", run)
    os.killpg(sway.keyboard.pid, signal.SIGTERM)
    assert sway.keyboard.wait(TIMEOUT), "the virtual keyboard did not go"
    for _ in range(3):
        shot = sway.next_frame(shot, "HEADLESS-1", run)
        assert shot is not None, f"the keyboard going ended the run: {run.output()!r}"
    run.send(signal.SIGTERM)
    expect_end(run, 0, TIMEOUT, "SIGTERM")
    sway.wait_for_picture(picture, "HEADLESS-1", "after SIGTERM")


def dialog_on(sway, tessary):
    """tessary /c: GTK shows the dialog as a focused Wayland window of sway's."""
    return Dialog(sway, [tessary, "/c"], title=None, timeout=TIMEOUT)


# The keys of each case, one after another; Block size's access key hands the focus to Cancel,
# which Enter then clicks.
DIALOG_KEYS = {"Escape": ["Escape"], "Return": ["Return"], "alt+F4": ["alt+F4"],
               "alt+b Return": ["alt+b", "Return"]}


@pytest.mark.parametrize("key", DIALOG_KEYS)
def test_the_setup_dialog_runs_on_gtks_wayland_backend(desktops, tessary, key):
    """tessary /c under sway with no X display: GTK shows the dialog as a focused Wayland
    window of sway's; Escape, Alt+F4 (which sway binds to nothing) and Alt+B then Enter (the
    access key hands the focus to Cancel) cancel it, storing nothing; Enter stores the 9 it
    starts from in the file store."""
    sway = desktops("sway")
    dialog = dialog_on(sway, tessary)
    sway.key(*DIALOG_KEYS[key])
    assert dialog.wait_exit(TIMEOUT) == 0, f"{key} in the dialog: {dialog.errors()!r}"
    store = os.path.join(sway.home, "config", "tessary", "registry.reg")
    if key != "Return":
        assert not os.path.exists(store), f"{key} stored the settings"
    else:
        with open(store, "rb") as f:
            text = f.read().decode()
        assert re.search(r'^"XBlocks"=dword:00000009\r?$', text, re.MULTILINE), text


def test_a_change_of_scale_is_followed_pixel_for_pixel(desktops, tessary):
    """output scale 2 -> 1 while running: the output keeps its pixels, the compositor
    configures the cover anew and the frames stay the grid of the output, 0 px off the
    composition; a key still ends it with the picture back."""
    sway, picture = sway_with(desktops, "resolution 1280x720 position 0 0 scale 2", 1280, 720)
    run = start_saver(sway, tessary)
    shot = sway.first_frame(picture, "HEADLESS-1", run)
    sway.swaymsg("output", "HEADLESS-1", "scale", "1")
    # sway shows a few pictures of its own while it rearranges; then the frames are the grid.
    # Each reading takes a while in Python: a generous time for a loaded machine.
    deadline = time.monotonic() + 3 * TIMEOUT
    while True:
        shot = sway.next_frame(shot, "HEADLESS-1", run)
        assert shot is not None, f"the run ended: {run.output()!r}"
        try:
            check_grid(shot, picture, COLUMNS)
            break
        except AssertionError:
            if time.monotonic() > deadline:
                raise
    escape_ends(sway, run)
    sway.wait_for_picture(picture, "HEADLESS-1", "after Escape")


def test_after_the_key_the_focused_window_gets_the_next_one(desktops, tessary):
    """A window has the focus (the setup dialog, a GTK Wayland window); the saver takes the
    keyboard while it runs, Escape ends it, and the next Escape reaches the window again
    (the dialog closes)."""
    sway = desktops("sway")
    dialog = dialog_on(sway, tessary)
    before = sway.screenshot("HEADLESS-1")
    run = start_saver(sway, tessary)
    sway.first_frame(before, "HEADLESS-1", run)
    escape_ends(sway, run)
    assert dialog.program.running(), "the key that ended the saver reached the window too"
    sway.key("Escape")
    assert dialog.wait_exit(TIMEOUT) == 0, f"the next Escape: {dialog.errors()!r}"
