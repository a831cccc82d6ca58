"""The native program as XScreenSaver runs it: the preview pane of its settings, the pictures its
image loader gives by the user's settings, and which block columns apply under it.

    python3 -m pytest tests/e2e/test_hosts.py
"""

import os
import time
from collections import Counter

import pytest

import daemon
import grid
import known_picture
import picture as pictures
from desktop import wait

START_TIMEOUT = 15
# The pane xscreensaver-settings 6.06 gives the hack on a 1024x768 screen.
PANE = (402, 112, 565, 317)
# What xscreensaver-settings runs for the preview: the programs: line, the options its controls
# wrote, then the pane.
PREVIEW_LINES = [
    ["--root"],
    ["--root", "--columns", "23"],
    ["--root", "--fps"],
]
DESKTOP = grid.DESKTOP


def homes_in(shot, area):
    """The known picture's pixels that `area` (x, y, width, height) of the screenshot shows, as
    their home pixels, and the number of other pixels that are neither black nor desktop."""
    x0, y0, width, height = area
    homes, others = [], 0
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            colour = shot.getpixel((x, y))
            home = known_picture.decode(*colour)
            # Other pictures hold colours that name homes off the screen.
            if home and home[0] < shot.width and home[1] < shot.height:
                homes.append(home)
            elif colour not in ((0, 0, 0), DESKTOP):
                others += 1
    return homes, others


def single_homes(shot):
    """The desktop's pixels in a frame cut from it show each home once at most. Other pictures
    are mostly flat areas of a few colours, and the known picture holds some of those colours
    too, once each: such a colour shows in thousands of pixels."""
    homes, _ = homes_in(shot, (0, 0, shot.width, shot.height))
    return [home for home, count in Counter(homes).items() if count < 100]


def write_loader_settings(home, **settings):
    with open(os.path.join(home, ".xscreensaver"), "w") as f:
        f.write("".join(f"{name}: {value}\n" for name, value in settings.items()))


@pytest.fixture
def shown(desktop):
    """The X desktop with the known picture as its background: (desktop, picture)."""
    picture = known_picture.make(desktop.width, desktop.height)
    desktop.show(picture, repaints=True)
    return desktop, picture


def fps_pixels(shot, area):
    """White pixels in the lower left corner of the area: the frame rate's text. The known
    picture, the outlines and the desktop colour hold none."""
    x0, y0, width, height = area
    return sum(1 for y in range(y0 + height - 24, y0 + height) for x in range(x0, x0 + 120)
               if shot.getpixel((x, y)) == (255, 255, 255))


@pytest.mark.parametrize("words", PREVIEW_LINES, ids=" ".join)
def test_the_preview_draws_the_whole_desktop_shrunk_into_the_pane(shown, tessary, tmp_path,
                                                                   words):
    desktop, picture = shown
    display = desktop.x
    home = tmp_path / "home"
    home.mkdir()
    write_loader_settings(home, grabDesktopImages="True", chooseRandomImages="False")
    x, y, width, height = PANE
    pane = display.create_window(x, y, width, height)
    display.leave_screenshot(pane, picture)
    argv = [tessary, *words, "--window-id", f"0x{pane:X}"]
    hack = desktop.start(argv, env={"HOME": str(home), "XDG_CONFIG_HOME": str(tmp_path / "config"),
                                    "XSCREENSAVER_WINDOW": f"0x{pane:X}"})
    try:
        def blocks_shown():
            shot = display.screenshot()
            homes, _ = homes_in(shot, PANE)
            return (shot, homes) if len(homes) > width * height // 3 else None

        shot, homes = wait(blocks_shown, START_TIMEOUT, f"no blocks in the pane: {argv}")
        assert hack.running(), f"the hack ended: {hack.output()}"
        # The whole desktop, not the part behind the pane.
        xs, ys = [h[0] for h in homes], [h[1] for h in homes]
        assert min(xs) < 64 and max(xs) > display.width - 64, (min(xs), max(xs))
        assert min(ys) < 64 and max(ys) > display.height - 64, (min(ys), max(ys))
        # Nothing outside the pane changed.
        outside = pictures.differences(shot, picture, ignore=(x, y, x + width, y + height))[0]
        assert outside == 0, f"{outside} px outside the pane changed"
        if "--fps" in words:
            wait(lambda: fps_pixels(display.screenshot(), PANE) > 20, 10,
                 "no frame rate in the lower left corner")
        else:
            time.sleep(1.5)
            assert fps_pixels(display.screenshot(), PANE) == 0, "a frame rate without --fps"
    finally:
        hack.process.terminate()
        hack.wait(10)
    assert hack.status() == 0, f"the hack's end: {hack.status()}; {hack.output()}"


def daemon_frame(session, display):
    status, output = session.ask("-activate")
    assert status == 0, output
    assert session.wait_for_hack(START_TIMEOUT), session.log()

    def steady():
        first = display.screenshot()
        time.sleep(0.2)
        second = display.screenshot()
        # Blocks on the screen and the hack running.
        return second if not pictures.same(second, first) and session.hack_processes() else None

    # The loader takes a moment; then frames change every 50 ms.
    return wait(steady, START_TIMEOUT, lambda _: f"no moving frames: {session.log()}")


def frames_of(session, display, count=5):
    shots = [daemon_frame(session, display)]
    for _ in range(count - 1):
        time.sleep(0.3)
        shots.append(display.screenshot())
    return shots


@pytest.fixture
def hack_command(tessary):
    return f"{tessary} --root"


