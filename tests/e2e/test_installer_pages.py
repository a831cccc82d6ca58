"""The Windows installer's pages under Wine, on a virtual display and in a Wine prefix of their
own, driven with keys (xdotool) as a user would: welcome, what Install will change (Install and
Cancel), the progress, and the finish page that offers the screen saver settings. Cancel on the
confirmation page changes nothing; /S shows no page and does what the pages do.

Which page shows is read from the texts of the installer's controls (the window_texts probe of
the Windows build); each page is also kept as a screenshot in the build's e2e folder.
"""

import os
import shutil
import time

import pytest

import saver
from desktop import wait as wait_until
from saver import reg_value

TITLE = "Screen Tessary Setup"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ScreenTessary"
SAVER = r"C:\windows\system32\tessary.scr"
OTHER_SAVER = r"C:\windows\system32\other.scr"
UNINSTALLER = r"C:\Program Files\Screen Tessary\Uninstall.exe"
WAIT = 60  # Wine starts programs slowly on a loaded machine

# Each page by a text only it shows.
WELCOME = "Welcome to Screen Tessary"
CONFIRM = "Setup will:"
FINISH = "Screen Tessary is installed"
OPEN_SETTINGS = "Open the screen saver settings"


def wait_for(what):
    return wait_until(what, WAIT, step=0.2)

def unix_path(windows_path):
    drive, rest = windows_path.split(":", 1)
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))


class Wine:
    """The module's Wine prefix, with the recorder below as its control panel."""

    def __init__(self, work, windows_build, desktop):
        self.desktop = desktop
        self.display, self.prefix = desktop.display, desktop.prefix
        self.env = {
            # The control panel is the recorder below, Wine's own has no screen saver page.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d;control.exe=n",
            "TESSARY_RECORD_TO": os.path.join(work, "control-panel-starts")}
        self.recorder = os.path.join(windows_build, "tests", "command_line_recorder.exe")
        self.probe = os.path.join(windows_build, "tests", "window_texts.exe")
        self.artifacts = os.path.join(windows_build, "e2e")
        os.makedirs(self.artifacts, exist_ok=True)

    def start(self):
        shutil.copyfile(self.recorder, unix_path(r"C:\windows\system32\control.exe"))

    def control_panel_starts(self):
        """The command lines the control panel was started with."""
        try:
            with open(self.env["TESSARY_RECORD_TO"]) as record:
                return record.read().splitlines()
        except FileNotFoundError:
            return []

    def texts(self):
        """(class, text, state) of the installer window and its visible controls."""
        code, output = saver.run_to_file(["wine", self.probe, TITLE], timeout=WAIT)
        return [tuple(line.split("|")) for line in output.splitlines()
                if line.count("|") == 2] if code == 0 else []

    def x_window(self):
        # The title gains the page's part (": Installing") on some pages.
        found = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                  f"^{TITLE}"]).stdout.split()
        return int(found[0]) if found else None

    def key(self, *keys):
        window = self.x_window()
        assert window, "no installer window for the keys"
        self.desktop.run(["xdotool", "windowfocus", "--sync", str(window)])
        self.desktop.key(*keys, delay=150)

    def shot(self, name):
        area = self.desktop.geometry(self.x_window())
        self.desktop.screenshot(area).save(os.path.join(self.artifacts, f"installer-{name}.png"))


@pytest.fixture(scope="module")
def wine(module_desktop, windows_build, tmp_path_factory):
    work = str(tmp_path_factory.mktemp("installer-pages"))
    with pytest.MonkeyPatch.context() as env:
        made = Wine(work, windows_build, module_desktop)
        for name, value in made.env.items():
            env.setenv(name, value)
        made.start()
        yield made


@pytest.fixture(scope="module")
def installer(windows_packages):
    return windows_packages[1]


