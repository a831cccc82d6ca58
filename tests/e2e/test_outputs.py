"""The saver on a desktop of two monitors or outputs, the same behaviours on each kind that has
them (an X display with RandR monitors, a headless sway): a saver per output with its own grid,
one key ends all, a killed child ends the others, an output that comes is covered, a second
start exits at once, the mouse rule, and the end signals.

    python3 -m pytest tests/e2e/test_outputs.py
"""

import os
import signal
import time

import pytest

import picture as pictures
from desktop import alive, expect_end, wait
from two_outputs import TWO, make

EXIT_TIMEOUT = 10


@pytest.fixture(params=TWO)
def outputs(request, desktops):
    """Two outputs, each showing its picture."""
    made = make(request.param, desktops)
    made.desktop.move(500, 400)
    made.show()
    return made


def start_covered(outputs, tessary, **options):
    run = outputs.start(tessary, **options)
    if outputs.covers() is not None:
        wait(lambda: outputs.covers() == sorted(outputs.outputs.values()) or not run.running(),
             30, lambda _: f"saver windows {outputs.covers()}, not {outputs.outputs}")
    outputs.wait_for_frames(run)
    return run


def end_with_key(outputs, run, what):
    assert outputs.input_taken(), f"{what}: the primary output's saver does not hold the input"
    outputs.desktop.key(outputs.key)
    expect_end(run, 0, EXIT_TIMEOUT, what)
    expect_all_back(outputs, what)


def expect_all_back(outputs, what):
    if outputs.covers() is not None:
        assert outputs.covers() == [], f"{what}: windows left: {outputs.covers()}"
    outputs.wait_all_back(what)


def test_each_output_its_own_grid_and_one_key_ends_all(outputs, tessary):
    """A child per output, each the grid cut from its own output's picture at the output's
    size in pixels (at scale 2 too); the primary's holds the input; one key ends every child,
    the supervisor exits 0 and every output shows its picture again."""
    run = start_covered(outputs, tessary)
    assert len(run.children()) == 2, f"the children: {run.children()}"
    time.sleep(1.0)  # the blocks move off their home cells
    for output, blocks in outputs.blocks.items():
        reading = outputs.read_grid(output)
        assert (reading.block_width, reading.block_height) == blocks, \
            f"{output}: blocks of {reading.block_width}x{reading.block_height}, not {blocks}"
    assert outputs.untouched(), "the saver drew outside its outputs"
    end_with_key(outputs, run, "a key")


@pytest.mark.parametrize("which", ["input", "draw"])
def test_kill_9_of_one_child_ends_the_others(outputs, tessary, which):
    """The supervisor exits with the killed child's status; no grab is left, and the other
    outputs show their pictures again (the killed one's too where the desktop repaints)."""
    run = start_covered(outputs, tessary)
    children = run.children()
    assert len(children) == 2, f"the children: {children}"
    killed = next(pid for text, pid in children.items() if f" {which} " in text)
    survivors = [text.rsplit(" ", 1)[1] for text, pid in children.items() if pid != killed]
    os.kill(killed, signal.SIGKILL)
    expect_end(run, 128 + signal.SIGKILL, EXIT_TIMEOUT, f"kill -9 of the {which} child")
    if outputs.covers() is not None:
        assert outputs.covers() == [], f"windows left: {outputs.covers()}"
    assert outputs.input_free(), "a grab was left behind"
    outputs.wait_all_back(f"kill -9 of the {which} child",
                          None if outputs.repaints else survivors)


def test_an_output_that_comes_gets_a_saver_of_its_own(outputs, tessary):
    """An output added while running gets its child and its frames (on X, the grid of what the
    desktop showed there), the others run on, and one key still ends all."""
    run = start_covered(outputs, tessary)
    began = time.monotonic()
    new = outputs.desktop.add_output(outputs.new_output)
    wait(lambda: len(run.children()) == 3 or not run.running(), 30, "no saver for the new output")
    print(f"an output added was covered {time.monotonic() - began:.2f} s later")
    assert run.running(), f"the run ended when an output came: {run.output()!r}"
    if outputs.covers() is not None:
        wait(lambda: outputs.covers() == sorted([*outputs.outputs.values(), outputs.new_output]),
             30, lambda _: f"saver windows {outputs.covers()}")
    area = outputs.new_output
    # What the new output showed before its saver: known on X, the compositor's own on sway.
    shown = pictures.crop(outputs.picture, area) if outputs.picture else outputs.shot(new)
    wait(lambda: pictures.outlined(outputs.shot(new) or shown, shown), 30,
         f"{new} shows no frame")
    assert outputs.shot(new).size == area[2:], f"{new} is {outputs.shot(new).size}, not {area}"
    if not outputs.repaints:
        outputs.read_grid(new, settled=False, area=area)
    end_with_key(outputs, run, "a key after the new output")


