"""tessary on Wayland: the saver over sway (headless, as the unprivileged account, with its own
XDG_RUNTIME_DIR) and the message on a compositor without layer-shell (weston headless).

Each output shows the known picture through a background client; grim reads the output (through
the same screen capture the saver takes its picture with), wtype types on the seat's virtual
keyboard.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import time

import grid
import known_picture
import pytest
from sway import Compositor, Sway

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the displays report
COLUMNS = 8
TIMEOUT = 20


@pytest.fixture(autouse=True)
def wayland_tools():
    missing = [p for p in ("sway", "swaybg", "swaymsg", "grim", "wtype", "swayidle", "weston")
               if not shutil.which(p)]
    assert not missing, f"{', '.join(missing)} missing: run scripts/install-deps"


@pytest.fixture
def compositors(unprivileged_account):
    started = []

    def start(kind, *args):
        compositor = kind(unprivileged_account, *args)
        started.append(compositor)
        return compositor

    yield start
    for compositor in reversed(started):
        compositor.stop()


def program_for(compositor, tessary):
    """The program where the account can run it: a copy in the compositor's folder."""
    copy = os.path.join(compositor.home, "tessary")
    if not os.path.exists(copy):
        shutil.copy2(tessary, copy)
        os.chmod(copy, 0o755)
    return copy


def descendants(pid):
    """Processes under pid, by walking /proc: the saver runs below runuser and env."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def named(pids, name):
    found = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == name:
                    found.append(pid)
        except OSError:
            continue
    return found


def saver_pid(run):
    """The supervisor: the program the user started."""
    found = named(descendants(run.pid), "tessary")
    return found[0] if found else None


def children(run):
    """The supervisor's savers, one per output (started again through /proc/self/exe)."""
    supervisor = saver_pid(run)
    return named(descendants(supervisor), "exe") if supervisor else []


def wait_for_exit(compositor, run, what):
    try:
        return run.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{what}: the saver still runs after {TIMEOUT} s; "
                    f"output: {compositor.output_of(run)!r}")


def first_frame(compositor, output, picture, run):
    """The first screenshot of the output that shows a frame. The capture copies one frame the
    compositor composed whole, so it never shows two of the saver's frames half and half."""
    deadline = time.monotonic() + 3 * TIMEOUT
    while time.monotonic() < deadline:
        shot = compositor.grim(output)
        if shot and shot.rgb != picture.rgb and shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            return shot
        if run.poll() is not None:
            break
        time.sleep(0.02)  # grim, sway and the saver share the cores
    pytest.fail(f"no frame on {output} (running: {run.poll() is None}); "
                f"output: {compositor.output_of(run)!r}")


def check_grid(shot, picture, columns):
    """The shot (one whole frame) is the grid of `columns` cut from
    the picture at the shot's size, every pixel where the composition of its blocks puts it."""
    reading = grid.GridReading(shot, picture, DESKTOP)
    reading.redraw()
    rows = int(shot.height / shot.width * columns)
    problems = reading.problems(columns, rows, settled=False)
    assert not problems, f"{'; '.join(problems)}. Saw: {reading.summary()}"
    assert reading.mismatches == 0, reading.summary()
    return reading


def wait_for_keyboard(sway):
    """Until sway has given the keyboard to the saver's overlay: the seat then focuses no
    window (0)."""
    deadline = time.monotonic() + TIMEOUT
    while json.loads(sway.run(["swaymsg", "-r", "-t", "get_seats"]).stdout)[0].get("focus"):
        assert time.monotonic() < deadline, "the saver never took the keyboard"
        time.sleep(0.05)


def wait_for_picture(compositor, output, picture, what):
    deadline = time.monotonic() + TIMEOUT
    while True:
        after = compositor.grim(output)
        if after and after.rgb == picture.rgb:
            return
        if time.monotonic() > deadline:
            count, box, _ = after.differences(picture) if after else (None, None, None)
            pytest.fail(f"{what}: {output} is not its picture again ({count} px off in {box})")
        time.sleep(0.1)


def start_saver(compositor, tessary, *args):
    return compositor.start([program_for(compositor, tessary), "/s", "--columns", str(COLUMNS),
                             *args])


def test_a_compositor_without_layer_shell_gets_one_line_and_exit_1(compositors, tessary):
    weston = compositors(Compositor, ["weston", "--backend=headless-backend.so",
                                      "--socket=wayland-w", "--idle-time=0"], "wayland-w")
    result = weston.run([program_for(weston, tessary), "/s"], DISPLAY=":99")
    assert result.returncode == 1, result
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and not result.stdout, result
    # What is missing, and what works instead.
    for words in ("layer-shell", "X11 session", "sway"):
        assert words in lines[0], lines[0]