@pytest.fixture
def other_saver_selected(wine):
    """Another saver is the user's choice before each case; whatever a case installed is
    removed after it."""
    with open(unix_path(OTHER_SAVER), "wb") as f:
        f.write(b"MZ")
    saver.wine_reg("add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d", OTHER_SAVER, "/f")
    yield
    if os.path.exists(unix_path(UNINSTALLER)):
        # _?= runs the uninstaller where it is, so that it ends only when it is done.
        folder = UNINSTALLER.rsplit("\\", 1)[0]
        saver.run_to_file(["wine", UNINSTALLER, "/S", f"_?={folder}"], timeout=WAIT * 2)
    for path in (SAVER, UNINSTALLER):
        if os.path.exists(unix_path(path)):
            os.remove(unix_path(path))
    shutil.rmtree(unix_path(r"C:\Program Files\Screen Tessary"), ignore_errors=True)
    saver.wine_reg("delete", UNINSTALL_KEY, "/f")


class Run:
    """The installer, started as a user starts it."""

    def __init__(self, wine, installer, *args):
        self.wine = wine
        self.program = wine.desktop.start([installer, *args], env=wine.env)
        self.process = self.program.process
        self.pages = []

    def page(self, marker, name):
        """Waits for the page that shows `marker`, keeps its screenshot and its texts."""
        texts = wait_for(lambda: (lambda t: t if any(marker in text for _, text, _ in t)
                                  else None)(self.wine.texts()))
        assert texts, f"the {name} page never showed; last seen: {self.wine.texts()}"
        time.sleep(0.5)  # the page drawn in full
        self.wine.shot(f"{len(self.pages) + 1}-{name}")
        self.pages.append(name)
        return texts

    def wait_exit(self):
        """The exit status; None when it did not end in time (then it is ended)."""
        ended = self.program.wait(WAIT)
        self.program.stop()
        return self.program.status() if ended else None


def expect_installed():
    """The saver in the system folder, the user's saver, the one before it kept to give back."""
    assert os.path.isfile(unix_path(SAVER)), f"no {SAVER}"
    selected = reg_value(DESKTOP_KEY, "SCRNSAVE.EXE")
    assert selected.lower() == SAVER.lower(), f"the user's saver is {selected}"
    previous = reg_value(UNINSTALL_KEY, "PreviousScreenSaver")
    assert previous.lower() == OTHER_SAVER.lower(), f"the saver kept to give back is {previous}"


def buttons(texts):
    return [text for kind, text, _ in texts if kind == "Button"]


def test_the_installer_carries_the_programs_icon_and_a_version(installer, windows_build):
    with open(installer, "rb") as f:
        program = f.read()
    # The version resource's strings are UTF-16 in the resource section, which is not packed.
    for name, value in (("ProductName", "Screen Tessary"), ("ProductVersion", "1.0b2"),
                        ("CompanyName", "Merrowin")):
        entry = (name + "\0").encode("utf-16-le")
        at = program.find(entry)
        assert at >= 0, f"no {name} in the installer's version resource"
        assert value.encode("utf-16-le") in program[at:at + 128], f"{name} is not {value}"
    # VS_FIXEDFILEINFO: the signature, then the file version 1.0.0.2 as two 32-bit words.
    fixed = program.find(bytes.fromhex("bd04effe"))
    assert fixed >= 0 and program[fixed + 8:fixed + 16] == bytes.fromhex("0000010002000000"), \
        "no file version 1.0.0.2"
    # The program's own icon: its image as the .ico holds it, after the 6-byte header and one
    # 16-byte entry.
    with open(os.path.join(windows_build, "resources", "tessary.ico"), "rb") as f:
        icon = f.read()
    assert icon[22:] in program, "the installer does not carry the program's icon"


