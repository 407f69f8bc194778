#!/usr/bin/python3
"""Writes the seed corpus: the e2e images as packed DIBs, each behind the
13 option bytes of the fuzz target, one seed for every writer."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "e2e", "data")
OUT = os.path.join(HERE, "corpus")


def packed(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()[14:]


# target (224 and above: the image comes through the clipboard), depth index, width, height,
# flags, tiff, icon, quality, point, rect (l, t, r, b | pointer)
SEEDS = [
    ("bmp24", "f24.bmp", [0, 0, 0, 0, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("bmp8rle", "f8.bmp", [0, 3, 0, 0, 0x01, 0x00, 0, 75, 0, 0, 0, 0, 0x80]),
    ("pcx1", "f1.bmp", [1, 1, 12, 10, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("png32", "f32.bmp", [2, 0, 0, 0, 0x04, 0x00, 0, 9, 0, 1, 1, 4, 0x83]),
    ("jpg565", "f565.bmp", [3, 5, 0, 0, 0x40, 0x00, 0, 50, 0, 0, 0, 0, 0x00]),
    ("pnm8", "f8.bmp", [4, 0, 0, 0, 0x02, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("pbm24", "f24.bmp", [5, 1, 0, 0, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x80]),
    ("pgm32", "f32.bmp", [6, 3, 3, 3, 0x02, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("ppm1", "f1.bmp", [7, 0, 0, 0, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("tif8", "f8.bmp", [8, 0, 0, 0, 0x00, 0x39, 0, 75, 0, 0, 0, 0, 0x00]),
    ("tifjpeg", "f24.bmp", [8, 5, 0, 0, 0x00, 0x30, 40, 75, 0, 0, 0, 0, 0x80]),
    ("tga16", "f24.bmp", [9, 4, 0, 0, 0x38, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("ico4", "f8.bmp", [10, 2, 16, 16, 0x00, 0x00, 4, 1, 0x21, 0, 0, 0, 0x00]),
    ("cur32", "f32.bmp", [11, 6, 32, 32, 0x80, 0x00, 8, 2, 0x00, 0, 0, 0, 0x80]),
    ("clipboard", "grid20x16.bmp", [12, 0, 0, 0, 0x00, 0x00, 0, 75, 0, 2, 2, 9, 0x05]),
    ("unknown", "f24.bmp", [13, 0, 0, 0, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
    ("from_clipboard", "f8.bmp", [224 + 2, 0, 0, 0, 0x00, 0x00, 0, 9, 0, 1, 1, 4, 0x03]),
    ("topdown", "topdown24.bmp", [0, 0, 0, 0, 0x00, 0x00, 0, 75, 0, 0, 0, 0, 0x00]),
]

os.makedirs(OUT, exist_ok=True)
for name, source, options in SEEDS:
    assert len(options) == 13
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes(options) + packed(source))
