"""What the native program says on its command line before any display is opened: typos named,
the start-up's quiet forms quiet, and a trial window with nowhere to open it told what to do.

    python3 -m pytest tests/e2e/test_command_line.py
"""

import os
import subprocess

import pytest

NO_DISPLAY = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

CASES = [
    # words, status, what standard error says (all of it when empty)
    (["-colums", "5"], 2, "unknown option -colums (see --help)"),
    (["-windw"], 2, "unknown option -windw (see --help)"),
    (["--colums", "5"], 2, "unknown option --colums (see --help)"),
    (["-s"], 0, ""),
    (["s"], 0, ""),
    (["/p", "1234"], 0, ""),
    (["/a"], 0, ""),
    (["/"], 0, ""),
    (["--window"], 1, "set DISPLAY to one, such as the XWayland display of a Wayland session"),
]


@pytest.mark.parametrize("words, status, said", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_the_command_line_is_answered_in_one_line_or_not_at_all(tessary, tmp_path, words,
                                                                  status, said):
    env = dict(NO_DISPLAY, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"))
    done = subprocess.run([tessary, *words], env=env, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == status, f"{words}: status {done.returncode}, said {done.stderr!r}"
    if said:
        lines = done.stderr.splitlines()
        assert len(lines) == 1 and said in lines[0], f"{words} said {done.stderr!r}"
    else:
        assert done.stderr == "" and done.stdout == "", f"{words} said {done.stderr!r}"
    assert not os.listdir(tmp_path), f"{words} wrote {os.listdir(tmp_path)}"
