"""A short run of the saver on a virtual display, left behind as screenshots.

  demo_run.py PROGRAM OUT-DIR [ARGUMENTS...]

Puts the sample desktop picture on the display, starts the program (a Windows one under Wine),
lets it run
for a few seconds, ends it with a real key press and writes before.png, running.png and
after.png to OUT-DIR.
"""

import os
import subprocess
import sys
import tempfile
import time

import known_picture
import picture as pictures
from desktop import Program
from x11_connection import Connection

RUN_SECONDS = 3


def main(program, out_dir, args):
    os.makedirs(out_dir, exist_ok=True)
    with Connection() as display:
        picture = known_picture.make(display.width, display.height)
        display.set_root_background(picture)
        before = display.screenshot()
        before.save(os.path.join(out_dir, "before.png"))

        wine = ["wine"] if program.lower().endswith((".scr", ".exe")) else []
        run = Program([*wine, program, *args], None, tempfile.gettempdir())
        try:
            deadline = time.monotonic() + 60
            while run.running() and time.monotonic() < deadline:
                if any(w.wm_class and "tessary" in w.wm_class.lower()
                       for w in display.viewable_windows()):
                    break
                time.sleep(0.05)
            if not run.running():
                print(f"run: {os.path.basename(program)} {' '.join(args)} ended without a window "
                      f"after {run.seconds():.1f} s")
                display.screenshot().save(os.path.join(out_dir, "after.png"))
                return 0
            time.sleep(RUN_SECONDS)
            display.screenshot().save(os.path.join(out_dir, "running.png"))
            # Escape: a key press for the saver, Cancel for the setup dialog.
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
            ended = run.wait(30)
            after = display.screenshot()
            after.save(os.path.join(out_dir, "after.png"))
            changed = pictures.differences(after, before)[0]
            print(f"run: the key press {'ended' if ended else 'did not end'} the program; "
                  f"afterwards {changed} pixels differ from the desktop before the start")
            print(f"run: screenshots in {out_dir}: before.png running.png after.png")
            return 0 if ended and changed == 0 else 1
        finally:
            output = run.output()
            if output:
                print(f"run: program output: {output}")
            run.close()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
