"""tessary --idle SECONDS: the saver started by the program itself once the session has been idle
that long, ended by a key, started again after another idle time, and nothing left running once
the runner is ended. On X11 (Xvfb's MIT-SCREEN-SAVER), on a headless sway (1.7 offers only
KDE's idle protocol) and on a virtual KWin, one case over the three desktops.
"""

import signal
import subprocess
import time

import psutil
import pytest

import known_picture
import picture as pictures
from desktop import WAIT, expect_end, wait

IDLE = 2
COLUMNS = 8
SIZE = (1024, 768)


@pytest.fixture(params=["x11", "sway", "kwin"])
def desktop(request, desktops):
    made = desktops(request.param)
    made.picture = known_picture.make(*SIZE)
    made.show(made.picture)
    return made


def covered(desktop):
    shot = desktop.screenshot()
    return shot is not None and pictures.outlined(shot, desktop.picture)


def test_the_saver_starts_when_idle_ends_on_a_key_and_starts_again(desktop, tessary):
    """Nothing for the first two idle seconds, then the saver; a key ends the saver alone (the
    picture back, the runner waiting); after another two seconds the saver again. SIGTERM then
    ends the runner with 0 and leaves no process of it and the picture as it was."""
    began = time.monotonic()
    run = desktop.start([tessary, "--idle", str(IDLE), "/s", "--columns", str(COLUMNS)])
    wait(lambda: covered(desktop) or not run.running(), WAIT)
    assert run.running() and covered(desktop), f"no first start: {run.output()!r}"
    assert time.monotonic() - began >= IDLE, "started before the session was idle long enough"
    assert run.main().children(), "the saver is no child of the runner"

    desktop.key("Escape")
    desktop.wait_for_picture(desktop.picture, what="after the key")
    ended = time.monotonic()
    assert run.running(), f"the runner ended: {run.output()!r}"

    wait(lambda: covered(desktop) or not run.running(), WAIT)
    assert run.running() and covered(desktop), f"no second start: {run.output()!r}"
    assert time.monotonic() - ended >= IDLE - 0.2, "started again before another idle time"

    everything = run.tree()
    run.send(signal.SIGTERM)
    expect_end(run, 0, what="SIGTERM")
    _, alive = psutil.wait_procs(everything, timeout=WAIT)
    assert not alive, f"left running: {[(p.pid, p.name()) for p in alive]}"
    desktop.wait_for_picture(desktop.picture, what="after SIGTERM")


def test_a_compositor_without_an_idle_source_gets_one_line_and_exit_1(desktops, tessary):
    """weston offers no idle protocol and has no GNOME idle monitor beside it."""
    weston = desktops("weston")
    result = weston.run([tessary, "--idle", str(IDLE)])
    lines = result.stderr.strip().splitlines()
    assert result.returncode == 1 and len(lines) == 1 and not result.stdout, result
    for words in ("idle", "ext-idle-notify-v1", "GNOME"):
        assert words in lines[0], lines[0]


@pytest.mark.parametrize("words, refused", [
    (["--idle"], "--idle needs a whole number"),
    (["--idle", "0"], "not 0"),
    (["--idle", "86401"], "not 86401"),
    (["--idle", "2s"], "not 2s"),
    (["--idle", "2", "/c"], "does not go with it"),
    (["--idle", "2", "--root"], "does not go with --root"),
])
def test_a_bad_idle_time_is_refused_with_one_line(tessary, words, refused):
    result = subprocess.run([tessary, *words], capture_output=True, text=True, timeout=WAIT,
                            env={"PATH": "/usr/bin:/bin"})
    lines = result.stderr.strip().splitlines()
    assert result.returncode == 2 and len(lines) == 1 and refused in lines[0], result
