"""The line the README and the man page give for starting the saver with swayidle, run as they
give it on a headless sway: while the saver runs swayidle goes on counting, so a later timeout
(a locker's, the screen's) comes on time, and after a key the saver comes back only after a
fresh idle time.

    python3 -m pytest tests/e2e/test_swayidle_line.py
"""

import os
import re
import shlex
import shutil
import time

import pytest

import known_picture
from desktop import wait

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
IDLE = 2  # seconds, in place of the documented 300
LATER = 5  # a second timeout's, while the saver runs
TIMEOUT = 30


def documented_lines():
    with open(os.path.join(ROOT, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(ROOT, "packaging", "linux", "tessary.1")) as f:
        manual = f.read().replace("\\-", "-")
    return [line for text in (readme, manual)
            for line in re.findall(r"(?:exec )?swayidle [^`\n]*tessary\b", text)]


def test_the_documented_lines_do_not_wait_for_the_saver():
    lines = documented_lines()
    assert len(lines) >= 4, f"the README and the man page give {lines}"
    for line in lines:
        words = shlex.split(line.removeprefix("exec "))
        assert "-w" not in words, f"{line}: swayidle would wait for the saver to end"


@pytest.fixture
def sway(desktops):
    assert shutil.which("swayidle"), "swayidle missing: run scripts/install-deps"
    return desktops("sway")


def test_a_later_timeout_comes_on_time_and_the_saver_waits_for_a_fresh_idle(sway, tessary):
    program = sway.reachable(tessary)
    picture = known_picture.make(1024, 768)
    sway.show(picture, "HEADLESS-1")
    marker = os.path.join(sway.home, "later-timeout")
    words = shlex.split(documented_lines()[0].removeprefix("exec "))
    words = [str(IDLE) if w == "300" else program if w == "tessary" else w for w in words]
    words += ["timeout", str(LATER), f"touch {marker}"]
    idle = sway.start(words)
    saver_runs = lambda: bool(sway.processes(program))

    def until(condition, what):
        wait(lambda: condition() or not idle.running(), TIMEOUT, what)
        assert idle.running(), f"swayidle ended: {idle.output()!r}"

    until(saver_runs, "the saver started")
    # The second timeout fires while the saver still covers the output.
    until(lambda: os.path.exists(marker), "the later timeout ran")
    assert saver_runs(), "the saver ended before the later timeout"
    sway.key("Escape")
    key = time.monotonic()
    until(lambda: not saver_runs(), "the saver ended on the key")
    # Back only after the idle time counted afresh from the key.
    until(saver_runs, "the saver started again")
    again = time.monotonic() - key
    assert again >= IDLE * 0.9, f"the saver came back {again:.2f} s after the key"
    sway.key("Escape")
