#!/usr/bin/python3
"""Writes the pictures with a real alpha channel that the client's icons are
made from (members of tests/win32/client_images.lingo and client_sizes.lingo).

    make_sources.py DIR

soft.png   40 x 40: a colour gradient under a disc whose edge fades over
           ten pixels, so that alpha takes many values between 0 (corners)
           and 255 (centre).
check.png  96 x 96: 4-pixel checks of two gradients under a disc with a
           faded edge. The checks make every scaled size differ, so a
           system that drew another size scaled would not match.
"""
import math
import os
import sys

from PIL import Image


def disc_alpha(x, y, size, radius, fade):
    centre = (size - 1) / 2
    d = math.hypot(x - centre, y - centre)
    return max(0, min(255, round((radius - d) * 255 / fade)))


def soft():
    im = Image.new("RGBA", (40, 40))
    for y in range(40):
        for x in range(40):
            im.putpixel((x, y), (x * 6, y * 6, 200 - x * 2, disc_alpha(x, y, 40, 19, 10)))
    return im


def check():
    im = Image.new("RGBA", (96, 96))
    for y in range(96):
        for x in range(96):
            if (x // 4 + y // 4) % 2:
                rgb = (255 - x * 2, 40, y * 2)
            else:
                rgb = (30, x * 2, 255 - y * 2)
            im.putpixel((x, y), rgb + (disc_alpha(x, y, 96, 46, 14),))
    return im


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_sources.py DIR")
    soft().save(os.path.join(sys.argv[1], "soft.png"))
    check().save(os.path.join(sys.argv[1], "check.png"))


if __name__ == "__main__":
    main()
