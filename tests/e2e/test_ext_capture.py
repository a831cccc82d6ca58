"""tessary on a compositor that offers the standard capture protocol (ext-image-copy-capture with
output sources), against the tests' own compositor: it offers wlroots screencopy too, as a trap
that ends it, so the saver must prefer the standard protocol. The compositor checks every request
of the capture and the cover against the protocols; a violation fails the test with its line.
"""

import time

import grid
import known_picture
import picture as pictures
import pytest
from desktop import expect_end, wait

COLUMNS = 8
TIMEOUT = 20


@pytest.fixture
def compositors(desktops, linux_build):
    def start(outputs, *options):
        """outputs: [(width, height, transform)] as the user sees each."""
        return desktops("test-compositor", build=linux_build, options=options, outputs=[
            (known_picture.make(w, h), transform) for w, h, transform in outputs])
    return start


def start_saver(compositor, tessary):
    return compositor.start([tessary, "/s", "--columns", str(COLUMNS)])


def no_violation(compositor):
    assert compositor.server.running(), (
        f"the test compositor ended: {compositor.violation() or compositor.log()}")


def first_frame(compositor, output, run):
    """The first frame on the output's cover that is the saver's grid (black outlines over the
    picture)."""
    picture = compositor.pictures[output]
    deadline = time.monotonic() + 3 * TIMEOUT
    while time.monotonic() < deadline:
        no_violation(compositor)
        what, shot = compositor.shown(output)
        if what.startswith("cover") and pictures.outlined(shot, picture):
            return shot
        if not run.running():
            break
        time.sleep(0.02)
    pytest.fail(f"no frame on {output}'s cover (running: {run.running()}); "
                f"output: {run.output()!r}")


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
        if last is not None and pictures.same(shot, last):
            time.sleep(0.02)
            continue
        last = shot
        assert shot.size == picture.size, f"{output}: the frame is {shot.size}, not {picture.size}"
        reading = grid.expect_grid(shot, picture, COLUMNS, settled=False, what=output)
        if all(offset is not None for offset in reading.offsets.values()):
            assert reading.mismatches == 0, f"{output}: {reading.summary()}"
            return
        assert time.monotonic() < deadline, f"{output}: some block is always hidden"


def escape_ends_the_run(compositor, run):
    compositor.key("Escape")
    expect_end(run, 0, TIMEOUT, "Escape")
    no_violation(compositor)
    for output in compositor.pictures:
        wait(lambda: compositor.shown(output)[0] == "picture", TIMEOUT,
             f"the cover stays on {output} after the run")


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
    assert compositor.status() == {"sessions": 1, "ready": 1, "failed": failed}, \
        f"the capture sessions: {compositor.status()}"
    escape_ends_the_run(compositor, run)


def test_each_output_has_a_session_of_its_own_and_one_key_ends_both(compositors, tessary):
    """Two outputs: a session and a frame for each, each cover the grid of its own output's
    picture; only one cover asks for the keyboard (the compositor checks), and its Escape ends
    the run with 0 and both covers go."""
    compositor = compositors([(800, 600, 0), (640, 480, 0)])
    run = start_saver(compositor, tessary)
    for output in ("TEST-1", "TEST-2"):
        check_grid(compositor, output, run)
    assert compositor.status() == {"sessions": 2, "ready": 2, "failed": 0}, \
        f"the capture sessions: {compositor.status()}"
    escape_ends_the_run(compositor, run)


def test_the_fourth_mouse_message_ends_the_run(compositors, tessary):
    """The cover appearing under the resting pointer is the first mouse message; two moves
    later the saver still runs, the third move ends it with 0 and the cover goes."""
    compositor = compositors([(800, 600, 0)])
    run = start_saver(compositor, tessary)
    first_frame(compositor, "TEST-1", run)
    for move in (1, 2):
        compositor.move(400 + 5 * move, 300)
        # Frames after the move: the saver has taken the events before them.
        seen = compositor.shown()[0]
        wait(lambda: compositor.shown()[0] != seen or not run.running(), TIMEOUT,
             "the frames stopped", step=0.02)
        assert run.running(), f"move {move} ended the run: {run.output()!r}"
    compositor.move(415, 300)
    expect_end(run, 0, TIMEOUT, "the third move")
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
    """The output's saver gets no picture: one line says why, the run exits 1, no cover ever shows, and the saver broke no rule
    of the protocol on the way (no buffer of a format that was not offered, no second frame)."""
    options, words = FAILURES[case]
    compositor = compositors([(800, 600, 0)], *options)
    result = compositor.run([tessary, "/s"], timeout=TIMEOUT)
    no_violation(compositor)
    assert result.returncode == 1, result
    lines = result.stderr.splitlines()
    reasons = [line for line in lines if words in line]
    assert len(reasons) == 1 and reasons[0].startswith("tessary: "), result.stderr
    assert lines == reasons, f"more than the one line: {result.stderr}"
    assert compositor.shown()[0] == "picture", "a cover shows"
    status = compositor.status()
    assert status["sessions"] == 1 and status["ready"] == 0, status
