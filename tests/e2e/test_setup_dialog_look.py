"""The Linux setup dialog as a GTK user meets it: `tessary /c` on a virtual display of its own with
openbox, in the default, dark and high-contrast themes, at large scales, from the keyboard, and
minimised by a window manager that does not honour its request for no minimise button.

Contrast is measured on screenshots: in each control's box the most common colour is its
background and the pixel that stands out most from it is its text; the ratio is the usual
relative-luminance one, (L1 + 0.05) / (L2 + 0.05), and readable text needs 4.5.
"""

import collections
import os
import time

import pytest

import picture as pictures
from desktop import wait
from dialog import AddressRecorder, Dialog, home_page_of

CONTROLS = {"Image1", "Label1", "Label2", "Label3", "hscrBlocks", "Frame1", "lblURL", "cmdOk",
            "cmdCancel"}
THEMES = ["Adwaita", "Adwaita:dark", "HighContrast"]
TEXTS = ["Label1", "Label3", "hscrBlocks", "lblURL", "cmdOk", "cmdCancel"]
READABLE = 4.5


def luminance(rgb):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def text_and_background(shot, box):
    """(text colour, background colour, their contrast) within box = (x, y, w, h) of the screen."""
    x, y, w, h = box
    pixels = list(pictures.crop(shot, box).getdata())
    background = collections.Counter(pixels).most_common(1)[0][0]
    text = max(pixels, key=lambda p: contrast(p, background))
    return text, background, contrast(text, background)


