"""A desktop of two monitors or outputs, each showing a known picture of its own, and what a
saver run on it is expected to do there; one kind per desktop the multi-output behaviours hold
on.

x11: an Xvfb of 1824x768 whose RandR 1.5 monitors are defined by hand (Xvfb has one output and
no modes to plug, but takes such monitors and tells its clients of every change): A
1024x768+0+0, primary, on the output, and B 800x600+1024+0. The strip below B lies on no
monitor. The root shows each monitor's picture once and never repaints it, so what a saver
leaves behind is its own doing.

sway: headless outputs HEADLESS-1 1024x768 and HEADLESS-2 1280x720 at scale 2, each showing
its picture through swaybg; grim reads one output's whole frames.
"""

import time

import grid
import known_picture
import picture as pictures
from desktop import expect_end, wait

START_TIMEOUT = 30

# Per kind: the desktop's options, the outputs ({name: area}, the first primary), areas on no
# output, the saver's arguments and columns, the blocks each output's grid has, the key that
# ends a run, a free area for an output that comes, and whether the desktop repaints itself
# (then even a killed saver's output shows its picture again).
KINDS = {
    "x11": dict(
        options=dict(size="1824x768", monitors=[("A", (0, 0, 1024, 768)),
                                                ("B", (1024, 0, 800, 600))]),
        outputs={"A": (0, 0, 1024, 768), "B": (1024, 0, 800, 600)},
        uncovered=[(1024, 600, 800, 168)],
        args=("/s",), columns=9, blocks={"A": (114, 128), "B": (89, 100)}, key="x",
        new_output=(1024, 600, 400, 168), repaints=False),
    "sway": dict(
        options=dict(outputs={"HEADLESS-1": "resolution 1024x768 position 0 0",
                              "HEADLESS-2": "resolution 1280x720 position 1024 0 scale 2"}),
        outputs={"HEADLESS-1": (0, 0, 1024, 768), "HEADLESS-2": (1024, 0, 1280, 720)},
        uncovered=[],
        args=("/s", "--columns", "8"), columns=8,
        blocks={"HEADLESS-1": (128, 128), "HEADLESS-2": (160, 180)}, key="Escape",
        new_output=(1664, 0, 800, 600), repaints=True),
    # One output only: with two, sway may hand a cover a pointer event of its own as the
    # other output's cover comes, which counts as a mouse message (seen, not yet explained).
    "sway-one-output": dict(
        desktop="sway", options=dict(outputs={"HEADLESS-1": "resolution 1024x768 position 0 0"}),
        outputs={"HEADLESS-1": (0, 0, 1024, 768)}, uncovered=[],
        args=("/s", "--columns", "8"), columns=8, blocks={"HEADLESS-1": (128, 128)},
        key="Escape", new_output=(1024, 0, 800, 600), repaints=True),
}
# The kinds of two outputs.
TWO = ["x11", "sway"]


def rows_for(area, columns):
    return int(area[3] / area[2] * columns)


def make(kind, desktops):
    """The layout of a kind on a desktop of its own, each output showing its picture."""
    made = TwoOutputs(kind, desktops(KINDS[kind].get("desktop", kind), **KINDS[kind]["options"]))
    return made