# (output configuration, the output's size in pixels as shown)
OUTPUTS = {
    "scale 1": ("resolution 1024x768 position 0 0", (1024, 768)),
    "scale 2": ("resolution 1280x720 position 0 0 scale 2", (1280, 720)),
    "transform 90": ("resolution 1024x768 position 0 0 transform 90", (768, 1024)),
}


@pytest.mark.parametrize("case", OUTPUTS)
def test_the_output_is_cut_into_its_grid_and_a_key_gives_it_back(compositors, tessary, case):
    """The first frame is the grid cut from the output's picture at its size in pixels, pixel
    for pixel; Escape from the virtual keyboard ends the run with 0 and the output shows its
    picture again exactly (at transform 90 only if the picture was taken upright)."""
    config, (width, height) = OUTPUTS[case]
    sway = compositors(Sway, {"HEADLESS-1": config})
    picture = known_picture.make(width, height)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    shot = first_frame(sway, "HEADLESS-1", picture, run)
    assert (shot.width, shot.height) == (width, height)
    check_grid(shot, picture, COLUMNS)
    wait_for_keyboard(sway)
    result = sway.run(["wtype", "-k", "Escape"])
    assert result.returncode == 0, result
    assert wait_for_exit(sway, run, "Escape") == 0, sway.output_of(run)
    after = sway.grim("HEADLESS-1")
    count, box, _ = after.differences(picture)
    assert count == 0, f"{count} px differ from the picture in {box}"


@pytest.mark.parametrize("how", ["SIGTERM", "SIGKILL"])
def test_a_signal_or_a_crash_leaves_the_desktop_as_it_was(compositors, tessary, how):
    """SIGTERM ends the run as a key does (exit 0); after kill -9 the compositor takes the
    overlay away and the output shows its picture, 0 px off."""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    first_frame(sway, "HEADLESS-1", picture, run)
    pid = saver_pid(run)
    assert pid, "the saver's process is not found"
    os.kill(pid, getattr(signal, how))
    code = wait_for_exit(sway, run, how)
    if how == "SIGTERM":
        assert code == 0, sway.output_of(run)
    wait_for_picture(sway, "HEADLESS-1", picture, how)


def test_swayidle_starts_the_saver_when_idle_and_a_key_ends_it(compositors, tessary):
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    program = program_for(sway, tessary)
    started = time.monotonic()
    idle = sway.start(["swayidle", "-w", "timeout", "2", f"{program} /s --columns {COLUMNS}"])
    shot = first_frame(sway, "HEADLESS-1", picture, idle)
    # Two seconds of idle, then the saver's start: well within the time-out above.
    assert time.monotonic() - started >= 2
    check_grid(shot, picture, COLUMNS)
    assert sway.run(["wtype", "-k", "space"]).returncode == 0
    wait_for_picture(sway, "HEADLESS-1", picture, "the key after idle")
    assert idle.poll() is None, "swayidle itself ended"


TWO_OUTPUTS = {"HEADLESS-1": ("resolution 1024x768 position 0 0", (1024, 768)),
               "HEADLESS-2": ("resolution 1280x720 position 1024 0 scale 2", (1280, 720))}


@pytest.fixture
def two_outputs(compositors):
    sway = compositors(Sway, {name: line for name, (line, _) in TWO_OUTPUTS.items()})
    pictures = {}
    for name, (_, (width, height)) in TWO_OUTPUTS.items():
        pictures[name] = known_picture.make(width, height)
        sway.show(name, pictures[name])
    return sway, pictures


def test_each_output_gets_its_own_saver_and_one_key_ends_them_all(two_outputs, tessary):
    """A child per output, each the grid cut from its own output's picture at the output's
    size in pixels (at scale 2 too); one Escape ends every child, the supervisor exits 0 and
    both outputs show their pictures again."""
    sway, pictures = two_outputs
    run = start_saver(sway, tessary)
    for name, picture in pictures.items():
        check_grid(first_frame(sway, name, picture, run), picture, COLUMNS)
    assert len(children(run)) == 2
    # A second start while it runs leaves at once and touches nothing.
    second = sway.run([program_for(sway, tessary), "/s"])
    assert second.returncode == 0, second
    assert len(children(run)) == 2 and run.poll() is None
    wait_for_keyboard(sway)
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    assert wait_for_exit(sway, run, "Escape") == 0, sway.output_of(run)
    for name, picture in pictures.items():
        wait_for_picture(sway, name, picture, "after Escape")


