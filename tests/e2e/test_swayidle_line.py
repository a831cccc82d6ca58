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
import subprocess
import time

import pytest

import known_picture
from sway import Sway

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


def saver_runs(sway, program):
    found = subprocess.run(["pgrep", "-u", sway.account.name, "-f", f"^{program}"],
                           capture_output=True, text=True).stdout.split()
    return bool(found)


@pytest.fixture
def sway(unprivileged_account):
    assert shutil.which("swayidle"), "swayidle missing: run scripts/install-deps"
    compositor = Sway(unprivileged_account, {"HEADLESS-1": "resolution 1024x768 position 0 0"})
    yield compositor
    compositor.stop()


def test_a_later_timeout_comes_on_time_and_the_saver_waits_for_a_fresh_idle(sway, tessary):
    program = os.path.join(sway.home, "tessary")
    shutil.copy2(tessary, program)
    os.chmod(program, 0o755)
    picture = known_picture.make(1024, 768)
    sway.show("HEADLESS-1", picture)
    marker = os.path.join(sway.home, "later-timeout")
    words = shlex.split(documented_lines()[0].removeprefix("exec "))
    words = [str(IDLE) if w == "300" else program if w == "tessary" else w for w in words]
    words += ["timeout", str(LATER), f"touch {marker}"]
    idle = sway.start(words)

    def wait(condition, what):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            assert idle.poll() is None, f"swayidle ended: {sway.output_of(idle)!r}"
            assert time.monotonic() < deadline, f"{what} within {TIMEOUT} s"
            time.sleep(0.05)

    wait(lambda: saver_runs(sway, program), "the saver started")
    # The second timeout fires while the saver still covers the output.
    wait(lambda: os.path.exists(marker), "the later timeout ran")
    assert saver_runs(sway, program), "the saver ended before the later timeout"
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
    key = time.monotonic()
    wait(lambda: not saver_runs(sway, program), "the saver ended on the key")
    # Back only after the idle time counted afresh from the key.
    wait(lambda: saver_runs(sway, program), "the saver started again")
    again = time.monotonic() - key
    assert again >= IDLE * 0.9, f"the saver came back {again:.2f} s after the key"
    assert sway.run(["wtype", "-k", "Escape"]).returncode == 0
