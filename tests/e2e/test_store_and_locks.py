"""The settings store, the host's image loader and the Wayland saver's lock against the real
native program: settings that cannot be written; a loader that is slow, hangs, ignores TERM,
stops itself or leaves a child behind; one compositor named two ways; a lock that another user
planted.

    python3 -m pytest tests/e2e/test_store_and_locks.py
"""

import fcntl
import os
import shutil
import signal
import subprocess
import time

import pytest

from desktop import alive, expect_end, wait
from dialog import press_return_in_window_of
from saver_suite import Suite

TIMEOUT = 20


# --- The settings store ------------------------------------------------------------------

DESKTOP = (0x3A, 0x6E, 0xA5)  # the desktop colour the x11 display reports
SETTINGS = ("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\r\n\"XBlocks\"=dword:00000014\r\n")


# Settings the user cannot write (the superuser's store honours the marks too) are still the
# saver's: 20 columns, not the default 9, and the file is left as it is.
@pytest.mark.parametrize("closed", ["file", "folder"])
def test_settings_that_cannot_be_written_are_read(desktop, tessary, linux_build, tmp_path,
                                                   test_failed, closed):
    config = tmp_path / "config"
    folder = config / "tessary"
    folder.mkdir(parents=True)
    stored = folder / "registry.reg"
    stored.write_bytes(SETTINGS.encode())
    env = {"XDG_CONFIG_HOME": str(config), "HOME": str(tmp_path), "TESSARY_COMPOSITION": None}
    suite = Suite(desktop, tessary, str(tmp_path), {"linux": linux_build}, DESKTOP,
                  lambda **values: None, env)
    os.chmod(stored if closed == "file" else folder, 0o444 if closed == "file" else 0o555)
    try:
        suite.show_known_picture()
        run = suite.start("/s")
        suite.wait_for_window(run)
        shot = suite.wait_for_frame(run)
        rows = int(suite.display.height / suite.display.width * 20)
        suite.read_grid(shot, "first-frame", 20, rows, settled=False)
        suite.key()
        suite.expect_end(run, "a read-only " + closed)
        assert run.output() == "", run.output()
        assert stored.read_bytes() == SETTINGS.encode()
    finally:
        os.chmod(folder, 0o755)
        suite.finish(test_failed())


