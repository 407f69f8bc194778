#!/usr/bin/python3
"""Makes the inputs of the outside-source cases (run in this directory, after make_data.py)."""
import struct

from PIL import Image


def patched(source, target, offset, fmt, value):
    """A copy of a BMP file with one field of its header replaced (offsets count from the header)."""
    data = bytearray(open(source, "rb").read())
    struct.pack_into(fmt, data, 14 + offset, value)
    open(target, "wb").write(bytes(data))


patched("f24.bmp", "f24height0.bmp", 8, "<i", 0)      # biHeight 0
patched("f8.bmp", "f8bits2.bmp", 14, "<H", 2)         # biBitCount 2

# A surface big enough for rect(50, 50, 10, 10); every pixel tells where it is.
N = 64
im = Image.new("RGB", (N, N))
im.putdata([(x * 4, y * 4, 77) for y in range(N) for x in range(N)])
im.save("surface64.bmp")