def test_a_child_killed_ends_the_others_and_every_output_is_given_back(two_outputs, tessary):
    sway, pictures = two_outputs
    run = start_saver(sway, tessary)
    for name, picture in pictures.items():
        first_frame(sway, name, picture, run)
    savers = children(run)
    assert len(savers) == 2
    os.kill(savers[-1], signal.SIGKILL)
    wait_for_exit(sway, run, "kill -9 of one child")
    for name, picture in pictures.items():
        wait_for_picture(sway, name, picture, "after kill -9 of one child")


def test_an_output_that_appears_gets_a_saver_of_its_own(compositors, tessary):
    """swaymsg create_output while running: the new output gets its child and its grid, the
    first keeps running (sway moving the keyboard away and back at once is no focus lost), and
    one key still ends both. (sway 1.7 headless cannot take an output away again.)"""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    first_frame(sway, "HEADLESS-1", picture, run)
    sway.swaymsg("create_output")
    new = next(o["name"] for o in sway.outputs() if o["name"] != "HEADLESS-1")
    sway.swaymsg("output", new, "resolution", "800x600", "position", "1024", "0")
    # Whatever the new output showed becomes its grid.
    deadline = time.monotonic() + TIMEOUT
    while len(children(run)) < 2:
        assert time.monotonic() < deadline, "no saver for the new output"
        time.sleep(0.05)
    shot = None
    while time.monotonic() < deadline:
        shot = sway.grim(new)
        if shot and shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            break
        time.sleep(0.05)
    else:
        pytest.fail(f"{new} shows no frame")
    assert (shot.width, shot.height) == (800, 600)
    assert run.poll() is None, "the run ended when an output came"
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    assert wait_for_exit(sway, run, "Escape") == 0
    wait_for_picture(sway, "HEADLESS-1", picture, "after Escape")


