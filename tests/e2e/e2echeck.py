"""Helpers for <case>.check scripts: decode files with Pillow and compare.

Every helper raises CheckFailed (and the script exits non-zero) on a mismatch.
Paths are relative to the case's work directory, the current directory of
the check; data files are under data_path().
"""
import os
import sys

from PIL import Image


class CheckFailed(Exception):
    pass


def data_path(name):
    return os.path.join(os.environ["ZEL_E2E_DATA"], name)


def fail(message):
    raise CheckFailed(message)


def load_rgba(path):
    """(width, height, [(r, g, b, a), ...] top row first, PIL format, PIL mode)."""
    with Image.open(path) as im:
        fmt, mode = im.format, im.mode
        rgba = im.convert("RGBA")
        return rgba.width, rgba.height, list(rgba.getdata()), fmt, mode


def expect_format(path, fmt, mode=None):
    _, _, _, got_fmt, got_mode = load_rgba(path)
    if got_fmt != fmt or (mode is not None and got_mode != mode):
        fail(f"{path}: format {got_fmt}/{got_mode}, expected {fmt}/{mode}")


def expect_size(path, width, height):
    w, h, _, _, _ = load_rgba(path)
    if (w, h) != (width, height):
        fail(f"{path}: size {w}x{h}, expected {width}x{height}")


def expect_same_pixels(path, reference, tolerance=0, alpha=False):
    """Same size and every channel within tolerance of the reference image."""
    w, h, px, _, _ = load_rgba(path)
    rw, rh, rpx, _, _ = load_rgba(reference)
    if (w, h) != (rw, rh):
        fail(f"{path}: size {w}x{h}, reference {rw}x{rh}")
    channels = 4 if alpha else 3
    for i, (a, b) in enumerate(zip(px, rpx)):
        if any(abs(a[c] - b[c]) > tolerance for c in range(channels)):
            fail(f"{path}: pixel ({i % w}, {i // w}) is {a}, reference {b}")


def expect_missing(path):
    if os.path.exists(path):
        fail(f"{path} exists")


def run(check):
    """Runs check() and turns a CheckFailed into a message and exit code 1."""
    try:
        check()
    except CheckFailed as e:
        print("check failed:", e)
        sys.exit(1)
