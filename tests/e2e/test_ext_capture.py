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


@pytest.fixture
def compositors(unprivileged_account, linux_build):
    started = []

    def start(outputs, *options):
        """outputs: [(width, height, transform)] as the user sees each."""
        compositor = TestCompositor(
            unprivileged_account, linux_build,
            [(known_picture.make(w, h), transform) for w, h, transform in outputs], *options)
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


def start_saver(compositor, tessary):
    return compositor.start([program_for(compositor, tessary), "/s", "--columns", str(COLUMNS)])


def no_violation(compositor):
    assert compositor.server.poll() is None, (
        f"the test compositor ended: {compositor.violation() or compositor.log()}")


def first_frame(compositor, output, run):
    """The first frame on the output's cover that is the saver's grid (black outlines over the
    picture)."""
    picture = compositor.pictures[output]
    deadline = time.monotonic() + 3 * TIMEOUT
    while time.monotonic() < deadline:
        no_violation(compositor)
        what, shot = compositor.show(output)
        if what.startswith("cover") and shot.rgb != picture.rgb and \
                shot.rgb.count(b"\0\0\0\0\0\0") > 1000:
            return shot
        if run.poll() is not None:
            break
        time.sleep(0.02)
    pytest.fail(f"no frame on {output}'s cover (running: {run.poll() is None}); "
                f"output: {compositor.output_of(run)!r}")


def check_grid(compositor, output, run):
    """Frames on the output's cover are the grid cut from the output's picture at its size.
    Where a block is hidden under others the reading cannot place its outline; so frames are
    read until one shows every block, and that one must be the composition of its blocks,
    every pixel where they put it."""
    picture = compositor.pictures[output]
    deadline = time.monotonic() + 3 * TIMEOUT
    last = None
    while True:
        shot = first_frame(compositor, output, run)
        if last is not None and shot.rgb == last.rgb:
            time.sleep(0.02)
            continue
        last = shot
        assert (shot.width, shot.height) == (picture.width, picture.height)
        reading = grid.GridReading(shot, picture, DESKTOP)
        reading.redraw()
        rows = int(shot.height / shot.width * COLUMNS)
        problems = reading.problems(COLUMNS, rows, settled=False)
        assert not problems, f"{output}: {'; '.join(problems)}. Saw: {reading.summary()}"
        if all(offset is not None for offset in reading.offsets.values()):
            assert reading.mismatches == 0, f"{output}: {reading.summary()}"
            return
        assert time.monotonic() < deadline, f"{output}: some block is always hidden"


def escape_ends_the_run(compositor, run):
    assert compositor.key("Escape") == "ok"
    try:
        code = run.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail(f"Escape: the saver still runs; output: {compositor.output_of(run)!r}")
    assert code == 0, compositor.output_of(run)
    no_violation(compositor)
    deadline = time.monotonic() + TIMEOUT
    for output in compositor.pictures:
        while compositor.show(output)[0] != "picture":
            assert time.monotonic() < deadline, f"the cover stays on {output} after the run"
            time.sleep(0.05)


# (outputs, the compositor's options, frames failed before the one that is ready)
ONE_OUTPUT = {
    "xrgb8888": ([(800, 600, 0)], (), 0),
    # The one format it reads of those offered, its channels put right.
    "rgb565 and xbgr8888": ([(800, 600, 0)], ("--formats", "rgb565,xbgr8888"), 0),
    # The frame's transform undone: the buffer is the picture as the output scans it out.
    "transform 90": ([(600, 800, 90)], (), 0),
    # Constraints told anew fail the first frame; a new buffer for them gets the picture.
    "constraints that change": ([(800, 600, 0)], ("--fail", "constraints-change"), 1),
}


