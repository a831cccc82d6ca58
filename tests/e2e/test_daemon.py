"""The native hack under the real XScreenSaver daemon on a virtual display of its own.

Puts the known picture on the desktop, lets the daemon blank the screen with the hack as its one
program, takes a screenshot of the hack at work, unblanks, and checks that the hack ended with
status 0, that no process of it is left, and that the desktop picture is back; the screenshot
must show the saver's grid of the columns asked for, cut from that picture.
"""

import os
import time

import pytest

import daemon
import grid
import known_picture
import picture as pictures

START_TIMEOUT = 15
# The hack should end within half a second of its SIGTERM; the measured time is reported, and
# only a hack that does not end at all fails here.
END_TIMEOUT = 10
SETTLE = 1.5  # seconds between the hack's start and the screenshot


def desktop_colour_of(shot):
    """The colour between the blocks: the commonest one that is neither an outline nor a pixel
    of the known picture."""
    counts = {}
    rgb = shot.tobytes()
    for i in range(0, len(rgb), 3 * 7):  # every seventh pixel is plenty
        colour = rgb[i : i + 3]
        # A colour can look like the picture's and name a home off the screen.
        home = known_picture.decode(*colour)
        if colour != b"\0\0\0" and not (home and home[0] < shot.width
                                           and home[1] < shot.height):
            counts[colour] = counts.get(colour, 0) + 1
    return tuple(max(counts, key=counts.get)) if counts else (0, 0, 0)


@pytest.mark.parametrize("columns", [9, 20])
def test_the_hack_under_the_daemon(columns, tessary, unprivileged_account, tmp_path,
                                   monkeypatch):
    """The stored default (9 columns), and --columns 20 on the hack's command line."""
    monkeypatch.delenv("DISPLAY", raising=False)
    monkeypatch.delenv("XAUTHORITY", raising=False)
    option = "" if columns == 9 else f" --columns {columns}"
    hack = os.path.realpath(tessary) + " --root" + option
    artifacts = str(tmp_path)
    with daemon.XScreenSaver(hack, account=unprivileged_account) as session:
        session.start_daemon()
        display = session.x
        print(f"daemon: {session.hack!r} as {session.account.name} on {session.display_name}")
        picture = known_picture.make(display.width, display.height)
        # A desktop picture that the server itself paints again wherever the root is uncovered,
        # as a desktop's background is.
        display.set_root_background(picture, repaints=True)

        status, output = session.ask("-activate")
        assert status == 0, f"xscreensaver-command -activate: {output}"
        pids = session.wait_for_hack(START_TIMEOUT)
        assert pids, (f"no hack process within {START_TIMEOUT} s of -activate; daemon log:\n"
                      f"{session.log()}")
        assert len(pids) == 1, f"{len(pids)} hack processes run: {pids}"
        pid = pids[0]
        time.sleep(SETTLE)
        shot = pictures.steady(display.screenshot)
        shot.save(os.path.join(artifacts, "running.png"))
        assert session.hack_processes(), f"the hack ended by itself; daemon log:\n{session.log()}"
        assert not pictures.same(shot, picture), \
            "the screen still shows the desktop picture while the hack runs"
        grid.expect_grid(shot, picture, columns, settled=True, desktop=desktop_colour_of(shot),
                         what="the grid under the daemon")

        asked = time.monotonic()
        status, output = session.ask("-deactivate")
        assert status == 0, f"xscreensaver-command -deactivate: {output}"
        wait_status = session.wait_for_exit(pid, END_TIMEOUT)
        print(f"hack ended {time.monotonic() - asked:.2f} s after -deactivate")
        assert wait_status is not None, f"the hack still runs {END_TIMEOUT} s after -deactivate"
        ended = daemon.describe_status(wait_status)
        assert ended == "exit 0", f"the hack's end: {ended}, expected exit 0"
        left = session.hack_processes()
        assert not left, f"processes of the hack are left: {left}"
        time.sleep(0.2)
        after = display.screenshot()
        count, box, samples = pictures.differences(after, picture)
        if count:
            after.save(os.path.join(artifacts, "after.png"))
        assert not count, (f"after the end {count} pixels differ from the desktop picture, "
                           f"within {box}; e.g. (position, seen, expected): {samples}")