# A home that does not exist (as Debian gives its system users) is not made by a save: Ok tells
# why the block size was not saved, and nothing is created.
def test_a_save_makes_no_home(desktop, tessary, tmp_path):
    home = tmp_path / "nonexistent"
    env = {"HOME": str(home), "XDG_CONFIG_HOME": None, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
    dialog = desktop.start([tessary, "/c"], env=env, inherit=False, stdout=subprocess.DEVNULL)
    form = press_return_in_window_of(desktop, dialog, "the dialog")  # Ok
    press_return_in_window_of(desktop, dialog, "the message that says why", besides=(form,))
    expect_end(dialog, 0, TIMEOUT, "the dialog after the message")
    errors = dialog.output()
    assert errors.splitlines() == [f"tessary: the settings were not saved: the folder {home} "
                                   "does not exist"], errors
    assert not os.path.exists(home), "the save made the home"


# --- The image loader ---------------------------------------------------------------------

def stand_in_loader(folder, body):
    """An xscreensaver-getimage of the test's own, first on PATH, that writes the number of every
    process it starts to `pids`, one a line, before it does what `body` says."""
    bin_folder = folder / "bin"
    bin_folder.mkdir(exist_ok=True)
    loader = bin_folder / "xscreensaver-getimage"
    pids = folder / "pids"
    loader.write_text(f"#!/bin/sh\necho $$ >> {pids}\n{body.replace('PIDS', str(pids))}\n")
    loader.chmod(0o755)
    return bin_folder, pids


def loader_pids(pids, count):
    """The `count` numbers the stand-in wrote, once it wrote them all."""
    def written():
        if not pids.exists():
            return None
        numbers = [int(line) for line in pids.read_text().split()]
        return numbers if len(numbers) >= count else None
    numbers = wait(written)
    assert numbers, f"the loader never wrote its {count} processes"
    return numbers


def start_hack(tessary, display, folder, bin_folder):
    env = {"PATH": f"{bin_folder}:/usr/bin:/bin", "DISPLAY": display, "HOME": str(folder),
           "XDG_CONFIG_HOME": str(folder / "config")}
    return subprocess.Popen([tessary, "--root"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


@pytest.fixture
def hacks():
    started, pids = [], []
    yield started, pids
    # Nothing the loader started may outlive the test, even where it failed; it may hold the
    # hack's standard error open.
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for hack in started:
        if hack.poll() is None:
            hack.kill()
        hack.wait(timeout=TIMEOUT)
        hack.stderr.close()


# A folder of large pictures may take the loader longer than the display gets to answer: its
# own budget applies, not the display's.
def test_a_loader_slower_than_the_display_wait_is_waited_for(tessary, desktop, tmp_path, hacks):
    bin_folder, _ = stand_in_loader(tmp_path, "sleep 7\nexit 0")
    hack = start_hack(tessary, desktop.display, tmp_path, bin_folder)
    hacks[0].append(hack)
    time.sleep(8)
    assert hack.poll() is None, f"the hack ended with {hack.returncode}: {hack.stderr.read()}"
    hack.terminate()
    hack.wait(timeout=TIMEOUT)
    errors = hack.stderr.read()
    assert hack.returncode == 0, errors
    assert "has not answered" not in errors, errors


LOADERS = {
    "hangs": ("sleep 100 & echo $! >> PIDS; wait", 2),
    "ignores TERM": ("trap '' TERM\nsleep 100 & echo $! >> PIDS; wait", 2),
    "stops itself": ("sleep 100 & echo $! >> PIDS; kill -STOP $$", 2),
    "leaves a child behind": ("sleep 100 & echo $! >> PIDS; exit 0", 2),
}


# However the hack ends while its loader runs, and whatever the loader does, nothing the loader
# started is left.
@pytest.mark.parametrize("end", ["SIGTERM", "SIGKILL"])
@pytest.mark.parametrize("loader", list(LOADERS))
def test_nothing_of_the_loader_outlives_the_hack(tessary, desktop, tmp_path, hacks, loader, end):
    body, count = LOADERS[loader]
    bin_folder, pids_file = stand_in_loader(tmp_path, body)
    hack = start_hack(tessary, desktop.display, tmp_path, bin_folder)
    hacks[0].append(hack)
    pids = loader_pids(pids_file, count)
    hacks[1].extend(pids)
    time.sleep(0.3)  # the loader has done what it does
    hack.send_signal(getattr(signal, end))
    try:
        hack.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the hack still runs {TIMEOUT} s after {end}")
    left = wait(lambda: not any(alive(pid) for pid in pids), 10)
    assert left, f"left running: {[pid for pid in pids if alive(pid)]}"
    if end == "SIGTERM":
        # The normal end: nothing to tell.
        errors = hack.stderr.read()
        assert hack.returncode == 0 and errors == "", errors


# --- The Wayland lock ---------------------------------------------------------------------

@pytest.fixture
def sway(desktops):
    missing = [p for p in ("sway", "swaybg", "swaymsg", "grim", "wtype") if not shutil.which(p)]
    assert not missing, f"{', '.join(missing)} missing: run scripts/install-deps"
    return desktops("sway", outputs={"HEADLESS-1": "resolution 640x480 position 0 0"})


def socket_of(compositor):
    return os.path.realpath(os.path.join(compositor.runtime, compositor.socket))


def lock_of(runtime, compositor):
    return os.path.join(runtime, "tessary-" + socket_of(compositor).replace("/", "_") + ".lock")


def ended(run, what):
    assert run.wait(TIMEOUT), f"{what}: still running after {TIMEOUT} s: {run.output()!r}"
    return run.status()


# wayland-1 and $XDG_RUNTIME_DIR/wayland-1 are one compositor: the second start finds the first
# saver and leaves it alone.
def test_one_saver_per_compositor_whatever_name_it_is_reached_by(sway, tessary):
    first = sway.start([tessary, "/s"])
    locks = lambda: [n for n in os.listdir(sway.runtime) if n.startswith("tessary-")]
    assert wait(locks), f"no lock: {first.output()!r} {os.listdir(sway.runtime)}"
    time.sleep(1)
    assert first.running(), first.output()
    second = sway.start([tessary, "/s"], env={"WAYLAND_DISPLAY": socket_of(sway)})
    assert ended(second, "the second start") == 0, second.output()
    assert second.output() == ""
    assert first.running(), "the first saver ended"
    first.send(signal.SIGTERM)
    ended(first, "the first saver after SIGTERM")


# A runtime folder others may write (the folder given is the user's, open to all): what another
# user put in the lock's place is neither followed nor obeyed; the start is refused with one line.
@pytest.mark.skipif(os.geteuid() != 0, reason="a file of another user's needs the superuser")
@pytest.mark.parametrize("planted", ["a link", "a locked file"])
def test_a_lock_another_user_planted_is_refused(sway, tessary, unprivileged_account, planted):
    runtime = os.path.join(sway.home, "shared-run")
    os.mkdir(runtime)
    unprivileged_account.own(runtime)
    os.chmod(runtime, 0o777)
    lock = lock_of(runtime, sway)
    target = os.path.join(runtime, "planted")
    holder = None
    if planted == "a link":
        os.symlink(target, lock)
    else:
        holder = open(lock, "w")
        fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        run = sway.start([tessary, "/s"], env={"WAYLAND_DISPLAY": socket_of(sway),
                                               "XDG_RUNTIME_DIR": runtime})
        status = ended(run, "a start meeting " + planted)
        told = run.output().splitlines()
        assert status == 1, told
        assert len(told) == 1 and told[0].startswith("tessary: the lock ") and lock in told[0], \
            told
        assert not os.path.lexists(target), "the start made a file where the link points"
    finally:
        if holder:
            holder.close()
