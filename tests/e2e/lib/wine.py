"""A throw-away 32-bit Wine prefix with Wine's own fonts, for the tests and the scripts that
run Windows programs: its environment, its making and its end."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))


def environment(prefix):
    """What a program needs to run in the prefix (a folder that need not exist yet)."""
    return {
        "WINEPREFIX": prefix,
        "WINEARCH": "win32",
        "WINEDEBUG": "-all",
        # No .NET or HTML engine: the prefix needs neither, and Wine would offer to download
        # them. A program that crashes ends with its fault instead of waiting in the debugger.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d",
        # Where scripts/wine-run finds the prefix its caller set up.
        "TESSARY_WINE_PREFIX": prefix,
    }


def make(env):
    """Makes the prefix named in env (a whole environment with a display) ready for programs."""
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL,
             "stdin": subprocess.DEVNULL}
    subprocess.run(["wineboot", "--init"], env=env, timeout=300, check=True, **quiet)
    # wineboot returns before the prefix's first start-up has settled: wait for its server.
    subprocess.run(["wineserver", "-w"], env=env, timeout=300, check=True, **quiet)
    # The faces the setup dialog is laid out for.
    subprocess.run([os.path.join(ROOT, "scripts", "wine-fonts")], env=env, timeout=120,
                   check=True)
    # Then one persistent server, so that each program starts fast.
    subprocess.run(["wineserver", "-p"], env=env, timeout=60, check=True, **quiet)


def end(env):
    """Ends every process of the prefix."""
    subprocess.run(["wineserver", "-k"], env=env, timeout=60, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