def test_without_desktop_images_no_frame_shows_the_desktop(hack_command, tmp_path):
    settings = {"grabDesktopImages": "False", "chooseRandomImages": "False"}
    with daemon.XScreenSaver(hack_command, settings) as session:
        display = session.start_daemon().x
        display.set_root_background(known_picture.make(display.width, display.height))
        shots = frames_of(session, display)

        # The loader's colour bars cut into blocks; on a loaded machine the hack may still be
        # waiting for them when the first frames change (the daemon's own fade).
        def bars_shown():
            shot = display.screenshot()
            others = homes_in(shot, (0, 0, shot.width, shot.height))[1]
            shots.append(shot)
            return others > shot.width * shot.height // 4

        wait(bars_shown, START_TIMEOUT, "no colour bars cut into blocks")
        for shot in shots:
            single = single_homes(shot)
            assert not single, f"{len(single)} pixels of the desktop, e.g. from {single[:3]}"


def test_a_chosen_folder_gives_its_picture(hack_command, tmp_path):
    settings = {"grabDesktopImages": "False", "chooseRandomImages": "True"}
    session = daemon.XScreenSaver(hack_command, settings)
    folder = os.path.join(session.home, "pictures")
    os.mkdir(folder)
    picture, colours = pictures.quadrants(640, 480)
    picture.save(os.path.join(folder, "quadrants.png"))
    for path in (folder, os.path.join(folder, "quadrants.png")):
        session.account.own(path)
    session.settings["imageDirectory"] = folder
    with session:
        display = session.start_daemon().x
        display.set_root_background(known_picture.make(display.width, display.height))
        frames_of(session, display, count=1)
        last = {}

        def picture_shown():
            """The frame, once its blocks show the picture; no frame shows the desktop."""
            shot = display.screenshot()
            assert not single_homes(shot), "pixels of the desktop"
            counts = {colour: 0 for colour in colours}
            for y in range(0, shot.height, 2):
                for x in range(0, shot.width, 2):
                    colour = shot.getpixel((x, y))
                    if colour in counts:
                        counts[colour] += 1
            last.update(counts)
            return all(count > shot.width * shot.height // 4 // 20 for count in counts.values())

        # The loader takes its time on a loaded machine; the frames before may be of anything
        # but the desktop.
        wait(picture_shown, START_TIMEOUT, lambda _: f"the colours cover {last} of "
             f"{display.width * display.height // 4} sampled pixels")


def write_stored_columns(session, columns):
    folder = os.path.join(session.home, ".config", "tessary")
    os.makedirs(folder)
    with open(os.path.join(folder, "registry.reg"), "w") as f:
        f.write("Windows Registry Editor Version 5.00\n\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\n"
                f'"XBlocks"=dword:{columns:08x}\n')
    for path in (os.path.dirname(folder), folder, os.path.join(folder, "registry.reg")):
        session.account.own(path)


# Under XScreenSaver the slider decides, 9 at its default (when the daemon passes no --columns),
# whatever `tessary /c` stored; by hand the stored setting applies.
@pytest.mark.parametrize("options, columns", [("", 9), (" --columns 23", 23)])
def test_under_the_daemon_its_slider_decides(tessary, tmp_path, options, columns):
    session = daemon.XScreenSaver(f"{tessary} --root{options}")
    write_stored_columns(session, 20)
    with session:
        display = session.start_daemon().x
        picture = known_picture.make(display.width, display.height)
        display.set_root_background(picture)
        daemon_frame(session, display)
        time.sleep(1.0)
        shot = display.screenshot()
        grid.expect_grid(shot, picture, columns, settled=True)


def test_a_failing_loader_found_on_the_path_never_gives_the_desktop(shown, tessary, tmp_path):
    """The loader is the first xscreensaver-getimage on PATH, run with our two arguments and
    no shell; when it fails the blocks are cut from black, not from the desktop."""
    desktop, picture = shown
    display = desktop.x
    folder = tmp_path / "bin"
    folder.mkdir()
    loader = folder / "xscreensaver-getimage"
    loader.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" > {tmp_path}/arguments\nexit 3\n')
    loader.chmod(0o755)
    x, y, width, height = PANE
    pane = display.create_window(x, y, width, height)
    display.leave_screenshot(pane, picture)
    hack = desktop.start([tessary, "--root", "--window-id", f"0x{pane:X}"],
                         env={"PATH": f"{folder}:{os.environ['PATH']}", "HOME": str(tmp_path),
                              "XDG_CONFIG_HOME": str(tmp_path / "config")})
    try:
        def drawn():
            shot = display.screenshot()
            # The desktop colour between blocks shows the run has begun.
            return shot if sum(1 for i in range(x, x + width, 4)
                               if shot.getpixel((i, y + height // 2)) == DESKTOP) > 10 else None

        wait(drawn, START_TIMEOUT, "the pane was never drawn")
        time.sleep(0.5)
        homes, _ = homes_in(display.screenshot(), PANE)
        assert not homes, f"{len(homes)} pixels of the desktop in the pane"
        assert hack.running(), f"the hack ended: {hack.output()}"
    finally:
        hack.process.terminate()
        hack.wait(10)
    errors = hack.output()
    words = (tmp_path / "arguments").read_text().split()
    assert len(words) == 2 and all(w.startswith("0x") for w in words), words
    assert int(words[0], 16) != pane, "the loader must get a window of the program's own"
    assert str(loader) in errors and "status 3" in errors, errors
    assert hack.status() == 0, f"the hack's end: {hack.status()}"
