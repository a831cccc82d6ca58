"""Pictures as the tests handle them: 24-bit RGB, row-major, with PPM and PNG files."""

import struct
import zlib


class Picture:
    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError("picture data does not match its size")
        self.width = width
        self.height = height
        self.rgb = bytes(rgb)

    @classmethod
    def from_bgrx(cls, width, height, raw, stride):
        rows = bytearray()
        for y in range(height):
            rows += raw[y * stride : y * stride + width * 4]
        rgb = bytearray(width * height * 3)
        rgb[0::3] = rows[2::4]
        rgb[1::3] = rows[1::4]
        rgb[2::3] = rows[0::4]
        return cls(width, height, rgb)

    def to_bgrx(self):
        out = bytearray(self.width * self.height * 4)
        out[0::4] = self.rgb[2::3]
        out[1::4] = self.rgb[1::3]
        out[2::4] = self.rgb[0::3]
        return bytes(out)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])

    def differences(self, other, ignore=None):
        """(count of differing pixels, bounding box (x0, y0, x1, y1) or None, first few),
        leaving out the rectangle ignore = (x0, y0, x1, y1), end exclusive."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError(
                f"sizes differ: {self.width}x{self.height} and {other.width}x{other.height}"
            )
        if self.rgb == other.rgb:
            return 0, None, []
        count = 0
        box = None
        samples = []
        row_bytes = self.width * 3
        for y in range(self.height):
            a = self.rgb[y * row_bytes : (y + 1) * row_bytes]
            b = other.rgb[y * row_bytes : (y + 1) * row_bytes]
            if a == b:
                continue
            for x in range(self.width):
                if ignore and ignore[0] <= x < ignore[2] and ignore[1] <= y < ignore[3]:
                    continue
                if a[x * 3 : x * 3 + 3] != b[x * 3 : x * 3 + 3]:
                    count += 1
                    if box is None:
                        box = [x, y, x, y]
                    else:
                        box = [min(box[0], x), box[1], max(box[2], x), y]
                    if len(samples) < 5:
                        samples.append(((x, y), tuple(a[x * 3 : x * 3 + 3]),
                                        tuple(b[x * 3 : x * 3 + 3])))
        return count, tuple(box) if box else None, samples

    def write_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)

    @classmethod
    def read_ppm(cls, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos : pos + 1].isspace():
                pos += 1
            if data[pos : pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end : end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"{path}: not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, data[pos + 1 : pos + 1 + width * height * 3])

    def write_png(self, path):
        row_bytes = self.width * 3
        raw = b"".join(
            b"\x00" + self.rgb[y * row_bytes : (y + 1) * row_bytes] for y in range(self.height)
        )

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))