def look_desktop(desktops, size):
    """An Xvfb at 96 dots per inch with openbox, GTK on its X11 backend, and the address
    handler of these tests, which writes down what it is given."""
    made = desktops("x11", size=size, options=("-dpi", "96"), window_manager=True)
    made.env.update(GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    made.recorder = AddressRecorder(made.work)
    return made


@pytest.fixture
def desktop(desktops):
    return look_desktop(desktops, "1024x768")


@pytest.fixture
def big_desktop(desktops):
    """Room for the dialog at twice the pixels and 1.6 times the text."""
    return look_desktop(desktops, "2048x1536")


@pytest.fixture(scope="session")
def artifacts(linux_build):
    path = os.path.join(linux_build, "e2e")
    os.makedirs(path, exist_ok=True)
    return path


class LookedAtDialog(Dialog):
    # Each key's drawing done before the next and before a screenshot.
    key_delay, settle = 100, 0.3


@pytest.fixture
def open_dialog(tessary):
    def start(desktop, **env):
        """`tessary /c` with a configuration folder of its own, its layout reported."""
        config = os.path.join(desktop.work, f"config-{time.monotonic_ns()}")
        os.makedirs(config)
        dialog = LookedAtDialog(desktop, [tessary, "/c"],
                        dict(env, XDG_CONFIG_HOME=config, XDG_DATA_HOME=desktop.recorder.data,
                             HOME=desktop.work, TESSARY_REPORT_LAYOUT="1"),
                        reported=len(CONTROLS))
        assert CONTROLS <= set(dialog.layout), f"no layout report: {sorted(dialog.layout)}"
        dialog.config = config
        return dialog
    return start


def save(shot, box, path):
    """The part `box` of the screenshot as a PNG, for a person to look at."""
    pictures.crop(shot, box).save(path)


def assert_nothing_cut(dialog, view):
    width, height = (v / dialog.scale for v in dialog.client()[2:])
    boxes = {k: v for k, v in dialog.layout.items() if k in CONTROLS}
    for name, (x, y, w, h, nw, nh) in boxes.items():
        assert w >= nw and h >= nh, f"{view}: {name} got {w}x{h} of its natural {nw}x{nh}"
        assert x >= 0 and y >= 0 and x + w <= width and y + h <= height, \
            f"{view}: {name} at {w}x{h}+{x}+{y} leaves the {width}x{height} dialog"
    names = sorted(boxes)
    for i, a in enumerate(names):
        ax, ay, aw, ah = boxes[a][:4]
        for b in names[i + 1:]:
            bx, by, bw, bh = boxes[b][:4]
            assert ax + aw <= bx or bx + bw <= ax or ay + ah <= by or by + bh <= ay, \
                f"{view}: {a} and {b} overlap"


def focus_ring(dialog, name, focused, unfocused, background):
    """The contrast to `background` of what changed about the control's box (4 px around it)
    when the focus left it; the test fails when nothing changed."""
    x, y, w, h = dialog.box(name)
    changed = [(i, j) for j in range(y - 4, y + h + 4) for i in range(x - 4, x + w + 4)
               if focused.getpixel((i, j)) != unfocused.getpixel((i, j))]
    assert changed, f"the focus on {name} does not show"
    return max(contrast(focused.getpixel((i, j)), background) for i, j in changed)


@pytest.mark.parametrize("theme", THEMES)
def test_theme_gives_readable_text_a_link_colour_and_a_visible_focus(desktop, open_dialog,
                                                                     artifacts, theme):
    dialog = open_dialog(desktop, GTK_THEME=theme)
    assert_nothing_cut(dialog, theme)
    layout = dialog.layout
    # The action buttons along the bottom, Cancel then Ok, right-aligned, below everything else.
    ok, cancel = layout["cmdOk"], layout["cmdCancel"]
    assert cancel[0] + cancel[2] <= ok[0] and cancel[1] == ok[1], f"not Cancel, Ok: {cancel} {ok}"
    width = dialog.client()[2] / dialog.scale
    assert width - (ok[0] + ok[2]) <= 16, f"Ok is not at the right: {ok} in {width}"
    for name in CONTROLS - {"cmdOk", "cmdCancel"}:
        x, y, w, h = layout[name][:4]
        assert y + h <= ok[1], f"{name} is not above the buttons: {layout[name]} {ok}"

    client = dialog.client()
    focused = dialog.shot()
    save(focused, client, os.path.join(artifacts, f"setup-dialog-{theme.replace(':', '-')}.png"))
    measured = {name: text_and_background(focused, dialog.box(name)) for name in TEXTS}
    for name, (text, background, ratio) in measured.items():
        assert ratio >= READABLE, f"{theme}: {name} {text} on {background} is {ratio:.2f}:1"
    # The link has a colour of its own, not the text's and not the fixed pure blue.
    link, plain = measured["lblURL"][0], measured["Label1"][0]
    assert contrast(link, plain) > 1.3 and link != (0, 0, 255), \
        f"{theme}: the link {link} is not in a link colour (text {plain})"

    # The focus shows: Ok's box changes once the focus leaves it (Shift+Tab goes to the link),
    # and what changed stands out from the background as a control's edge must (3:1). The same
    # for the slider: Tab from the link goes Ok, Cancel, the slider, then the link.
    dialog.key("shift+Tab")
    ring = focus_ring(dialog, "cmdOk", focused, dialog.shot(), measured["cmdOk"][1])
    assert ring >= 3, f"{theme}: the focus ring is {ring:.2f}:1 against the button"
    dialog.key("Tab", "Tab", "Tab")
    slider_focused = dialog.shot()
    dialog.key("Tab")
    slider_ring = focus_ring(dialog, "hscrBlocks", slider_focused, dialog.shot(),
                             measured["hscrBlocks"][1])
    assert slider_ring >= 3, \
        f"{theme}: the slider's focus ring is {slider_ring:.2f}:1 against the dialog"
    print(f"{theme}: " + ", ".join(f"{n} {r:.2f}:1" for n, (_, _, r) in measured.items()) +
          f", focus ring {ring:.2f}:1, slider's focus ring {slider_ring:.2f}:1")
    dialog.key("Escape")
    assert dialog.wait_exit() == 0, f"Escape: {dialog.errors()}"
    assert not os.listdir(dialog.config), "Esc stored something"


def test_twice_the_pixels_and_larger_text_cut_nothing(big_desktop, open_dialog, artifacts):
    dialog = open_dialog(big_desktop, GDK_SCALE="2", GDK_DPI_SCALE="1.6")
    assert_nothing_cut(dialog, "GDK_SCALE=2 GDK_DPI_SCALE=1.6")
    save(dialog.shot(), dialog.client(), os.path.join(artifacts, "setup-dialog-scale2-text1.6.png"))
    dialog.key("Escape")
    assert dialog.wait_exit() == 0, f"Escape: {dialog.errors()}"


def test_tab_reaches_the_address_and_enter_opens_it_once(desktop, open_dialog, tessary):
    dialog = open_dialog(desktop)
    # Ok, Cancel, the block size, then the address.
    dialog.key("Tab", "Tab", "Tab")
    for opened in (1, 2):
        dialog.key("Return")
        wait(lambda: len(desktop.recorder.openings()) >= opened, message="the address did not open")
        time.sleep(1)  # time for a second opening, which must not come
        assert desktop.recorder.openings() == [home_page_of(tessary)] * opened, \
            f"opened {desktop.recorder.openings()}"
        assert dialog.process.poll() is None, "Enter on the address closed the dialog"
    # Tab from the address comes round to Ok, whose Enter stores the untouched 9.
    dialog.key("Tab", "Return")
    assert dialog.wait_exit() == 0, f"Enter on Ok: {dialog.errors()}"
    assert os.listdir(dialog.config) == ["tessary"], f"stored {os.listdir(dialog.config)}"
    assert desktop.recorder.openings() == [home_page_of(tessary)] * 2, \
        f"opened {desktop.recorder.openings()}"


def window_state(desktop, window):
    return desktop.tool("xprop", "-id", str(window), "WM_STATE", "_NET_WM_STATE")


def test_a_minimised_dialog_can_be_found_again(desktop, open_dialog):
    dialog = open_dialog(desktop)
    state = window_state(desktop, dialog.window)
    assert "SKIP_TASKBAR" not in state, f"no taskbar entry: {state}"
    clients = desktop.tool("xprop", "-root", "_NET_CLIENT_LIST")
    assert hex(dialog.window) in clients, f"not among the window manager's clients: {clients}"
    # openbox minimises it although it asked for no minimise button.
    for way_back in (["key", "alt+Tab"], ["windowactivate", str(dialog.window)]):
        desktop.tool("xdotool", "windowminimize", str(dialog.window))
        wait(lambda: "Iconic" in window_state(desktop, dialog.window),
             message="the window manager did not minimise it")
        assert dialog.process.poll() is None, "minimising ended the dialog"
        desktop.tool("xdotool", *way_back)
        wait(lambda: "Normal" in window_state(desktop, dialog.window),
             message=f"{' '.join(way_back)} did not bring it back")
        dialog.wait_for_focus(dialog.window)
    dialog.key("Escape")
    assert dialog.wait_exit() == 0, f"Escape: {dialog.errors()}"
