#!/usr/bin/python3
"""Makes the small input images of the end-to-end cases (run in this directory)."""
import struct

from PIL import Image

W, H = 6, 5
# The F, top row first: '#' red, '.' blue.
F = ["#####.",
     "#.....",
     "####..",
     "#.....",
     "#....."]
RED, BLUE = (255, 0, 0), (0, 0, 255)


def f_rgb():
    return [[RED if F[y][x] == "#" else BLUE for x in range(W)] for y in range(H)]


def write_bmp(path, bits, rows_top_first, palette=(), top_down=False):
    """Rows of indices (bits <= 8) or (r, g, b) tuples; written with our own header."""
    stride = (W * bits + 31) // 32 * 4
    body = b""
    order = rows_top_first if top_down else list(reversed(rows_top_first))
    for row in order:
        if bits == 24:
            raw = b"".join(bytes((b, g, r)) for r, g, b in row)
        elif bits == 32:
            raw = b"".join(bytes((b, g, r, 0)) for r, g, b in row)
        elif bits == 8:
            raw = bytes(row)
        elif bits == 1:
            v = 0
            for x, i in enumerate(row):
                v |= i << (7 - x)
            raw = bytes((v,))
        body += raw + b"\0" * (stride - len(raw))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, W, -H if top_down else H, 1, bits, 0, len(body),
                       2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + table + body)


rgb = f_rgb()
idx = [[1 if F[y][x] == "#" else 0 for x in range(W)] for y in range(H)]
write_bmp("f24.bmp", 24, rgb)
write_bmp("f32.bmp", 32, rgb)
write_bmp("f8.bmp", 8, idx, [BLUE, RED])
write_bmp("f1.bmp", 1, idx, [BLUE, RED])
write_bmp("topdown24.bmp", 24, rgb, top_down=True)
im = Image.new("RGB", (W, H))
im.putdata([p for row in rgb for p in row])
im.save("f24.png")

SW, SH = 40, 30
stage = Image.new("RGB", (SW, SH))
stage.putdata([(x * 6, y * 8, 128) for y in range(SH) for x in range(SW)])
stage.save("stage40x30.bmp")

# A 16-bit BMP whose colour masks overlap: input zelexport cannot read.
body = b"\0" * ((W * 16 + 31) // 32 * 4 * H)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 16, 3, len(body), 2835, 2835, 0, 0)
info += struct.pack("<3I", 0xF800, 0x0FE0, 0x001F)
offset = 14 + len(info)
with open("badmasks16.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + body)
