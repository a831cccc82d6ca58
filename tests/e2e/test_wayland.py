"""tessary on Wayland: the saver over sway (headless, as the unprivileged account, with its own
XDG_RUNTIME_DIR) and the message on a compositor without layer-shell (weston headless).

Each output shows the known picture through a background client; grim reads the output (through
the same screen capture the saver takes its picture with), wtype types on the seat's virtual
keyboard.
"""

import os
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

pytestmark = pytest.mark.skipif(
    not all(shutil.which(p) for p in ("sway", "grim", "wtype", "swaymsg", "swaybg")),
    reason="sway, swaybg, grim and wtype are needed (scripts/install-deps)")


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


def saver_pid(run):
    for pid in descendants(run.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "tessary":
                    return pid
        except OSError:
            continue
    return None


def wait_for_exit(compositor, run, what):
    try:
        return run.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{what}: the saver still runs after {TIMEOUT} s; "
                    f"output: {compositor.output_of(run)!r}")


def first_frame(compositor, output, picture, run):
    """The first screenshot of the output that shows a frame, taken twice alike so that it is
    one frame and not two half copied."""
    deadline = time.monotonic() + TIMEOUT
    last = None
    while time.monotonic() < deadline:
        shot = compositor.grim(output)
        if shot and shot.rgb != picture.rgb and shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            if last is not None and shot.rgb == last.rgb:
                return shot
            last = shot
        if run.poll() is not None:
            break
    pytest.fail(f"no frame on {output} (running: {run.poll() is None}); "
                f"output: {compositor.output_of(run)!r}")


def check_grid(shot, picture, columns):
    reading = grid.GridReading(shot, picture, DESKTOP)
    for _ in range(5):
        reading = grid.GridReading(shot, picture, DESKTOP)
        reading.redraw()
        if reading.mismatches == 0:
            break
    rows = int(shot.height / shot.width * columns)
    problems = reading.problems(columns, rows, settled=False)
    assert not problems, f"{'; '.join(problems)}. Saw: {reading.summary()}"
    return reading


def start_saver(compositor, tessary, *args):
    return compositor.start([program_for(compositor, tessary), "/s", "--columns", str(COLUMNS),
                             *args])


def test_a_compositor_without_layer_shell_gets_one_line_and_exit_1(compositors, tessary):
    if not shutil.which("weston"):
        pytest.skip("weston is needed")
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
    deadline = time.monotonic() + TIMEOUT
    while True:
        after = sway.grim("HEADLESS-1")
        if after and after.rgb == picture.rgb:
            break
        assert time.monotonic() < deadline, "the picture is not back"
        time.sleep(0.1)


def test_swayidle_starts_the_saver_when_idle_and_a_key_ends_it(compositors, tessary):
    if not shutil.which("swayidle"):
        pytest.skip("swayidle is needed")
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
    deadline = time.monotonic() + TIMEOUT
    while True:
        after = sway.grim("HEADLESS-1")
        if after and after.rgb == picture.rgb:
            break
        assert time.monotonic() < deadline, "the key did not end the saver"
        time.sleep(0.1)
    assert idle.poll() is None, "swayidle itself ended"