def test_a_second_start_exits_at_once_and_leaves_the_first_alone(outputs, tessary):
    run = start_covered(outputs, tessary)
    children = run.children()
    second = outputs.start(tessary)
    seen = set()
    deadline = time.monotonic() + EXIT_TIMEOUT
    while second.running() and time.monotonic() < deadline:
        seen.update(outputs.covers() or [])
        time.sleep(0.005)
    expect_end(second, 0, 0, "the second start")
    print(f"the second start ended after {second.seconds():.2f} s")
    assert seen <= set(outputs.outputs.values()), f"the second start showed windows: {seen}"
    assert run.children() == children and run.running(), \
        f"the first run's children {children} became {run.children()}"
    assert outputs.covers() in (None, sorted(outputs.outputs.values())), \
        f"the first run's windows became {outputs.covers()}"
    time.sleep(0.5)
    for output in outputs.outputs:
        outputs.read_grid(output)
    end_with_key(outputs, run, "a key after the second start")


# Where the pointer rests at the start (on the first output, or the second), two moves that
# must not end the run, then the one that does; in each kind's pixels, to a place or by a step.
POINTERS = [
    pytest.param("x11", (500, 400), [("to", 1500, 100), ("to", 200, 600), ("to", 700, 300)],
                 id="x11-on-A"),
    pytest.param("x11", (1400, 300), [("to", 1500, 100), ("to", 200, 600), ("to", 700, 300)],
                 id="x11-on-B"),
    pytest.param("sway-one-output", (1000, 740), [("by", 5, 0)] * 3, id="sway"),
]


@pytest.mark.parametrize("outputs, rest, moves", POINTERS, indirect=["outputs"])
def test_the_third_real_movement_ends_all(outputs, tessary, rest, moves):
    """The covers appearing under the resting pointer count as the first mouse message,
    whichever output it is on; after each of two moves every output shows new frames (the
    saver has taken the move) and the run goes on; the third move ends it with 0 and every
    picture is back."""
    desktop = outputs.desktop
    desktop.move(*rest)
    run = start_covered(outputs, tessary)
    count = len(run.children())
    for n, (how, x, y) in enumerate(moves[:2], start=1):
        before = {name: outputs.shot(name) for name in outputs.outputs}
        desktop.move(x, y) if how == "to" else desktop.move_by(x, y)
        for name, shot in before.items():
            wait(lambda: not pictures.same(shot, outputs.shot(name)) or not run.running(),
                 EXIT_TIMEOUT, f"{name} stopped moving")
        assert run.running() and len(run.children()) == count, f"movement {n} ended the run"
        assert outputs.covers() in (None, sorted(outputs.outputs.values())), \
            f"movement {n} took windows away: {outputs.covers()}"
    how, x, y = moves[2]
    desktop.move(x, y) if how == "to" else desktop.move_by(x, y)
    expect_end(run, 0, EXIT_TIMEOUT, "the third real movement")
    expect_all_back(outputs, "the third real movement")


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
def test_an_end_signal_to_the_supervisor_ends_all_with_0(outputs, tessary, signum):
    run = start_covered(outputs, tessary)
    run.send(signum)
    expect_end(run, 0, EXIT_TIMEOUT, signal.Signals(signum).name)
    expect_all_back(outputs, signal.Signals(signum).name)


def test_kill_9_of_the_supervisor_leaves_the_desktop_as_it_was(outputs, tessary):
    """Its savers end when it dies: no window, no grab, and every output shows its picture."""
    run = start_covered(outputs, tessary)
    savers = list(run.children().values())
    run.send(signal.SIGKILL)
    assert run.wait(EXIT_TIMEOUT), "the supervisor outlived kill -9"
    wait(lambda: not [pid for pid in savers if alive(pid)], EXIT_TIMEOUT,
         lambda _: f"savers outlived their supervisor: {savers}")
    assert outputs.input_free(), "a grab was left behind"
    expect_all_back(outputs, "kill -9 of the supervisor")
