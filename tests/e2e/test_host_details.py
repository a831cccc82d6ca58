"""What the hosts of savers show of the native program besides its frames: the picture under a
host that covers the screen before it starts the hack (as MATE's screen saver does), the frame
rate's text beside another hack's, and XScreenSaver's settings for it beside those of the
installed hacks.

    python3 -m pytest tests/e2e/test_host_details.py
"""

import glob
import os
import time
import xml.etree.ElementTree as ElementTree

import pytest

import grid
import known_picture
import picture as pictures
from desktop import wait

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HACKS = "/usr/share/xscreensaver/config"
OTHER_HACK = "/usr/libexec/xscreensaver/anemone"
START_TIMEOUT = 20
WHITE = (255, 255, 255)


DESKTOP = grid.DESKTOP


@pytest.mark.parametrize("folder_too", [False, True], ids=["desktop only", "desktop or folder"])
def test_a_host_that_covers_the_screen_first_gets_the_loaders_picture(desktop, tessary,
                                                                       tmp_path, folder_too):
    """MATE's screen saver maps its own black window over the screen, leaves no screenshot on
    it and starts the hack with XSCREENSAVER_WINDOW naming it: the desktop the loader would take
    is that black window, so the picture is what the loader gives with desktop pictures off:
    its colour bars, or the user's folder's picture."""
    folder = tmp_path / "pictures"
    folder.mkdir()
    picture, colours = pictures.quadrants(640, 480)
    picture.save(str(folder / "quadrants.png"))
    with open(tmp_path / ".xscreensaver", "w") as f:
        f.write(f"grabDesktopImages: True\nchooseRandomImages: {folder_too}\n"
                f"imageDirectory: {folder}\n")
    display = desktop.x
    display.set_root_background(known_picture.make(display.width, display.height))
    cover = display.create_window(0, 0, display.width, display.height)
    hack = desktop.start([tessary, "--root"], env={
        "HOME": str(tmp_path), "XDG_CONFIG_HOME": str(tmp_path / "cfg"),
        "XSCREENSAVER_WINDOW": f"0x{cover:X}"})

    def sample():
        shot = display.screenshot()
        pixels = [shot.getpixel((x, y)) for y in range(0, shot.height, 4)
                  for x in range(0, shot.width, 4)]
        # Frames have begun once the desktop colour shows between the blocks.
        return pixels if pixels.count(DESKTOP) > len(pixels) // 50 else None

    pixels = wait(sample, START_TIMEOUT, lambda _: f"no frames: {hack.output()}")
    time.sleep(0.5)
    pixels = sample() or pixels
    coloured = sum(1 for p in pixels if p not in ((0, 0, 0), DESKTOP))
    assert coloured > len(pixels) // 4, \
        f"the blocks are plain black: {coloured} of {len(pixels)} pixels have a colour"
    if folder_too:
        for colour in colours:
            assert pixels.count(colour) > len(pixels) // 40, \
                f"the folder's {colour} covers {pixels.count(colour)} of {len(pixels)}"
    assert hack.running(), f"the hack ended: {hack.output()}"


def rate_text_box(desktop, argv, tmp_path, name):
    """The box (left, top, right, bottom) of white pixels in the lower left corner while the
    program runs on a black root with --fps."""
    display = desktop.x
    display.set_root_background(pictures.new(display.width, display.height,
                                              bytes(display.width * display.height * 3)))
    # The image loader then takes the black desktop, not its colour bars.
    with open(tmp_path / ".xscreensaver", "w") as f:
        f.write("grabDesktopImages: True\nchooseRandomImages: False\n")
    process = desktop.start(argv, env={"HOME": str(tmp_path)})
    try:
        def box():
            shot = display.screenshot()
            points = [(x, y) for y in range(shot.height - 120, shot.height)
                      for x in range(0, 300) if shot.getpixel((x, y)) == WHITE]
            if len(points) < 40:
                return None
            xs, ys = [p[0] for p in points], [p[1] for p in points]
            return min(xs), min(ys), max(xs), max(ys)

        found = wait(box, START_TIMEOUT, f"{name} drew no frame rate")
        time.sleep(1.2)  # the first rate, then a steady text
        return box() or found
    finally:
        process.stop()


def test_the_frame_rate_stands_where_other_hacks_put_theirs_at_their_size(desktop, tessary,
                                                                         tmp_path):
    theirs = rate_text_box(desktop, [OTHER_HACK, "--root", "--fps"], tmp_path, "other")
    ours = rate_text_box(desktop, [tessary, "--root", "--fps"], tmp_path, "tessary")
    # Their text has a second line (the load) above the rate; the rate's line is the lowest.
    left, _, _, bottom = theirs
    our_left, our_top, _, our_bottom = ours
    assert abs(our_left - left) <= 6, f"our text starts at x {our_left}, theirs at {left}"
    assert abs(our_bottom - bottom) <= 6, f"our text ends at y {our_bottom}, theirs at {bottom}"
    height = our_bottom - our_top + 1
    assert 14 <= height <= 24, f"our text is {height} px high; theirs is an 18-point face"


def size_sliders():
    """(hack, slider) of every installed hack's slider whose ends are Small and Large."""
    found = []
    for path in sorted(glob.glob(os.path.join(HACKS, "*.xml"))):
        for number in ElementTree.parse(path).getroot().iter("number"):
            ends = {number.get("_low-label"), number.get("_high-label")}
            if number.get("type") == "slider" and ends == {"Small", "Large"}:
                found.append((os.path.basename(path), number))
    return found


def test_xscreensavers_settings_show_it_as_they_show_the_other_hacks():
    ours = ElementTree.parse(os.path.join(ROOT, "packaging", "linux", "tessary.xml")).getroot()
    slider = next(n for n in ours.iter("number") if n.get("id") == "columns")
    others = [s for hack, s in size_sliders() if hack != "tessary.xml"]
    assert len(others) >= 10, f"only {len(others)} size sliders among the installed hacks"
    ends = {(s.get("_low-label"), s.get("_high-label")) for s in others}
    assert ends == {("Small", "Large")}, f"the hacks' size sliders read {ends}"  # the convention
    assert (slider.get("_low-label"), slider.get("_high-label")) == ("Small", "Large"), \
        f"our slider's ends read {slider.get('_low-label')}, {slider.get('_high-label')}"
    # More columns are smaller blocks, so the value runs against the slider.
    assert slider.get("convert") == "invert", "the slider's small end would give large blocks"
    range_ = (slider.get("low"), slider.get("high"), slider.get("default"))
    assert range_ == ("3", "40", "9"), f"the slider runs low, high, default {range_}"
    # One or two lines of description, then the author's line, as the others have.
    lines = [line for line in ours.find("_description").text.strip().splitlines() if line]
    assert len(lines) <= 3, f"the description has {len(lines)} lines: {lines}"