@pytest.mark.parametrize("case", ONE_OUTPUT)
def test_the_output_is_cut_into_its_grid_and_escape_ends_the_run(compositors, tessary, case):
    """The picture comes through one capture session; the first frame is the grid cut from it,
    pixel for pixel; Escape ends the run with 0 and the cover goes."""
    outputs, options, failed = ONE_OUTPUT[case]
    compositor = compositors(outputs, *options)
    run = start_saver(compositor, tessary)
    check_grid(compositor, "TEST-1", run)
    assert compositor.status() == {"sessions": 1, "ready": 1, "failed": failed}
    escape_ends_the_run(compositor, run)


def test_each_output_has_a_session_of_its_own_and_one_key_ends_both(compositors, tessary):
    """Two outputs: a session and a frame for each, each cover the grid of its own output's
    picture; only one cover asks for the keyboard (the compositor checks), and its Escape ends
    the run with 0 and both covers go."""
    compositor = compositors([(800, 600, 0), (640, 480, 0)])
    run = start_saver(compositor, tessary)
    for output in ("TEST-1", "TEST-2"):
        check_grid(compositor, output, run)
    assert compositor.status() == {"sessions": 2, "ready": 2, "failed": 0}
    escape_ends_the_run(compositor, run)


def test_the_fourth_mouse_message_ends_the_run(compositors, tessary):
    """The cover appearing under the resting pointer is the first mouse message; two moves
    later the saver still runs, the third move ends it with 0 and the cover goes."""
    compositor = compositors([(800, 600, 0)])
    run = start_saver(compositor, tessary)
    first_frame(compositor, "TEST-1", run)
    for move in (1, 2):
        assert compositor.move(400 + 5 * move, 300) == "ok"
        # Frames after the move: the saver has taken the events before them.
        seen = compositor.show()[0]
        deadline = time.monotonic() + TIMEOUT
        while compositor.show()[0] == seen and run.poll() is None:
            assert time.monotonic() < deadline, "the frames stopped"
            time.sleep(0.02)
        assert run.poll() is None, f"move {move} ended the run: {compositor.output_of(run)!r}"
    assert compositor.move(415, 300) == "ok"
    try:
        assert run.wait(timeout=TIMEOUT) == 0, compositor.output_of(run)
    except subprocess.TimeoutExpired:
        pytest.fail("the third move did not end the run")
    no_violation(compositor)


FAILURES = {
    "the frame fails": (("--fail", "frame"), "could not give a picture of output TEST-1"),
    "the session stops": (("--fail", "stop"), "the capture was stopped"),
    "the session stops before its constraints": (
        ("--fail", "stop-at-once"), "stopped the capture of output TEST-1 before giving its"),
    # The display wait's line: the capture is part of opening the display.
    "the compositor never answers": (("--fail", "silent"), "has not answered in 5 seconds"),
    "constraints the saver cannot meet": (("--formats", "rgb565"),
                                          "in no shared-memory format the saver reads"),
}


@pytest.mark.parametrize("case", FAILURES)
def test_a_capture_that_fails_gives_one_line_and_exit_1(compositors, tessary, case):
    """The output's saver gets no picture: one line says why (the supervisor adds which
    monitor's saver ended), the run exits 1, no cover ever shows, and the saver broke no rule
    of the protocol on the way (no buffer of a format that was not offered, no second frame)."""
    options, words = FAILURES[case]
    compositor = compositors([(800, 600, 0)], *options)
    result = compositor.run([program_for(compositor, tessary), "/s"], timeout=TIMEOUT)
    no_violation(compositor)
    assert result.returncode == 1, result
    lines = result.stderr.splitlines()
    reasons = [line for line in lines if words in line]
    assert len(reasons) == 1 and reasons[0].startswith("tessary: "), result.stderr
    assert set(lines) - set(reasons) <= {
        "tessary: the saver on monitor TEST-1 ended with exit status 1"}, result.stderr
    assert compositor.show()[0] == "picture"
    status = compositor.status()
    assert status["sessions"] == 1 and status["ready"] == 0, status
