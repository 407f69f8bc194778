"""Expectations shared by the save-pipeline cases: the pictures of
data/make_pipeline_data.py and data/make_data.py, pixel by pixel."""
import struct

import e2echeck as c

F = ["#####.",
     "#.....",
     "####..",
     "#.....",
     "#....."]
RED, BLUE = (255, 0, 0), (0, 0, 255)


def f_colour(x, y, red=RED, other=BLUE):
    return red if F[y][x] == "#" else other


def grid(x, y):
    """Pixel (x, y) of grid20x16.bmp."""
    return (10 * x, 15 * y, 99)


def expect_pixels(path, width, height, colour_of, tolerance=0):
    """Size width x height and pixel (x, y) within tolerance of colour_of(x, y)."""
    w, h, px, _, _ = c.load_rgba(path)
    if (w, h) != (width, height):
        c.fail(f"{path}: size {w}x{h}, expected {width}x{height}")
    for y in range(h):
        for x in range(w):
            got, want = px[y * w + x][:3], colour_of(x, y)
            if any(abs(g - e) > tolerance for g, e in zip(got, want)):
                c.fail(f"{path}: pixel ({x}, {y}) is {got}, expected {want}")


def bmp_header(path):
    """(bit count, compression) from a BMP file's info header."""
    with open(path, "rb") as f:
        data = f.read(34)
    if data[:2] != b"BM":
        c.fail(f"{path}: not a BMP file")
    return struct.unpack_from("<HI", data, 28)


def expect_same_bytes(path, reference):
    with open(path, "rb") as f, open(reference, "rb") as g:
        if f.read() != g.read():
            c.fail(f"{path}: bytes differ from {reference}")
