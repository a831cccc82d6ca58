"""`tessary /c` on Linux end to end: the GTK setup dialog on a virtual display of the test's own
with a window manager, driven with real keys and clicks (xdotool), the settings read back from
the user's file store; and the saver after it shows the block size it stored."""

import os
import re
import time

import pytest

import grid
import known_picture
from desktop import wait
from dialog import TITLE, WAIT, AddressRecorder, Dialog, home_page_of

# "Large" and "Small" are the marks of the block size's scale, not controls of their own.
CONTROLS = {"Image1", "Label1", "Label2", "cmdOk", "cmdCancel", "Label3", "hscrBlocks", "Frame1",
            "lblURL"}
SETTINGS_FILE = b"""Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]
"XBlocks"=dword:%08x
"YBlocks"=dword:00000004
"""
OTHER_KEYS = b"""
[HKEY_CURRENT_USER\\SOFTWARE\\Other Maker\\Other Program]
"Name"="kept as it was"
"Count"=dword:0000002a
"""


@pytest.fixture
def desktop(desktops):
    """The dialog is laid out at 96 dots per inch, on GTK's X11 backend, under openbox."""
    made = desktops("x11", options=("-dpi", "96"), window_manager=True)
    made.env.update(GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    return made


def store_path(config):
    return os.path.join(config, "tessary", "registry.reg")


def read_store(config):
    try:
        with open(store_path(config), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_store(config, content):
    os.makedirs(os.path.join(config, "tessary"), exist_ok=True)
    with open(store_path(config), "wb") as f:
        f.write(content)


def stored_value(config, name="XBlocks"):
    """The REG_DWORD named in the settings key of the file store, or None."""
    text = read_store(config)
    if text is None:
        return None
    section = re.search(r"\[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary\]\n((?:[^\[].*\n?)*)",
                        text.decode(), re.IGNORECASE)
    if not section:
        return None
    value = re.search(rf'^"{name}"=dword:([0-9a-fA-F]{{8}})', section.group(1), re.MULTILINE)
    return int(value.group(1), 16) if value else None


class Setup:
    """The desktop's work folder (under /tmp, open to the unprivileged user one case runs as)
    with a home, the desktop's handler for web addresses, and fresh configuration folders."""

    def __init__(self, desktop, build, artifacts):
        self.desktop = desktop
        self.program = os.path.join(build, "tessary")
        self.probe = os.path.join(build, "tests", "start_up_failure_probe")
        self.artifacts = artifacts
        self.work = desktop.work
        self.home = os.path.join(self.work, "home")
        self.recorder = AddressRecorder(self.work)
        self.configs = 0
        os.makedirs(self.home)

    def config(self):
        """A fresh, empty $XDG_CONFIG_HOME."""
        self.configs += 1
        path = os.path.join(self.work, f"config-{self.configs}")
        os.makedirs(path)
        return path

    def dialog(self, config, extra_env=None, user=None, program=None, args=("/c",),
               reported=len(CONTROLS)):
        """One start of `tessary /c` (or another program that shows the toolkit) with the
        settings in config, as `user` when given."""
        command = [program or self.program, *args]
        if user is not None:
            # setpriv replaces itself with the program: the pid is the dialog's.
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                       *command]
        env = {"XDG_CONFIG_HOME": config, "XDG_DATA_HOME": self.recorder.data,
               "HOME": self.home, "TESSARY_REPORT_LAYOUT": "1", **(extra_env or {})}
        dialog = Dialog(self.desktop, command, env, reported=reported)
        # Every case below reads its dialog's whole layout.
        assert dialog.layout, f"no layout report; stderr: {dialog.errors()}"
        return dialog


@pytest.fixture
def setup(desktop, linux_build, tmp_path):
    return Setup(desktop, linux_build, str(tmp_path))


def test_enter_on_first_start_stores_9(setup):
    config = setup.config()
    dialog = setup.dialog(config)
    assert len(dialog.windows()) == 1, "the dialog is not the program's only window"
    client = dialog.client()
    left, right, top, bottom = dialog.frame_extents()
    # GTK centres the window before the window manager adds its frame, which then stands above
    # it: centred across, and down to within the title bar's height.
    centre_x, centre_y = client.x + client.width / 2, client.y + client.height / 2
    assert abs(centre_x - 512) <= 2 and abs(centre_y - 384) <= top + 2, \
        f"not centred: {client} with frame {left, right, top, bottom}"
    assert top > 0, "the window manager gave the dialog no title bar"
    state = dialog.property("_NET_WM_STATE")
    # A taskbar entry: the way back when a window manager minimises it anyway.
    assert "_NET_WM_STATE_SKIP_TASKBAR" not in state, f"no taskbar entry: {state}"
    assert "_NET_WM_STATE_MODAL" in state, f"not modal: {state}"
    kind = dialog.property("_NET_WM_WINDOW_TYPE")
    assert "_NET_WM_WINDOW_TYPE_DIALOG" in kind, f"not a dialog: {kind}"
    icon = dialog.property("_NET_WM_ICON")
    assert "Icon (32 x 32)" in icon, f"no 32 x 32 window icon: {icon[:80]}"
    # Asked of the window manager: move and close only; border, title and window menu.
    motif = dialog.property("_MOTIF_WM_HINTS").split("=")[-1].replace(" ", "")
    assert motif.startswith("0x3,0x24,0x1a,"), f"not a fixed dialog border: {motif}"
    actions = dialog.property("_NET_WM_ALLOWED_ACTIONS")
    assert "_NET_WM_ACTION_CLOSE" in actions and "MAXIMIZE" not in actions, \
        f"the window manager lets it maximize: {actions}"
    hints = dialog.property("WM_NORMAL_HINTS")
    sizes = re.findall(r"program specified (?:minimum|maximum) size: (\d+) by (\d+)", hints)
    assert len(sizes) == 2 and sizes[0] == sizes[1], f"the dialog can be resized: {hints}"
    dialog.finish(["Return"])
    assert stored_value(config) == 9, f"stored {stored_value(config)}"
    assert stored_value(config, "YBlocks") is None, "YBlocks was written"


def close_box(dialog):
    client = dialog.client()
    left, right, top, _ = dialog.frame_extents()
    # Openbox's default title bar ends in the close box.
    dialog.click_at(client.x + client.width + right - top // 2 - 2, client.y - top // 2)


def access_key_then_enter(dialog):
    dialog.key("alt+b")
    assert dialog.process.poll() is None, "the access key clicked something"
    dialog.key("Return")


@pytest.mark.parametrize("close", [
    pytest.param(lambda d: d.key("Escape"), id="Esc"),
    pytest.param(lambda d: d.key("alt+F4"), id="Alt+F4"),
    pytest.param(close_box, id="the close box"),
    pytest.param(lambda d: d.click_at(*d.point_of("cmdCancel")), id="Cancel"),
    pytest.param(lambda d: d.key("Tab", "Return"), id="Enter on Cancel"),
    pytest.param(access_key_then_enter, id="Alt+B then Enter (the access key reaches Cancel)"),
])
def test_closing_without_ok_stores_nothing(setup, close):
    config = setup.config()
    dialog = setup.dialog(config)
    close(dialog)
    dialog.finish()
    assert not os.listdir(config), f"made {os.listdir(config)}"


def keys(*names):
    return lambda d: d.key(*names)


def from_end_trough_left(dialog):
    dialog.key("Tab", "Tab", "End")
    dialog.click_at(*dialog.point_of("hscrBlocks", 0.3))


@pytest.mark.parametrize("act, want", [
    pytest.param(keys("Tab", "Tab", "Right"), 10, id="Tab to the scroll bar, Right"),
    pytest.param(keys("Tab", "Tab", "Next"), 17, id="Tab to the scroll bar, PageDown"),
    pytest.param(keys("Tab", "Tab", "End"), 40, id="Tab to the scroll bar, End"),
    pytest.param(keys("Tab", "Tab", "Home"), 3, id="Tab to the scroll bar, Home"),
    # Tab: Ok, Cancel, the scale, the address.
    pytest.param(keys("shift+Tab", "shift+Tab", "Left"), 8,
                 id="Shift+Tab from Ok past the address to the scroll bar, Left"),
    pytest.param(keys("Tab", "Tab", "Tab", "Tab"), 9, id="Tab round to Ok"),
    pytest.param(keys("Right", "Down", "Left"), 9,
                 id="arrows on a button move neither focus nor value"),
    # A scale: no arrows to click, the trough on either side of the slider pages.
    pytest.param(lambda d: d.click_at(*d.point_of("hscrBlocks", 0.8)), 17,
                 id="a click in the trough right of the thumb pages"),
    pytest.param(from_end_trough_left, 32,
                 id="End, then a click in the trough left of the thumb pages back"),
])
def test_scroll_bar_keeps_its_windows_meaning(setup, act, want):
    config = setup.config()
    dialog = setup.dialog(config)
    act(dialog)
    dialog.finish(["Return"])
    assert stored_value(config) == want, f"stored {stored_value(config)}, expected {want}"


def test_address_opens_with_the_desktops_handler_and_the_dialog_stays(setup):
    home_page = home_page_of(setup.program)
    config = setup.config()
    dialog = setup.dialog(config)
    x, y = dialog.point_of("lblURL")
    setup.desktop.move(x, y)
    time.sleep(0.3)
    shape = setup.desktop.x.cursor_shape()
    assert shape.startswith("32x32 hot 5,1 "), f"not the hand cursor: {shape}"
    opened = setup.recorder.openings

    # Two single clicks open it twice; a double click then opens it once more.
    for opens, double in ((1, False), (2, False), (3, True)):
        if double:
            setup.desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        else:
            dialog.click_at(x, y)
        wait(lambda: len(opened()) >= opens)
        time.sleep(0.5)  # past the double-click time, and time for a second opening
        got = opened()
        assert len(got) == opens and got[-1] == home_page, (
            f"after {opens} openings ({'double' if double else 'single'} click) the handler "
            f"got {got}")
        assert dialog.process.poll() is None and dialog.windows() == [dialog.window], \
            "the dialog did not stay open"
    dialog.wait_for_focus(dialog.window)
    dialog.finish(["Escape"])
    assert read_store(config) is None, "a settings file was made"


def test_ok_keeps_every_other_key_and_value(setup):
    config = setup.config()
    write_store(config, (SETTINGS_FILE % 20) + OTHER_KEYS)
    dialog = setup.dialog(config)
    dialog.key("Tab", "Tab", "Right")
    dialog.finish(["Return"])
    assert stored_value(config) == 21, f"stored {stored_value(config)}, not 20 + 1"
    assert stored_value(config, "YBlocks") == 4, "YBlocks was changed"
    after = read_store(config).decode()
    for line in OTHER_KEYS.decode().strip().splitlines():
        assert line in after.splitlines(), f"lost {line!r}:\n{after}"


def test_unparsable_file_is_left_byte_for_byte(setup):
    config = setup.config()
    write_store(config, b"Windows Registry Editor Version 5.00\n\n"
                        b"[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\n\"XBlocks\"=20\n")
    # Before the dialog, a message names the file and the line that cannot be read.
    before = read_store(config)
    told = setup.dialog(config, reported=1)
    texts = told.read_layout(TITLE, count=1)
    assert any(store_path(config) in name and "line 4 cannot be read" in name
               for name in texts), f"the first message says: {sorted(texts)}"
    told.key("Return")
    dialog_window = told.find_window(besides=[told.window])
    assert dialog_window, "no dialog after the message"
    told.wait_for_focus(dialog_window)
    told.key("Return")
    box = told.find_window(besides=[told.window, dialog_window])
    assert box, "no message about the failed save"
    told.wait_for_focus(box)
    told.finish(["Return"])
    assert read_store(config) == before, "the settings file was changed"


def test_save_into_a_read_only_folder_is_told(setup):
    config = setup.config()
    write_store(config, SETTINGS_FILE % 20)
    for path in (setup.work, config, os.path.join(config, "tessary"), store_path(config)):
        os.chmod(path, os.stat(path).st_mode | 0o055)
    os.chmod(os.path.join(config, "tessary"), 0o555)
    before = read_store(config)
    # Root may write anywhere: the program then runs as nobody.
    dialog = setup.dialog(config, user=65534 if os.geteuid() == 0 else None)
    dialog.key("Return")
    box = dialog.find_window(besides=[dialog.window])
    assert box, "no message about the failed save"
    texts = dialog.read_layout(TITLE, count=len(CONTROLS) + 1)
    assert any("could not be saved" in name for name in texts), \
        f"the message says: {sorted(texts)}"
    assert dialog.process.poll() is None, "the program ended under its message"
    dialog.wait_for_focus(box)
    dialog.key("Return")
    assert dialog.wait_exit() == 0, dialog.errors()
    # A terminal or a log hears the reason once.
    told = dialog.errors().splitlines()
    assert len(told) == 1 and "the settings were not saved: " in told[0], told
    assert read_store(config) == before, "the settings file was changed"


@pytest.mark.parametrize("extra", [
    pytest.param({}, id="96dpi"),
    pytest.param({"GDK_SCALE": "2"}, id="scale2"),
    pytest.param({"GDK_DPI_SCALE": "1.6"}, id="large-text"),
])
def test_no_label_is_cut_at_any_scale(setup, extra, request):
    name = request.node.callspec.id
    dialog = setup.dialog(setup.config(), extra_env=extra)
    layout = dialog.layout
    assert CONTROLS <= set(layout), f"reported {sorted(layout)}"
    client = dialog.client()
    width, height = client.width / dialog.scale, client.height / dialog.scale
    for control, (x, y, w, h, nw, nh) in layout.items():
        assert w >= nw and h >= nh, f"{control} got {w}x{h} of its natural {nw}x{nh}"
        assert x >= 0 and y >= 0 and x + w <= width and y + h <= height, \
            f"{control} at {w}x{h}+{x}+{y} leaves the {width}x{height} dialog"
    boxes = sorted((k, v) for k, v in layout.items() if k in CONTROLS)
    for i, (a, (ax, ay, aw, ah, *_)) in enumerate(boxes):
        for b, (bx, by, bw, bh, *_) in boxes[i + 1:]:
            apart = ax + aw <= bx or bx + bw <= ax or ay + ah <= by or by + bh <= ay
            assert apart, f"{a} and {b} overlap"
    left, right, top, bottom = dialog.frame_extents()
    shot = os.path.join(setup.artifacts, f"setup-dialog-{name}.png")
    setup.desktop.screenshot((client.x - left, client.y - top, client.width + left + right,
                              client.height + top + bottom)).save(shot)
    assert os.path.exists(shot), "no screenshot"
    dialog.finish(["Escape"])


def test_message_boxes_on_a_display_and_without_one(setup):
    for call, text in (("RegisterClassExA", "InitApplication failed; aborting"),
                       ("CreateWindowExA", "InitInstance failed; aborting")):
        dialog = setup.dialog(setup.config(), program=setup.probe, args=(call,), reported=1)
        assert list(dialog.layout) == [text], f"{call}: the box says {sorted(dialog.layout)}"
        assert dialog.windows() == [dialog.window], f"{call}: more than the box shows"
        dialog.finish(["Return"], exit_code=1)
    bare = {"DISPLAY": None}
    result = setup.desktop.run([setup.probe, "RegisterClassExA"], env=bare)
    assert result.returncode == 1 and \
        result.stderr == f"{TITLE}: InitApplication failed; aborting\n", \
        f"without a display: {result.returncode} {result.stderr!r}"
    config = setup.config()
    result = setup.desktop.run([setup.program, "/c"], env=dict(bare, XDG_CONFIG_HOME=config))
    assert (result.returncode == 1 and result.stderr.count("\n") == 1
            and result.stderr.startswith("tessary: ")), \
        f"/c without a display: {result.returncode} {result.stderr!r}"
    assert not os.listdir(config), "/c without a display made files"


def test_chain_the_saver_shows_the_stored_block_size(setup):
    config = setup.config()
    dialog = setup.dialog(config)
    dialog.key("Tab", "Tab", "Next", "Right", "Right", "Right")
    dialog.finish(["Return"])
    assert stored_value(config) == 20, f"the dialog stored {stored_value(config)}"
    desktop = setup.desktop
    picture = known_picture.make(desktop.width, desktop.height)
    desktop.show(picture, repaints=True)
    saver = desktop.start([setup.program], env={"XDG_CONFIG_HOME": config})
    time.sleep(1.5)
    assert saver.running(), f"the saver ended: {saver.output()}"
    reading = grid.GridReading(desktop.screenshot(), picture, grid.DESKTOP)
    assert reading.columns == 20, f"the saver shows {reading.columns} columns"
    desktop.key("space")
    assert saver.wait(WAIT) and saver.status() == 0, "the saver did not end on a key"
