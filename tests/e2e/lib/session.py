"""Runs a command on a virtual X display of its own and, with --wine, in a throw-away Wine
prefix too; both are removed when the command ends, and its exit status is kept.

  session.py [--wine] [--size WxH] command [arguments...]

With --wine an existing DISPLAY is used instead of a virtual one (scripts/with-wine).
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine  # noqa: E402
from xvfb import end_process, start_xvfb  # noqa: E402


def main(argv):
    with_wine = size = None
    while argv[:1] in (["--wine"], ["--size"]):
        if argv[0] == "--wine":
            with_wine, argv = True, argv[1:]
        else:
            size, argv = argv[1], argv[2:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="tessary-session-")
    env = dict(os.environ)
    xvfb = None
    try:
        if not (with_wine and env.get("DISPLAY")):
            with open(os.path.join(work, "xvfb.log"), "w") as log:
                xvfb, env["DISPLAY"] = start_xvfb(size or "1024x768", log)
            env.pop("WAYLAND_DISPLAY", None)
        if with_wine:
            env.update(wine.environment(os.path.join(work, "prefix")))
            wine.make(env)
        code = subprocess.run(argv, env=env).returncode
        # A command ended by a signal ends this the way a shell reports it.
        return 128 - code if code < 0 else code
    finally:
        if with_wine:
            wine.end(env)
        if xvfb:
            end_process(xvfb)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
