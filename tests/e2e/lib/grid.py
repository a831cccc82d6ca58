"""Reads a screenshot of the running saver over the known picture.

Every pixel of a block shows a pixel of the known picture, which names its home pixel. So the
home pixels that appear on screen show where the blocks' home cells meet (the outlines hide
the two pixel columns at every seam), the offset of each block from its home cell, and from
those a whole frame can be drawn again and compared with the screenshot pixel by pixel.
"""

from collections import Counter

import known_picture

BLACK = (0, 0, 0)
# The colour between the blocks that the native displays report: Windows' default desktop.
DESKTOP = (0x3A, 0x6E, 0xA5)


def _seams(seen, length):
    """Runs of home coordinates never shown, between the first and the last shown one."""
    shown = [i for i in range(length) if seen[i]]
    if not shown:
        return []
    runs = []
    start = None
    for i in range(shown[0], shown[-1] + 1):
        if not seen[i]:
            if start is None:
                start = i
        elif start is not None:
            runs.append((start, i - 1))
            start = None
    return runs


class GridReading:
    def __init__(self, shot, snapshot, desktop):
        self.width, self.height = shot.size
        self.desktop = tuple(desktop)
        w, h = self.width, self.height
        rgb = shot.tobytes()
        reds, greens, blues = rgb[0::3], rgb[1::3], rgb[2::3]
        self.black = self.desktop_pixels = self.block_pixels = self.displaced_pixels = 0
        stray = Counter()
        seen_x, seen_y = bytearray(max(w, 2048)), bytearray(max(h, 2048))
        homes = []  # (screen index, home x, home y) of every block pixel
        dr, dg, db = self.desktop
        for i in range(w * h):
            r, g, b = reds[i], greens[i], blues[i]
            if r == dr and g == dg and b == db:
                self.desktop_pixels += 1
                continue
            home = known_picture.decode(r, g, b)
            if home and home[0] < w and home[1] < h:
                seen_x[home[0]] = 1
                seen_y[home[1]] = 1
                homes.append((i, home[0], home[1]))
                if home[0] != i % w or home[1] != i // w:
                    self.displaced_pixels += 1
            elif r == 0 and g == 0 and b == 0:
                self.black += 1
            else:
                stray[(r, g, b)] += 1
        self.block_pixels = len(homes)
        self.stray = stray
        self.column_seams = _seams(seen_x, len(seen_x))
        self.row_seams = _seams(seen_y, len(seen_y))
        self.columns = len(self.column_seams) + 1 if self.block_pixels else 0
        self.rows = len(self.row_seams) + 1 if self.block_pixels else 0
        self.block_width = self._pitch(self.column_seams)
        self.block_height = self._pitch(self.row_seams)
        self._homes = homes
        self._shot = shot
        self._snapshot = snapshot
        self.offsets = None
        self.mismatches = None

    @staticmethod
    def _pitch(seams):
        # A seam is the last outline pixel of one cell and the first of the next.
        ends = [end for _, end in seams]
        if len(ends) >= 2:
            return round((ends[-1] - ends[0]) / (len(ends) - 1))
        return ends[0] if ends else None

    def fraction(self, count):
        return count / (self.width * self.height)

    def summary(self):
        total = self.width * self.height
        parts = [
            f"{self.columns} columns x {self.rows} rows of about "
            f"{self.block_width}x{self.block_height} px",
            f"black {100 * self.black / total:.1f}%",
            f"desktop {100 * self.desktop_pixels / total:.1f}%",
            f"picture {100 * self.block_pixels / total:.1f}% "
            f"(displaced {100 * self.displaced_pixels / max(1, self.block_pixels):.0f}%)",
        ]
        if self.stray:
            common = ", ".join(f"#{r:02x}{g:02x}{b:02x} x{n}"
                               for (r, g, b), n in self.stray.most_common(4))
            parts.append(f"other colours {sum(self.stray.values())} px ({common})")
        if self.offsets is not None:
            moved = sum(1 for o in self.offsets.values() if o is not None and o != (0, 0))
            hidden = sum(1 for o in self.offsets.values() if o is None)
            parts.append(f"{moved} of {len(self.offsets)} blocks off their home cells"
                         + (f", {hidden} hidden" if hidden else ""))
        if self.mismatches is not None:
            parts.append(f"redrawn frame differs in {self.mismatches} px")
        return "; ".join(parts)

    def problems(self, columns, rows, settled):
        """What a running frame of the given grid should show and this one does not: outlines,
        the desktop colour between the blocks, and every pixel where the composition of the
        blocks puts it (call redraw first). Settled: the blocks have had time to move."""
        problems = []
        if (self.columns, self.rows) != (columns, rows):
            problems.append(f"expected {columns} x {rows} blocks")
        width, height = round(self.width / columns), round(self.height / rows)
        if (self.block_width, self.block_height) != (width, height):
            problems.append(f"expected blocks of {width} x {height} px")
        if self.fraction(self.black) < 0.005:
            problems.append("hardly any black outline")
        if self.fraction(self.desktop_pixels) <= 0:
            problems.append("no desktop colour between the blocks")
        if settled and self.displaced_pixels < 0.5 * self.block_pixels:
            problems.append("most of the picture is still at home: the blocks did not move")
        if self.mismatches is None or self.fraction(self.mismatches) > 0.001:
            problems.append("the frame is not the composition of the blocks it shows")
        return problems

    def redraw(self):
        """Finds each block's offset and draws the frame again as the saver composes it: the
        desktop colour, then column by column and row by row each block's home cell of the
        snapshot at its place with a black outline. Sets offsets and mismatches."""
        bw, bh = self.block_width, self.block_height
        if not bw or not bh:
            return None
        w, h = self.width, self.height
        votes = {}
        for i, hx, hy in self._homes:
            cell = (hx // bw, hy // bh)
            votes.setdefault(cell, Counter())[(i % w - hx, i // w - hy)] += 1
        self.offsets = {}
        for c in range(self.columns):
            for r in range(self.rows):
                counter = votes.get((c, r))
                self.offsets[(c, r)] = counter.most_common(1)[0][0] if counter else None

        frame = bytearray(bytes(self.desktop) * (w * h))
        snapshot = self._snapshot.tobytes()
        black_row = b"\0\0\0" * w
        for c in range(self.columns):
            for r in range(self.rows):
                offset = self.offsets[(c, r)]
                if offset is None:
                    continue
                home_x, home_y = c * bw, r * bh
                left, top = home_x + offset[0], home_y + offset[1]
                # The copy is clipped to the screen and to the snapshot alike.
                x0 = max(left, 0, left - home_x)
                x1 = min(left + bw, w, w + left - home_x)
                for y in range(max(top, 0, top - home_y), min(top + bh, h, h + top - home_y)):
                    if x0 < x1:
                        src = ((y - top + home_y) * w + (x0 - left + home_x)) * 3
                        dst = (y * w + x0) * 3
                        frame[dst : dst + (x1 - x0) * 3] = snapshot[src : src + (x1 - x0) * 3]
                # The outline runs along the inside of the block, clipped to the screen.
                fx0, fx1 = max(left, 0), min(left + bw, w)
                for y in (top, top + bh - 1):
                    if 0 <= y < h and fx0 < fx1:
                        frame[(y * w + fx0) * 3 : (y * w + fx1) * 3] = black_row[: (fx1 - fx0) * 3]
                for x in (left, left + bw - 1):
                    if 0 <= x < w:
                        for y in range(max(top, 0), min(top + bh, h)):
                            frame[(y * w + x) * 3 : (y * w + x) * 3 + 3] = b"\0\0\0"
        shot = self._shot.tobytes()
        self.mismatches = sum(1 for i in range(0, w * h * 3, 3)
                              if shot[i : i + 3] != frame[i : i + 3]) if shot != frame else 0
        return frame


def expect_grid(shot, snapshot, columns, rows=None, settled=True, retake=None, exact=False,
                desktop=DESKTOP, what="the frame"):
    """Reads a running frame as the grid of `columns` (and `rows`, or as many as the settings
    rule gives) cut from the snapshot: outlines, the desktop colour between the blocks, and
    every pixel where the composition of the blocks puts it (every last one when exact).
    Settled: the blocks have had time to move. Should the screenshot have caught a frame half
    copied, retake() gives another, four times at most. The reading."""
    for _ in range(5):
        reading = GridReading(shot, snapshot, desktop)
        reading.redraw()
        if reading.mismatches == 0 or retake is None:
            break
        shot = retake()
    if rows is None:
        rows = int(shot.height / shot.width * columns)
    problems = reading.problems(columns, rows, settled)
    if exact and reading.mismatches:
        problems.append(f"{reading.mismatches} px off the composition")
    assert not problems, f"{what}: {'; '.join(problems)}. Saw: {reading.summary()}"
    return reading
