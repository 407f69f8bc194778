#!/usr/bin/python3
"""Decode an image file with Pillow and print a small, line-based report:
format, mode, width, height, info, then the RGBA bytes in hex (top row first)."""
import sys

from PIL import Image


def main():
    try:
        im = Image.open(sys.argv[1])
        im.load()
    except Exception as e:  # report, never crash the test
        print("error " + repr(e).replace("\n", " "))
        return 0
    print("format " + str(im.format))
    print("mode " + im.mode)
    print("size %d %d" % im.size)
    print("info " + repr(im.info).replace("\n", " "))
    print("rgba " + im.convert("RGBA").tobytes().hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
