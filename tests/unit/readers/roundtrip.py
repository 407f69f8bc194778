#!/usr/bin/python3
"""Round trip through zelexport: the bundled sample saved by the module in
every format, depth and writer option, then read back by zelexport's own
readers and saved as PNG, must show the pixels of the same picture saved as
a BMP at that depth (also through the module and saved as PNG, so that both
sides widen 16-bit pixels by the same rule). A JPEG is compared with
Pillow's decoding of the JPEG itself.
    roundtrip.py ZELEXPORT SAMPLE WORKDIR"""
import os
import subprocess
import sys

from PIL import Image

ZELEXPORT, SAMPLE, WORK = sys.argv[1:4]
ICON = ["--width", "32", "--height", "32"]
DEPTHS = [1, 4, 8, 16, 24, 32]

# name, extension, depths, extra options
CASES = [("bmp", "bmp", DEPTHS, []),
         ("bmp-rle", "bmp", [4, 8], ["--set", "zelBMPIndexedCompression=#zelRLE"]),
         ("png", "png", DEPTHS, []),
         ("png-interlaced", "png", [8, 24], ["--set", "zelPNGInterlace=#TRUE"]),
         ("jpeg", "jpg", [24], []),
         ("jpeg-grey", "jpg", [8], ["--set", "zelJPGUseGrayScale=#TRUE"]),
         ("pnm", "pnm", DEPTHS, []),
         ("pnm-ascii", "pnm", [1, 8, 24], ["--set", "zelPNMUseBinVersion=#FALSE"]),
         ("pcx", "pcx", DEPTHS, []),
         ("tif", "tif", DEPTHS, []),
         ("tif-deflate", "tif", [1, 8, 24], ["--set", "zelTIFFMonoCompression=#zelDEFLATE",
                                             "--set", "zelTIFFIndexedCompression=#zelDEFLATE",
                                             "--set", "zelTIFFTrueColorCompression=#zelDEFLATE"]),
         ("tif-packbits", "tif", [1, 8, 24], ["--set", "zelTIFFMonoCompression=#zelPackBits",
                                              "--set", "zelTIFFIndexedCompression=#zelPackBits",
                                              "--set", "zelTIFFTrueColorCompression=#zelPackBits"]),
         ("tga", "tga", [8, 16, 24, 32], []),
         ("tga-rle-swapped", "tga", [8, 16, 24, 32], ["--set", "zelTGACompression=#zelRLE",
                                                      "--set", "zelTGASwapX=#TRUE",
                                                      "--set", "zelTGASwapY=#TRUE"]),
         ("ico", "ico", [1, 4, 8, 24, 32], ICON),
         ("cur", "cur", [1, 4, 8, 24, 32], ICON)]


def zel(*args):
    r = subprocess.run([ZELEXPORT, "save", *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("zelexport save %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.strip()))


def pixels(path):
    return Image.open(path).convert("RGBA")


def compare(got, want, tolerance):
    if got.size != want.size:
        return "size %s, want %s" % (got.size, want.size)
    g, w = got.load(), want.load()
    W, H = got.size
    for y in range(H):
        for x in range(W):
            a = g[x, y]
            b = w[x, y]
            if a[3] == 0:
                continue  # hidden by an icon's mask: its colour is not the picture's
            if any(abs(a[i] - b[i]) > tolerance for i in range(3)):
                return "pixel (%d, %d) is %s, want %s" % (x, y, a[:3], b[:3])
    return None


def main():
    os.makedirs(WORK, exist_ok=True)
    failures, runs = [], 0
    for name, ext, depths, extra in CASES:
        size = ICON if ICON[0] in extra else []
        for depth in depths:
            runs += 1
            stem = os.path.join(WORK, "%s-%d" % (name, depth))
            try:
                saved = stem + "." + ext
                zel(SAMPLE, saved, "--depth", str(depth), *extra)
                if ext == "pnm":  # the writer names the file after the kind it wrote
                    saved = next(stem + e for e in (".pbm", ".pgm", ".ppm") if os.path.exists(stem + e))
                zel(saved, stem + "-back.png")
                if ext == "jpg":
                    want, tolerance = pixels(saved), 0
                else:
                    zel(SAMPLE, stem + "-ref.bmp", "--depth", str(depth), *size)
                    zel(stem + "-ref.bmp", stem + "-ref.png")
                    want, tolerance = pixels(stem + "-ref.png"), 0
                # A swapped TGA stores its rows and columns the other way round and
                # says so in its header: the picture read back is the same.
                problem = compare(pixels(stem + "-back.png"), want, tolerance)
            except RuntimeError as e:
                problem = str(e)
            if problem:
                failures.append("%s at %d bits: %s" % (name, depth, problem))
    for f in failures:
        print("FAIL", f)
    print("%d of %d round trips read back to the expected pixels" % (runs - len(failures), runs))
    return 1 if failures else 0


sys.exit(main())
