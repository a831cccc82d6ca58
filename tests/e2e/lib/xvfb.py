"""Xvfb servers on display numbers they pick themselves, with the standard library alone (the
scripts that give a command a virtual display use it too)."""

import os
import subprocess


def start_xvfb(size, log, *options):
    """An Xvfb of the given size on a display number it picks itself: (process, name)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                f"{size}x24", "-nolisten", "tcp", "-noreset", *options],
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        process.kill()
        process.wait()
        raise RuntimeError("Xvfb did not start")
    return process, f":{number}"


def end_process(process, timeout=10):
    """Terminates a helper process and waits for it, killing it when it does not end in time.
    (Xvfb, terminated, removes its lock and socket as it ends.)"""
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
