#!/usr/bin/python3
"""Draws the bundled sample picture (samples/sample.bmp): a 24-bit, 320 x 240
landscape with smooth gradients, hard edges, a few flat colours and an
asymmetric letter, so that every writer and transform has something to show.
Deterministic: the same bytes every run."""
import math
import struct
import sys

W, H = 320, 240


def pixel(x, y):
    # Sky: vertical gradient from deep blue to pale orange near the horizon.
    if y < 150:
        t = y / 150.0
        r, g, b = 40 + 200 * t, 80 + 120 * t, 200 - 80 * t
        # Sun with a soft rim.
        d = math.hypot(x - 240, y - 60)
        if d < 30:
            r, g, b = 255, 220, 60
        elif d < 40:
            k = (40 - d) / 10.0
            r, g, b = r + (255 - r) * k, g + (220 - g) * k, b + (60 - b) * k
    else:
        # Hills: green with a diagonal stripe texture.
        t = (y - 150) / 90.0
        r, g, b = 30 + 40 * t, 140 - 60 * t, 40
        if (x + y) % 16 < 3:
            g += 25
    # A red "F" in the upper left: catches mirrored and flipped output.
    if 20 <= x < 30 and 20 <= y < 80 or 20 <= x < 60 and 20 <= y < 30 or 20 <= x < 50 and 45 <= y < 55:
        r, g, b = 220, 20, 20
    # Colour bars along the bottom: the primaries, secondaries, black, grey, white.
    if y >= 225:
        bars = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
                (255, 0, 255), (0, 0, 0), (128, 128, 128), (255, 255, 255), (255, 128, 0)]
        r, g, b = bars[x * len(bars) // W]
    return int(max(0, min(255, r))), int(max(0, min(255, g))), int(max(0, min(255, b)))


def main(path):
    stride = (W * 24 + 31) // 32 * 4
    rows = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows += row
    header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    filehdr = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54)
    with open(path, "wb") as f:
        f.write(filehdr + header + rows)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/sample.bmp")
