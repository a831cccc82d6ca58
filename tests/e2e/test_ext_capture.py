"""tessary on a compositor that offers the standard capture protocol (ext-image-copy-capture with
output sources), against the tests' own compositor: it offers wlroots screencopy too, as a trap
that ends it, so the saver must prefer the standard protocol. The compositor checks every request
of the capture and the cover against the protocols; a violation fails the test with its line.
"""

import os
import shutil
import subprocess
import time

import grid
import known_picture
import pytest
from ext_compositor import TestCompositor

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the displays report
COLUMNS = 8
TIMEOUT = 20
WIDTH, HEIGHT = 800, 600


@pytest.fixture
def compositors(unprivileged_account, linux_build):
    started = []

    def start(*options):
        compositor = TestCompositor(unprivileged_account, linux_build,
                                    known_picture.make(WIDTH, HEIGHT), *options)
        started.append(compositor)
        return compositor

    yield start
    for compositor in reversed(started):
        compositor.stop()


def program_for(compositor, tessary):
    copy = os.path.join(compositor.home, "tessary")
    if not os.path.exists(copy):
        shutil.copy2(tessary, copy)
        os.chmod(copy, 0o755)
    return copy


def no_violation(compositor):
    assert compositor.server.poll() is None, (
        f"the test compositor ended: {compositor.violation() or compositor.log()}")


def first_frame(compositor, run):
    """The first frame on the cover that is the saver's grid (black outlines over the picture)."""
    deadline = time.monotonic() + 3 * TIMEOUT
    while time.monotonic() < deadline:
        no_violation(compositor)
        what, shot = compositor.show()
        if what.startswith("cover") and shot.rgb != compositor.picture.rgb and \
                shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            return shot
        if run.poll() is not None:
            break
        time.sleep(0.02)
    pytest.fail(f"no frame on the cover (running: {run.poll() is None}); "
                f"output: {compositor.output_of(run)!r}")


@pytest.mark.parametrize("formats", ["xrgb8888", "rgb565,xbgr8888"])
def test_the_output_is_cut_into_its_grid_and_escape_ends_the_run(compositors, tessary, formats):
    """The picture comes through one capture session (in the one format the saver reads of
    those offered, its channels put right for xbgr8888); the first frame is the grid cut from
    it, every pixel where the composition puts it; Escape ends the run with 0 and the cover
    goes."""
    compositor = compositors("--formats", formats)
    run = compositor.start([program_for(compositor, tessary), "/s", "--columns", str(COLUMNS)])
    shot = first_frame(compositor, run)
    assert (shot.width, shot.height) == (WIDTH, HEIGHT)
    reading = grid.GridReading(shot, compositor.picture, DESKTOP)
    reading.redraw()
    problems = reading.problems(COLUMNS, int(HEIGHT / WIDTH * COLUMNS), settled=False)
    assert not problems, f"{'; '.join(problems)}. Saw: {reading.summary()}"
    assert reading.mismatches == 0, reading.summary()
    assert compositor.status() == {"sessions": 1, "ready": 1, "failed": 0}
    assert compositor.key("Escape") == "ok"
    try:
        code = run.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail(f"Escape: the saver still runs; output: {compositor.output_of(run)!r}")
    assert code == 0, compositor.output_of(run)
    no_violation(compositor)
    deadline = time.monotonic() + TIMEOUT
    while compositor.show()[0] != "picture":
        assert time.monotonic() < deadline, "the cover stays after the run"
        time.sleep(0.05)


FAILURES = {
    "the frame fails": (("--fail", "frame"), "could not give a picture of output TEST-1"),
    "the session stops": (("--fail", "stop"), "the capture was stopped"),
    "constraints the saver cannot meet": (("--formats", "rgb565"),
                                          "in no shared-memory format the saver reads"),
}


@pytest.mark.parametrize("case", FAILURES)
def test_a_capture_that_fails_gives_one_line_and_exit_1(compositors, tessary, case):
    """The output's saver gets no picture: one line says why, the run exits 1, no cover ever
    shows, and the saver broke no rule of the protocol on the way (no buffer of a format that
    was not offered, no second frame)."""
    options, words = FAILURES[case]
    compositor = compositors(*options)
    result = compositor.run([program_for(compositor, tessary), "/s"], timeout=TIMEOUT)
    no_violation(compositor)
    assert result.returncode == 1, result
    reasons = [line for line in result.stderr.splitlines() if "cannot open the display" in line]
    assert len(reasons) == 1 and words in reasons[0], result.stderr
    assert compositor.show()[0] == "picture"
    status = compositor.status()
    assert status["sessions"] == 1 and status["ready"] == 0, status
