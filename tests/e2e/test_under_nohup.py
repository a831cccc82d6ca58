"""The end-to-end cases that send end signals, run as `nohup scripts/test &` runs them: with
SIGHUP and SIGINT ignored in the test run itself. The program rightly keeps signals it was
started with ignored, so the cases must start it with the dispositions they mean to test.

    python3 -m pytest tests/e2e/test_under_nohup.py
"""

import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The cases that failed under nohup: each ends a run with SIGINT or SIGHUP (or waits for a
# display while one comes) and expects what a session's end or Ctrl+C gives.
CASES = [
    ("test_faults.py", "test_a_display_that_never_answers"),
    ("test_outputs.py", "test_an_end_signal_to_the_supervisor_ends_all_with_0 and x11"),
    ("test_monitors.py", "test_ctrl_c_to_the_whole_process_group_ends_all_with_0"),
]


def ignoring_hangup_and_interrupt():
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def test_the_signal_cases_pass_with_hangup_and_interrupt_ignored(linux_build, tmp_path):
    argv = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q",
            f"--basetemp={tmp_path / 'inner'}"]
    for module, _ in CASES:
        argv.append(os.path.join(HERE, module))
    argv += ["-k", " or ".join(f"({words})" for _, words in CASES)]
    env = dict(os.environ, TESSARY_LINUX_BUILD=linux_build)
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=600,
                          preexec_fn=ignoring_hangup_and_interrupt, stdin=subprocess.DEVNULL)
    summary = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else done.stderr
    assert done.returncode == 0, f"under nohup: {summary}\n{done.stdout[-3000:]}"
    assert " passed" in summary and "deselected" in summary, f"ran none of them: {summary}"