def test_cancel_on_the_confirmation_page_changes_nothing(wine, installer, other_saver_selected):
    run = Run(wine, installer)
    welcome = run.page(WELCOME, "welcome")
    assert "&Next >" in buttons(welcome) and "Cancel" in buttons(welcome), buttons(welcome)
    assert not os.path.exists(unix_path(SAVER)), "the welcome page already installed"
    branded = [text for _, text, _ in welcome if "nullsoft" in text.lower() or "nsis" in text.lower()]
    assert not branded, f"the installer system's branding shows: {branded}"
    run.wine.key("Return")
    confirm = run.page(CONFIRM, "confirm")
    said = " ".join(text for _, text, _ in confirm)
    assert "&Install" in buttons(confirm) and "Cancel" in buttons(confirm), buttons(confirm)
    assert SAVER.lower() in said.lower() and OTHER_SAVER.lower() in said.lower(), \
        f"the page does not say where it goes and what it replaces: {said}"
    assert not os.path.exists(unix_path(SAVER)), "the confirmation page already installed"
    run.wine.key("Escape")
    assert run.wait_exit() is not None, "the installer did not end after Cancel"
    assert not os.path.exists(unix_path(SAVER)), "Cancel left the saver in the system folder"
    assert reg_value(DESKTOP_KEY, "SCRNSAVE.EXE").lower() == OTHER_SAVER.lower(), \
        f"Cancel changed the user's saver to {reg_value(DESKTOP_KEY, 'SCRNSAVE.EXE')}"
    assert reg_value(UNINSTALL_KEY, "DisplayName") is None, "Cancel registered an uninstaller"
    assert not os.path.exists(unix_path(UNINSTALLER)), "Cancel left an uninstaller"


@pytest.fixture
def no_saver_selected(other_saver_selected):
    saver.wine_reg("delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f")


def test_with_no_saver_selected_the_confirmation_says_so_in_its_own_words(
        wine, installer, no_saver_selected):
    run = Run(wine, installer)
    run.page(WELCOME, "welcome")
    run.wine.key("Return")
    confirm = run.page(CONFIRM, "confirm-no-saver")
    said = " ".join(text for _, text, _ in confirm)
    assert "none is selected now" in said, f"the page does not say no saver is selected: {said}"
    assert "in place of" not in said and "gives back" not in said, said
    # The product's name stands in the line above the buttons, where a blank left a gap.
    branded = [text for kind, text, _ in confirm if kind == "Static" and "1.0b2" in text]
    # (MUI shows the text twice over, its shadow and itself.)
    assert branded and {t.strip() for t in branded} == {"Screen Tessary 1.0b2"}, \
        f"the line above the buttons holds {branded}"
    run.wine.key("Escape")
    assert run.wait_exit() is not None, "the installer did not end after Cancel"
    assert reg_value(DESKTOP_KEY, "SCRNSAVE.EXE") is None, "Cancel selected a saver"


def test_the_pages_in_order_install_and_offer_the_settings(wine, installer,
                                                           other_saver_selected):
    before = wine.control_panel_starts()
    run = Run(wine, installer)
    run.page(WELCOME, "welcome")
    run.wine.key("Return")
    run.page(CONFIRM, "confirm")
    run.wine.key("Return")  # Install
    finish = run.page(FINISH, "finish")
    assert run.pages == ["welcome", "confirm", "finish"], f"the pages: {run.pages}"
    titles = [text for kind, text, _ in finish if kind == "window"]
    assert titles and titles[0].startswith(TITLE), titles
    offer = [state for kind, text, state in finish if text == OPEN_SETTINGS]
    assert offer == ["checked"], f"no offer to open the screen saver settings: {finish}"
    assert "&Finish" in buttons(finish), buttons(finish)
    expect_installed()
    run.wine.key("Return")  # Finish, with the settings ticked
    assert run.wait_exit() == 0, f"the installer's end after Finish: {run.program.output()}"
    opened = wait_for(lambda: wine.control_panel_starts()[len(before):])
    assert opened and opened[0].endswith(" desk.cpl,,@screensaver") and len(opened) == 1, \
        f"the screen saver settings were not opened once: {opened}"


def test_silent_install_shows_no_page_and_does_the_same(wine, installer, other_saver_selected):
    before = wine.control_panel_starts()
    run = Run(wine, installer, "/S")
    shown = []
    while run.process.poll() is None:
        if wine.x_window():
            shown.append(True)
        time.sleep(0.05)
        if len(shown) > 0:
            break
    assert run.wait_exit() == 0, f"the silent install's end: {run.program.output()}"
    assert not shown, "the silent install showed a window"
    expect_installed()
    assert wine.control_panel_starts() == before, "the silent install opened the settings"