class TwoOutputs:
    def __init__(self, kind, desktop):
        self.kind = kind
        self.desktop = desktop
        vars(self).update({k: v for k, v in KINDS[kind].items()
                           if k not in ("options", "desktop")})
        self.primary = next(iter(self.outputs))
        self.pictures = {name: known_picture.make(*area[2:])
                         for name, area in self.outputs.items()}
        self.picture = self._whole_picture()

    def _whole_picture(self):
        """Each output's known picture at its place and each uncovered area's own, as an X
        root shows them (None where outputs show their own pictures)."""
        if self.repaints:
            return None
        width, height = self.desktop.width, self.desktop.height
        whole = pictures.new(width, height, bytes(width * height * 3))
        for area in [*self.outputs.values(), *self.uncovered]:
            whole.paste(known_picture.make(*area[2:]), area[:2])
        return whole

    def show(self):
        if self.picture is not None:
            self.desktop.show(self.picture)
            assert self.desktop.shows(self.picture), "the desktop does not show its picture"
        else:
            for name, picture in self.pictures.items():
                self.desktop.show(picture, name)

    def start(self, tessary, *args, **options):
        return self.desktop.start([tessary, *(args or self.args)], **options)

    # What the outputs show ---------------------------------------------------------------

    def shot(self, output):
        """One output's picture: a frame, or what it shows."""
        area = self.outputs.get(output, output)
        return self.desktop.screenshot(output if self.repaints else area)

    def shows_frame(self, output, picture=None):
        picture = picture or self.pictures[output]
        shot = self.shot(output)
        return shot is not None and pictures.outlined(shot, picture, 500)

    def wait_for_frames(self, run, outputs=None):
        """Until every output (of those named) shows a frame: outlines over its picture."""
        for output in outputs or self.outputs:
            wait(lambda: self.shows_frame(output) or not run.running(), START_TIMEOUT,
                 lambda _: f"no frame on {output}; output {run.output()!r}")
            assert run.running(), f"the saver ended: {run.output()!r}"

    def read_grid(self, output, settled=True, area=None):
        """The frame on one output read as the grid of its size, every pixel where the
        composition of its blocks puts it. A screenshot that caught a frame half copied is
        taken again."""
        area = area or self.outputs[output]
        take = lambda: self.shot(output if output in self.outputs else area)
        return grid.expect_grid(take(), known_picture.make(*area[2:]), self.columns,
                                rows_for(area, self.columns), settled, take, exact=True,
                                what=output)

    def untouched(self):
        """Whether the areas on no output still show their pictures."""
        return all(pictures.same(self.desktop.screenshot(area), known_picture.make(*area[2:]))
                   for area in self.uncovered)

    def covers(self):
        """The areas of the savers' windows (None where a compositor's overlays are no
        windows a client can list)."""
        return self.desktop.saver_windows() if not self.repaints else None

    def wait_for_covers(self, run, areas, timeout=START_TIMEOUT):
        """Until the savers' windows cover exactly these areas (X): the seconds it took."""
        began, areas = time.monotonic(), sorted(areas)
        wait(lambda: self.covers() == areas or not run.running(), timeout,
             lambda _: f"saver windows {self.covers()}, not {areas}")
        assert run.running(), f"the saver ended: {run.output()!r}"
        return time.monotonic() - began

    def expect_end(self, run, what, status=0, ignore=None, timeout=10):
        """The run ends with this status, no saver window is left and the whole desktop shows
        its picture (X; but where `ignore`, x0 y0 x1 y1, says)."""
        expect_end(run, status, timeout, what)
        assert self.covers() == [], f"{what}: windows left: {self.covers()}"
        count, box, samples = pictures.differences(self.desktop.screenshot(), self.picture,
                                                   ignore)
        assert count == 0, f"{what}: {count} px differ within {box}, e.g. {samples}"

    def input_taken(self):
        """Whether the primary output's saver holds the keyboard: on X it has the focus and
        the grab, on a compositor the seat focuses no window."""
        if self.repaints:
            return wait(self.desktop.keyboard_taken, 20)
        x = self.desktop.x
        focused = x.focused_window()
        return ([w.area() for w in x.viewable_windows() if w.xid == focused]
                == [self.outputs[self.primary]] and not x.can_grab_keyboard())

    def input_free(self):
        if self.repaints:
            return True
        return self.desktop.x.can_grab_keyboard()

    def back(self, output):
        """Whether an output shows its picture again."""
        if self.picture is not None:
            return pictures.same(self.shot(output), pictures.crop(self.picture,
                                                                 self.outputs[output]))
        return self.desktop.shows(self.pictures[output], output)

    def wait_all_back(self, what, outputs=None):
        for output in outputs or self.outputs:
            wait(lambda: self.back(output), 20, f"{what}: {output} is not its picture again")
        if self.picture is not None and outputs is None:
            count, box, samples = pictures.differences(self.desktop.screenshot(), self.picture)
            assert count == 0, f"{what}: {count} px differ within {box}, e.g. {samples}"