@pytest.fixture
def pointer_in(compositors):
    """A virtual pointer of the test's own on a sway: .send('by 5 0') and the like."""
    started = []

    def start(sway):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib",
                              "virtual_pointer.py")
        process = subprocess.Popen(sway.command(["/usr/bin/python3", script]),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                   start_new_session=True)
        started.append(process)

        def send(command=None):
            if command:
                process.stdin.write(command + "\n")
                process.stdin.flush()
            answer = process.stdout.readline().strip()
            assert answer == "ok", f"the virtual pointer answered {answer!r}"

        send()
        return send

    yield start
    for process in started:
        process.stdin.close()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def next_frame(sway, output, last, run):
    """Waits for a frame other than `last`: the saver has taken what came before it."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        shot = sway.grim(output)
        if shot and shot.rgb != last.rgb:
            return shot
        if run.poll() is not None:
            return None
        time.sleep(0.02)
    pytest.fail("the frames stopped")


def test_the_fourth_mouse_message_ends_the_run(compositors, pointer_in, tessary):
    """The cover appearing under the resting pointer is the first mouse message; two moves
    later the saver still runs, the third move ends it with 0 and the picture is back."""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    pointer = pointer_in(sway)
    pointer("to 1000 740 1024 768")
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    shot = first_frame(sway, "HEADLESS-1", picture, run)
    for move in (1, 2):
        pointer("by 5 0")
        shot = next_frame(sway, "HEADLESS-1", shot, run)
        assert shot is not None and run.poll() is None, f"move {move} ended the run"
    pointer("by 5 0")
    assert wait_for_exit(sway, run, "the third move") == 0, sway.output_of(run)
    wait_for_picture(sway, "HEADLESS-1", picture, "after the mouse")


def test_a_keyboard_that_goes_is_no_focus_lost(compositors, tessary):
    """The session's only keyboard unplugged (its leave and its removal come together): the
    saver runs on; SIGTERM then ends it with 0 and the picture back. (sway 1.7 keeps the
    keyboard with the first exclusive overlay of an output, so another client's overlay there
    takes no focus to test with.)"""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    shot = first_frame(sway, "HEADLESS-1", picture, run)
    keyboard = sway.processes[0]  # the session's virtual keyboard
    os.killpg(keyboard.pid, signal.SIGTERM)
    keyboard.wait(timeout=TIMEOUT)
    for _ in range(3):
        shot = next_frame(sway, "HEADLESS-1", shot, run)
        assert shot is not None, f"the keyboard going ended the run: {sway.output_of(run)!r}"
    os.kill(saver_pid(run), signal.SIGTERM)
    assert wait_for_exit(sway, run, "SIGTERM") == 0
    wait_for_picture(sway, "HEADLESS-1", picture, "after SIGTERM")


DIALOG_KEYS = {"Escape": ["-k", "Escape"], "Return": ["-k", "Return"],
               "alt+F4": ["-M", "alt", "-k", "F4", "-m", "alt"],
               # Block size's access key hands the focus to Cancel, which Enter then clicks.
               "alt+b Return": ["-M", "alt", "b", "-m", "alt", "-k", "Return"]}


@pytest.mark.parametrize("key", DIALOG_KEYS)
def test_the_setup_dialog_runs_on_gtks_wayland_backend(compositors, tessary, key):
    """tessary /c under sway with no X display: GTK shows the dialog as a focused Wayland
    window of sway's; Escape, Alt+F4 (which sway binds to nothing) and Alt+B then Enter (the
    access key hands the focus to Cancel) cancel it, storing nothing; Enter stores the 9 it
    starts from in the file store."""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    run = sway.start([program_for(sway, tessary), "/c"])
    deadline = time.monotonic() + TIMEOUT
    while not any(n.get("focused") and n.get("app_id") for n in _nodes(sway)):
        assert run.poll() is None, f"the dialog ended: {sway.output_of(run)!r}"
        assert time.monotonic() < deadline, "no focused Wayland window for the dialog"
        time.sleep(0.1)
    assert sway.run(["wtype", *DIALOG_KEYS[key]]).returncode == 0
    assert wait_for_exit(sway, run, f"{key} in the dialog") == 0, sway.output_of(run)
    store = os.path.join(sway.home, "config", "tessary", "registry.reg")
    if key != "Return":
        assert not os.path.exists(store)
    else:
        with open(store, "rb") as f:
            text = f.read().decode()
        assert re.search(r'^"XBlocks"=dword:00000009\r?$', text, re.MULTILINE), text


def _nodes(sway):
    import json

    todo = [json.loads(sway.run(["swaymsg", "-r", "-t", "get_tree"]).stdout)]
    while todo:
        node = todo.pop()
        yield node
        todo += node.get("nodes", []) + node.get("floating_nodes", [])


def test_a_change_of_scale_is_followed_pixel_for_pixel(compositors, tessary):
    """output scale 2 -> 1 while running: the output keeps its pixels, the compositor
    configures the cover anew and the frames stay the grid of the output, 0 px off the
    composition; a key still ends it with the picture back."""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1280x720 position 0 0 scale 2"})
    picture = known_picture.make(1280, 720)
    sway.show("HEADLESS-1", picture)
    run = start_saver(sway, tessary)
    shot = first_frame(sway, "HEADLESS-1", picture, run)
    sway.swaymsg("output", "HEADLESS-1", "scale", "1")
    # sway shows a few pictures of its own while it rearranges; then the frames are the grid.
    # Each reading takes a while in Python: a generous time for a loaded machine.
    deadline = time.monotonic() + 3 * TIMEOUT
    while True:
        shot = next_frame(sway, "HEADLESS-1", shot, run)
        assert shot is not None, f"the run ended: {sway.output_of(run)!r}"
        try:
            check_grid(shot, picture, COLUMNS)
            break
        except AssertionError:
            if time.monotonic() > deadline:
                raise
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    assert wait_for_exit(sway, run, "Escape") == 0
    wait_for_picture(sway, "HEADLESS-1", picture, "after Escape")


def test_after_the_key_the_focused_window_gets_the_next_one(compositors, tessary):
    """A window has the focus (the setup dialog, a GTK Wayland window); the saver takes the
    keyboard while it runs, Escape ends it, and the next Escape reaches the window again
    (the dialog closes)."""
    sway = compositors(Sway, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    dialog = sway.start([program_for(sway, tessary), "/c"])
    deadline = time.monotonic() + TIMEOUT
    while not any(n.get("focused") and n.get("app_id") for n in _nodes(sway)):
        assert dialog.poll() is None and time.monotonic() < deadline, "no dialog window"
        time.sleep(0.1)
    before = sway.grim("HEADLESS-1")
    run = start_saver(sway, tessary)
    first_frame(sway, "HEADLESS-1", before, run)
    wait_for_keyboard(sway)
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    assert wait_for_exit(sway, run, "Escape") == 0
    assert dialog.poll() is None, "the key that ended the saver reached the window too"
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    assert wait_for_exit(sway, dialog, "the next Escape") == 0
