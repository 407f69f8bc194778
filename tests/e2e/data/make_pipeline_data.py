#!/usr/bin/python3
"""Makes the input images of the save-pipeline cases (run in this directory).

grid20x16.bmp  24 bits, pixel (x, y) = (10x, 15y, 99): every crop can be checked
               against the coordinates it came from.
f24x2.bmp      the red "F" on blue with every pixel doubled (12 x 10), 24 bits;
f8x2.bmp       the same in 8 bits (blue entry 0, red entry 1). Halving either
               gives the F back exactly.
f565.bmp       the F in 16 bits, BI_BITFIELDS 5-6-5: red 0xF800 on grey 0x8410,
               which read as 5-5-5 would be (8, 0, 131), not (131, 129, 131).
f2bit.png      the F as a 2-bit palette PNG (blue 0, red 1, green 2, white 3).
fgrey.png      the F in grey (red 76, blue 29), 8-bit grey PNG.
frgba.png      the F with alpha 255 on the F and 128 elsewhere.
fgrey.jpg      a grey JPEG of the F (quality 100).
halves.jpg     a colour JPEG, 16 x 8: red left half, blue right half, each a whole
               8 x 8 block (quality 100, no chroma subsampling).
notimage.txt   a text file; truncated.png the first 40 bytes of f24.png.
"""
import struct

from PIL import Image

F = ["#####.",
     "#.....",
     "####..",
     "#.....",
     "#....."]
W, H = 6, 5
RED, BLUE = (255, 0, 0), (0, 0, 255)


def bmp(path, width, height, bits, rows_top_first, palette=(), masks=None):
    """rows: lists of indices (bits <= 8), (r, g, b) (24) or 16-bit words (16)."""
    stride = (width * bits + 31) // 32 * 4
    body = b""
    for row in reversed(rows_top_first):
        if bits == 24:
            raw = b"".join(bytes((b, g, r)) for r, g, b in row)
        elif bits == 16:
            raw = b"".join(struct.pack("<H", v) for v in row)
        else:
            raw = bytes(row)
        body += raw + b"\0" * (stride - len(raw))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    extra = struct.pack("<III", *masks) if masks else b""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 3 if masks else 0, len(body),
                       2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(extra) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + extra + table + body)


def f_rows(red, blue, scale=1):
    rows = []
    for y in range(H * scale):
        rows.append([red if F[y // scale][x // scale] == "#" else blue for x in range(W * scale)])
    return rows


bmp("grid20x16.bmp", 20, 16, 24,
    [[(10 * x, 15 * y, 99) for x in range(20)] for y in range(16)])
bmp("f24x2.bmp", 12, 10, 24, f_rows(RED, BLUE, 2))
bmp("f8x2.bmp", 12, 10, 8, f_rows(1, 0, 2), [BLUE, RED])
bmp("f565.bmp", W, H, 16, f_rows(0xF800, 0x8410), masks=(0xF800, 0x07E0, 0x001F))

im = Image.new("P", (W, H))
im.putpalette([0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255])
im.putdata([v for row in f_rows(1, 0) for v in row])
im.save("f2bit.png", bits=2)
im = Image.new("L", (W, H))
im.putdata([v for row in f_rows(76, 29) for v in row])
im.save("fgrey.png")
im.save("fgrey.jpg", quality=100)
im = Image.new("RGBA", (W, H))
im.putdata([v for row in f_rows((255, 0, 0, 255), (0, 0, 255, 128)) for v in row])
im.save("frgba.png")

im = Image.new("RGB", (16, 8))
im.putdata([RED if x < 8 else BLUE for y in range(8) for x in range(16)])
im.save("halves.jpg", quality=100, subsampling=0)

with open("notimage.txt", "w") as f:
    f.write("not an image\n")
with open("f24.png", "rb") as f:
    head = f.read(40)
with open("truncated.png", "wb") as f:
    f.write(head)
