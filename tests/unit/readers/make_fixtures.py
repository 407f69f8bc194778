#!/usr/bin/python3
"""Writes the readers' test fixtures into the folder given: a red F on blue,
7 x 5 (an odd width, so rows have padding and a half-filled byte), in every
format and variant the readers handle, made by Pillow where it writes the
variant and by hand where it does not. For each lossy fixture NAME it also
writes NAME.rgba: Pillow's decoding of it (width, height as 32-bit little-
endian words, then RGBA rows top first)."""
import io
import os
import struct
import sys

import zlib

from PIL import Image, ImageOps

W, H = 7, 5
F = ["#####..",
     "#......",
     "####...",
     "#......",
     "#......"]
RED, BLUE = (255, 0, 0), (0, 0, 255)
OUT = sys.argv[1]


def colour(x, y):
    return RED if F[y][x] == "#" else BLUE


def alpha(x, y):
    # Opaque but for two corners: alpha must land on the right pixels (136
    # survives a 4-bit alpha channel).
    return {(0, 0): 136, (W - 1, H - 1): 0}.get((x, y), 255)


def indices():
    return [[1 if F[y][x] == "#" else 0 for x in range(W)] for y in range(H)]


def rgb_image():
    im = Image.new("RGB", (W, H))
    im.putdata([colour(x, y) for y in range(H) for x in range(W)])
    return im


def rgba_image():
    im = Image.new("RGBA", (W, H))
    im.putdata([colour(x, y) + (alpha(x, y),) for y in range(H) for x in range(W)])
    return im


def p_image():
    im = Image.new("P", (W, H))
    im.putpalette([0, 0, 255, 255, 0, 0] + [0] * 762)
    im.putdata([i for row in indices() for i in row])
    return im


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def pillow(name, im, **kw):
    buf = io.BytesIO()
    im.save(buf, **kw)
    save(name, buf.getvalue())
    return buf.getvalue()


def reference(name):
    im = Image.open(os.path.join(OUT, name)).convert("RGBA")
    save(name + ".rgba", struct.pack("<II", *im.size) + im.tobytes())


# ---- BMP, written by hand ----

def pack_row(values, bits):
    if bits == 8:
        return bytes(values)
    if bits > 8:
        return b"".join(values)
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def rle(rows, four):
    """RLE8 or RLE4 rows (bottom first): one literal run and one encoded run
    per row where possible, an end of line after each, an end of bitmap."""
    out = bytearray()
    for row in rows:
        head, tail = row[:3], row[3:]
        # the first three pixels as a literal run (odd: padded to a word)
        out += bytes((0, len(head)))
        if four:
            lit = pack_row(head, 4)
        else:
            lit = bytes(head)
        out += lit + (b"\0" if len(lit) % 2 else b"")
        # the rest as encoded runs of equal values
        i = 0
        while i < len(tail):
            j = i
            while j < len(tail) and tail[j] == tail[i]:
                j += 1
            v = tail[i]
            out += bytes((j - i, (v << 4 | v) if four else v))
            i = j
        out += b"\0\0"
    return bytes(out + b"\0\1")


def bmp(name, bits, header=40, compression=0, top_down=False, masks=None, gap=0,
        core=False, alpha_pixels=False):
    rows = []  # file order
    order = range(H) if top_down else range(H - 1, -1, -1)
    for y in order:
        if bits <= 8:
            rows.append([1 if F[y][x] == "#" else 0 for x in range(W)])
        elif bits == 24:
            rows.append([bytes(colour(x, y)[::-1]) for x in range(W)])
        else:
            r_m, g_m, b_m, a_m = masks
            vals = []
            for x in range(W):
                r, g, b = colour(x, y)
                a = alpha(x, y) if alpha_pixels else 255
                px = 0
                for comp, m in ((r, r_m), (g, g_m), (b, b_m), (a, a_m)):
                    if m:
                        shift = (m & -m).bit_length() - 1
                        width = bin(m).count("1")
                        px |= ((comp * ((1 << width) - 1) + 127) // 255) << shift
                vals.append(struct.pack("<H" if bits == 16 else "<I", px))
            rows.append(vals)
    if compression in (1, 2):
        body = rle(rows, compression == 2)
    else:
        stride = (W * bits + 31) // 32 * 4
        body = b"".join(pack_row(r, bits).ljust(stride, b"\0") for r in rows)
    if core:
        info = struct.pack("<IHHHH", 12, W, H, 1, bits)
        table = (bytes((255, 0, 0, 0, 0, 255)) + b"\0" * (3 * ((1 << bits) - 2))) if bits <= 8 else b""
    else:
        mask_bytes = b""
        fields = struct.pack("<IiiHHIIiiII", header, W, -H if top_down else H, 1, bits, compression,
                             len(body), 2835, 2835, 2 if bits <= 8 else 0, 0)
        if masks and header == 40:
            mask_bytes = struct.pack("<4I" if compression == 6 else "<3I", *(masks[:4] if compression == 6 else masks[:3]))
        extra = b""
        if header > 40:
            m = masks or (0, 0, 0, 0)
            extra = struct.pack("<4I", *m)[:header - 40].ljust(header - 40, b"\0")
        info = fields + extra + mask_bytes
        table = bytes((255, 0, 0, 0, 0, 0, 255, 0)) if bits <= 8 else b""
    offset = 14 + len(info) + len(table) + gap
    data = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + table + b"\xAA" * gap + body
    save(name, data)
    return data


def make_bmps():
    bmp("bmp1.bmp", 1)
    bmp("bmp4.bmp", 4)
    bmp("bmp8.bmp", 8)
    bmp("bmp24.bmp", 24)
    bmp("bmp24_v5.bmp", 24, header=124)
    bmp("bmp24_topdown.bmp", 24, top_down=True)
    bmp("bmp8_topdown.bmp", 8, top_down=True)
    bmp("bmp24_gap.bmp", 24, gap=10)
    bmp("bmp8_gap.bmp", 8, gap=6)
    bmp("bmp8_rle.bmp", 8, compression=1)
    bmp("bmp4_rle.bmp", 4, compression=2)
    bmp("bmp1_core.bmp", 1, core=True)
    bmp("bmp8_core.bmp", 8, core=True)
    bmp("bmp24_core.bmp", 24, core=True)
    bmp("bmp16_555.bmp", 16, compression=3, masks=(0x7C00, 0x03E0, 0x001F, 0))
    bmp("bmp16_565.bmp", 16, compression=3, masks=(0xF800, 0x07E0, 0x001F, 0))
    bmp("bmp16_444.bmp", 16, compression=3, masks=(0x0F00, 0x00F0, 0x000F, 0))
    bmp("bmp16_4444.bmp", 16, compression=6, masks=(0x0F00, 0x00F0, 0x000F, 0xF000), alpha_pixels=True)
    bmp("bmp32_bgr.bmp", 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0))
    bmp("bmp32_rgb.bmp", 32, compression=3, masks=(0xFF, 0xFF00, 0xFF0000, 0))
    bmp("bmp32_10bit.bmp", 32, compression=3, masks=(0x3FF00000, 0x000FFC00, 0x000003FF, 0))
    bmp("bmp32_v5_alpha.bmp", 32, header=124, compression=3,
        masks=(0xFF000000, 0xFF0000, 0xFF00, 0xFF), alpha_pixels=True)
    bmp("bmp16_555_topdown.bmp", 16, compression=3, masks=(0x7C00, 0x03E0, 0x001F, 0), top_down=True)
    # refused
    bmp("bad_masks_zero.bmp", 16, compression=3, masks=(0, 0, 0, 0))
    bmp("bad_masks_overlap.bmp", 16, compression=3, masks=(0xF800, 0x0FE0, 0x001F, 0))
    bmp("bad_masks_gappy.bmp", 32, compression=3, masks=(0xF0F00000, 0xFF00, 0xFF, 0))
    data = bmp("bmp24_cut.bmp", 24)
    save("bad_bmp_rows_cut.bmp", data[:-20])
    data = bytearray(bmp("bad_bmp_huge.bmp", 24))
    struct.pack_into("<ii", data, 18, 300000, 300000)  # 9e10 pixels in a 150-byte file
    save("bad_bmp_huge.bmp", bytes(data))
    data = bytearray(bmp("bad_bmp_short_claim.bmp", 24))
    struct.pack_into("<ii", data, 18, 1000, 1000)  # within the limit, but no data for it
    save("bad_bmp_short_claim.bmp", bytes(data))
    os.remove(os.path.join(OUT, "bmp24_cut.bmp"))


# ---- the others ----

def make_others():
    rgb, rgba, p = rgb_image(), rgba_image(), p_image()
    # PNG of every colour type
    pillow("png_rgb.png", rgb, format="PNG")
    pillow("png_rgba.png", rgba, format="PNG")
    pillow("png_p8.png", p, format="PNG")
    pillow("png_p1.png", p, format="PNG", bits=1)
    pillow("png_p2.png", p, format="PNG", bits=2)
    pillow("png_p4.png", p, format="PNG", bits=4)
    pillow("png_p_trns.png", p, format="PNG", transparency=0)
    pillow("png_grey.png", rgb.convert("L"), format="PNG")
    grey16 = Image.new("I;16", (W, H))
    grey16.putdata([65535 if F[y][x] == "#" else 0x4000 for y in range(H) for x in range(W)])
    pillow("png_grey16.png", grey16, format="PNG")
    pillow("png_greyalpha.png", rgba.convert("LA"), format="PNG")
    pillow("png_rgb_trns.png", rgb, format="PNG", transparency=(0, 0, 255))
    # A BMP holding a PNG (BI_PNG) is read as the PNG
    png = open(os.path.join(OUT, "png_rgb.png"), "rb").read()
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 0, 5, len(png), 0, 0, 0, 0)
    save("bmp_png.bmp", b"BM" + struct.pack("<IHHI", 54 + len(png), 0, 0, 54) + info + png)
    for n in ("png_grey.png", "png_greyalpha.png"):
        reference(n)
    # Pillow narrows 16-bit grey by clipping: the reference is written here.
    save("png_grey16.png.rgba", struct.pack("<II", W, H) + b"".join(
        bytes((255, 255, 255, 255)) if F[y][x] == "#" else bytes((64, 64, 64, 255))
        for y in range(H) for x in range(W)))
    # JPEG: decoded by Pillow (the same libjpeg) for the expected pixels
    big = rgb.resize((W * 8, H * 8), Image.NEAREST)
    for name, im, kw in [("jpeg_baseline.jpg", big, {}),
                         ("jpeg_progressive.jpg", big, {"progressive": True}),
                         ("jpeg_grey.jpg", big.convert("L"), {}),
                         ("jpeg_cmyk.jpg", big.convert("CMYK"), {})]:
        pillow(name, im, format="JPEG", quality=90, **kw)
        reference(name)
    base = open(os.path.join(OUT, "jpeg_baseline.jpg"), "rb").read()
    sos = base.index(b"\xff\xda")
    save("bad_jpeg_cut_with_eoi.jpg", base[:sos + 40] + b"\xff\xd9")
    save("bad_jpeg_cut.jpg", base[:sos + 40])
    # GIF: first frame, transparency, interlacing
    pillow("gif_plain.gif", p, format="GIF", interlace=False)
    pillow("gif_interlaced.gif", p.resize((W, 20), Image.NEAREST), format="GIF", interlace=True)
    reference("gif_interlaced.gif")
    pillow("gif_trns.gif", p, format="GIF", transparency=0)
    second = p.copy()
    second.putdata([1] * (W * H))
    buf = io.BytesIO()
    p.save(buf, format="GIF", save_all=True, append_images=[second])
    save("gif_two_frames.gif", buf.getvalue())
    # TIFF through libtiff
    pillow("tiff_raw.tif", rgb, format="TIFF")
    pillow("tiff_lzw.tif", rgb, format="TIFF", compression="tiff_lzw")
    pillow("tiff_deflate.tif", rgb, format="TIFF", compression="tiff_adobe_deflate")
    pillow("tiff_packbits.tif", rgb, format="TIFF", compression="packbits")
    pillow("tiff_palette.tif", p, format="TIFF")
    pillow("tiff_rgba.tif", rgba, format="TIFF")
    # PNM: binary by Pillow, ASCII and 16-bit by hand
    pillow("pnm_p6.ppm", rgb, format="PPM")
    pillow("pnm_p5.pgm", rgb.convert("L"), format="PPM")
    pillow("pnm_p4.pbm", rgb.convert("L").point(lambda v: 255 if v > 40 else 0).convert("1"), format="PPM")
    reference("pnm_p5.pgm")
    reference("pnm_p4.pbm")
    px = [colour(x, y) for y in range(H) for x in range(W)]
    save("pnm_p3.ppm", ("P3\n# a comment\n%d %d\n255\n" % (W, H) +
                        "\n".join(" ".join("%d %d %d" % c for c in px[y * W:(y + 1) * W]) for y in range(H)) + "\n").encode())
    save("pnm_p6_16.ppm", b"P6 %d %d 65535\n" % (W, H) + b"".join(struct.pack(">3H", *(v * 257 for v in c)) for c in px))
    save("pnm_p1.pbm", ("P1\n%d %d\n" % (W, H) + "\n".join("".join("1" if F[y][x] == "#" else "0" for x in range(W)) for y in range(H))).encode())
    save("pnm_p2.pgm", ("P2 %d %d 15\n" % (W, H) + " ".join("15" if F[y][x] == "#" else "3" for y in range(H) for x in range(W))).encode())
    reference("pnm_p1.pbm")
    reference("pnm_p2.pgm")
    # PCX: 1, 8 and 24 bits by Pillow
    pillow("pcx_p8.pcx", p, format="PCX")
    pillow("pcx_rgb.pcx", rgb, format="PCX")
    pillow("pcx_1.pcx", rgb.convert("L").point(lambda v: 255 if v > 40 else 0).convert("1"), format="PCX")
    reference("pcx_1.pcx")
    # PCX of 16 colours in four 1-bit planes (EGA), by hand: index 1 (red)
    # sets plane 0 only.
    bpl = 2
    pal = bytes((0, 0, 255, 255, 0, 0)) + b"\0" * 42
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 1, 0, 0, W - 1, H - 1, 72, 72) + pal
    head += struct.pack("<BBHH", 0, 4, bpl, 1) + b"\0" * 58
    body = bytearray()
    for y in range(H):
        plane0 = pack_row([1 if F[y][x] == "#" else 0 for x in range(W)], 1).ljust(bpl, b"\0")
        for b in plane0 + b"\0" * (3 * bpl):
            body += bytes((0xC1, b)) if b >= 0xC0 else bytes((b,))
    save("pcx_ega.pcx", head + bytes(body))
    # TGA: plain, RLE, both origins, alpha, grey, colour-mapped
    pillow("tga_rgb.tga", rgb, format="TGA")
    pillow("tga_rgb_rle.tga", rgb, format="TGA", compression="tga_rle")
    pillow("tga_rgb_top.tga", rgb, format="TGA", orientation=1)
    pillow("tga_rgba_rle_top.tga", rgba, format="TGA", compression="tga_rle", orientation=1)
    pillow("tga_grey.tga", rgb.convert("L"), format="TGA")
    pillow("tga_p.tga", p, format="TGA")
    reference("tga_grey.tga")
    # ICO: a BMP image (with and without hidden pixels) and a PNG image; the largest is read
    small = p.resize((4, 3))
    for name, fmt in (("ico_bmp.ico", "bmp"), ("ico_png.ico", "png")):
        buf = io.BytesIO()
        rgba.save(buf, format="ICO", sizes=[(W, H)], bitmap_format=fmt)
        save(name, buf.getvalue())
    buf = io.BytesIO()
    rgba.resize((16, 16), Image.NEAREST).save(buf, format="ICO", sizes=[(16, 16), (8, 8)], bitmap_format="bmp")
    save("ico_two_sizes.ico", buf.getvalue())
    reference("ico_two_sizes.ico")
    data = bytearray(open(os.path.join(OUT, "ico_bmp.ico"), "rb").read())
    data[2] = 2  # a cursor: the bit count field is the hot spot
    struct.pack_into("<HH", data, 10, 3, 2)
    save("cur_bmp.cur", bytes(data))
    # Limits: a tiny PNG declaring 37000 x 38000, and one the data cannot fill
    def png_header(w, h):
        import zlib
        ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 10)) + chunk(b"IEND", b"")
    save("bad_png_huge.png", png_header(37000, 38000))
    save("bad_png_short_claim.png", png_header(4000, 4000))


# ---- orientation, TIFF kinds, damaged TIFF and JPEG ----

def hand_tiff(name, width, height, photometric, bits, samples, planes_data, extra=None,
              planar=1, sample_format=1, compression=1, more=()):
    """A little-endian TIFF of one strip per plane, its data as given
    (compressed already when compression says so)."""
    tags = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples),
            (259, 3, [compression]), (262, 3, [photometric]), (277, 3, [samples]),
            (278, 4, [height]), (284, 3, [planar]), (339, 3, [sample_format] * samples)]
    if extra is not None:
        tags.append((338, 3, [extra]))
    tags += list(more)
    offset = 8
    data = b"".join(planes_data)
    strip_offsets, at = [], offset
    for d in planes_data:
        strip_offsets.append(at)
        at += len(d)
    tags += [(273, 4, strip_offsets), (279, 4, [len(d) for d in planes_data])]
    tags.sort()
    ifd_at = offset + len(data) + (len(data) & 1)
    extra_at = ifd_at + 2 + 12 * len(tags) + 4
    entries, blobs = b"", b""
    for tag, typ, values in tags:
        size = {3: 2, 4: 4, 5: 8}[typ]
        packed = b"".join(struct.pack("<I", v) if typ == 4 else struct.pack("<H", v) if typ == 3
                          else struct.pack("<II", *v) for v in values)
        if len(packed) <= 4:
            entries += struct.pack("<HHI", tag, typ, len(values)) + packed.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, typ, len(values), extra_at + len(blobs))
            blobs += packed
    body = b"II*\0" + struct.pack("<I", ifd_at) + data + b"\0" * (len(data) & 1)
    body += struct.pack("<H", len(tags)) + entries + b"\0\0\0\0" + blobs
    save(name, body)
    return body


def rgba_reference(name, width, height, pixels):
    save(name + ".rgba", struct.pack("<II", width, height) + b"".join(bytes(p) for p in pixels))


# Pillow's transposition that shows a picture stored in orientation n.
SHOW = {2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM,
        5: Image.TRANSPOSE, 6: Image.ROTATE_270, 7: Image.TRANSVERSE, 8: Image.ROTATE_90}
# ...and the one that stores an upright picture so.
STORE = {2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM,
         5: Image.TRANSPOSE, 6: Image.ROTATE_90, 7: Image.TRANSVERSE, 8: Image.ROTATE_270}


def exif_orientation(n, big_endian):
    order = ">" if big_endian else "<"
    ifd = struct.pack(order + "H", 1) + struct.pack(order + "HHIHH", 0x0112, 3, 1, n, 0)
    return b"Exif\0\0" + (b"MM\0*" if big_endian else b"II*\0") + struct.pack(order + "I", 8) + ifd + b"\0\0\0\0"


def make_oriented():
    rgb = rgb_image()
    big = rgb.resize((W * 8, H * 8), Image.NEAREST)
    for n in range(1, 9):
        stored = rgb.transpose(STORE[n]) if n > 1 else rgb
        pillow("tiff_orient%d.tif" % n, stored, format="TIFF", tiffinfo={274: n})
        name = "jpeg_orient%d.jpg" % n
        pillow(name, big.transpose(STORE[n]) if n > 1 else big, format="JPEG", quality=90,
               exif=exif_orientation(n, big_endian=n % 2 == 1))
        im = Image.open(os.path.join(OUT, name))
        save(name + ".stored.rgba", struct.pack("<II", *im.size) + im.convert("RGBA").tobytes())
        im = ImageOps.exif_transpose(im).convert("RGBA")
        save(name + ".rgba", struct.pack("<II", *im.size) + im.tobytes())
        save("tiff_orient%d.tif.stored.rgba" % n, struct.pack("<II", *stored.size) + stored.convert("RGBA").tobytes())


def lab_to_srgb(L, a, b):
    """CIELab relative to D50 to sRGB: Bradford adaptation to D65, the sRGB
    matrix and curve (the textbook formulas)."""
    def f_inv(t):
        return t ** 3 if t > 6 / 29 else 3 * (6 / 29) ** 2 * (t - 4 / 29)
    fy = (L + 16) / 116
    xyz = [0.96422 * f_inv(fy + a / 500), f_inv(fy), 0.82521 * f_inv(fy - b / 200)]
    bradford = [[0.9555766, -0.0230393, 0.0631636], [-0.0282895, 1.0099416, 0.0210077],
                [0.0122982, -0.0204830, 1.3299098]]
    to_rgb = [[3.2404542, -1.5371385, -0.4985314], [-0.9692660, 1.8760108, 0.0415560],
              [0.0556434, -0.2040259, 1.0572252]]
    mul = lambda m, v: [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]
    def curve(c):
        c = min(1.0, max(0.0, c))
        return round(255 * (12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055))
    return [curve(c) for c in mul(to_rgb, mul(bradford, xyz))]


def make_tiff_kinds():
    # Grey and alpha, alpha not multiplied in (Pillow writes it so)
    la = Image.new("LA", (4, 1))
    la.putdata([(100, 255), (100, 128), (200, 0), (50, 64)])
    pillow("tiff_grey_alpha.tif", la, format="TIFF")
    rgba_reference("tiff_grey_alpha.tif", 4, 1, [(100, 100, 100, 255), (100, 100, 100, 128),
                                                 (200, 200, 200, 0), (50, 50, 50, 64)])
    # Grey and alpha multiplied in, planes apart: 20 at alpha 40 is 127.5
    hand_tiff("tiff_grey_alpha_assoc.tif", 3, 1, 1, 8, 2, [bytes((20, 200, 0)), bytes((40, 255, 0))],
              extra=1, planar=2)
    rgba_reference("tiff_grey_alpha_assoc.tif", 3, 1, [(127, 127, 127, 40), (200, 200, 200, 255),
                                                       (0, 0, 0, 0)])
    # 16-bit grey, unsigned and signed (the most negative value black)
    grey16 = [0, 257 * 100, 65535, 32768]
    hand_tiff("tiff_grey16.tif", 4, 1, 1, 16, 1, [struct.pack("<4H", *grey16)])
    rgba_reference("tiff_grey16.tif", 4, 1, [(v // 257,) * 3 + (255,) for v in grey16])
    signed16 = [-32768, 0, 32767, -1]
    hand_tiff("tiff_grey16_signed.tif", 4, 1, 1, 16, 1, [struct.pack("<4h", *signed16)], sample_format=2)
    rgba_reference("tiff_grey16_signed.tif", 4, 1, [(round((v + 32768) / 257),) * 3 + (255,) for v in signed16])
    # 16-bit RGBA with alpha multiplied in: colours divided back at full precision
    straight = [(65535, 0, 0, 65535), (40000, 20000, 1000, 30000), (65535, 65535, 65535, 300),
                (12345, 54321, 30000, 1), (0, 0, 0, 0)]
    stored = []
    for r, g, b, a in straight:
        stored += [round(c * a / 65535) for c in (r, g, b)] + [a]
    hand_tiff("tiff_rgba16_assoc.tif", 5, 1, 2, 16, 4, [struct.pack("<20H", *stored)], extra=1)
    expected = []
    for i, (r, g, b, a) in enumerate(straight):
        pr, pg, pb, pa = stored[4 * i:4 * i + 4]
        expected.append(tuple(round(min(65535, c * 65535 / pa) / 257) if pa else 0 for c in (pr, pg, pb))
                        + (round(pa / 257),))
    rgba_reference("tiff_rgba16_assoc.tif", 5, 1, expected)
    # CIELab (D50, as Photoshop writes it): white, mid grey, a red, a green, a blue
    lab = [(255, 0, 0), (128, 0, 0), (128, 80, 60), (170, -60, 50), (80, 20, -60)]
    hand_tiff("tiff_cielab.tif", 5, 1, 8, 8, 3, [b"".join(struct.pack("<Bbb", *p) for p in lab)])
    save("tiff_cielab.tif.rgba", struct.pack("<II", 5, 1) + b"".join(
        bytes(lab_to_srgb(L * 100 / 255, a, b)) + b"\xff" for L, a, b in lab))
    # A tall picture in one Deflate strip, as the module writes TIFF
    tall_w, tall_h = 9, 3000
    rows = [bytes(((y * 7 + x * 31) % 256, (y // 3 + x) % 256, (x * y) % 256) * 1)
            for y in range(tall_h) for x in range(tall_w)]
    hand_tiff("tiff_tall_deflate.tif", tall_w, tall_h, 2, 8, 3, [zlib.compress(b"".join(rows), 6)],
              compression=8)
    rgba_reference("tiff_tall_deflate.tif", tall_w, tall_h, [tuple(p) + (255,) for p in rows])


def make_damaged():
    # 32 bytes spoilt in the middle of a Deflate strip
    noise = Image.effect_noise((64, 64), 60).convert("RGB")
    data = bytearray(pillow("deflate_ok.tif", noise, format="TIFF", compression="tiff_adobe_deflate"))
    im = Image.open(os.path.join(OUT, "deflate_ok.tif"))
    start, length = im.tag_v2[273][0], im.tag_v2[279][0]
    middle = start + length // 2
    data[middle:middle + 32] = bytes((b ^ 0x5A) for b in data[middle:middle + 32])
    save("bad_tiff_deflate_spoilt.tif", bytes(data))
    os.remove(os.path.join(OUT, "deflate_ok.tif"))
    # A file of a few hundred bytes whose one LZW strip does not decode
    garbage = bytes((i * 73 + 41) % 256 for i in range(150))
    hand_tiff("bad_tiff_undecodable.tif", 2000, 2000, 1, 1, 1, [garbage], compression=5)
    # ...and one whose 2000 strips all point at the same bytes
    body = bytearray(hand_tiff("bad_tiff_shared_strips.tif", 2000, 2000, 1, 1, 1, [garbage], compression=5))
    tags = [(256, 4, [2000]), (257, 4, [2000]), (258, 3, [1]), (259, 3, [5]), (262, 3, [1]),
            (273, 4, [8] * 2000), (277, 3, [1]), (278, 4, [1]), (279, 4, [150] * 2000)]
    ifd_at = 8 + len(garbage)
    extra_at = ifd_at + 2 + 12 * len(tags) + 4
    entries, blobs = b"", b""
    for tag, typ, values in tags:
        packed = b"".join(struct.pack("<I" if typ == 4 else "<H", v) for v in values)
        if len(packed) <= 4:
            entries += struct.pack("<HHI", tag, typ, len(values)) + packed.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, typ, len(values), extra_at + len(blobs))
            blobs += packed
    save("bad_tiff_shared_strips.tif", b"II*\0" + struct.pack("<I", ifd_at) + garbage +
         struct.pack("<H", len(tags)) + entries + b"\0\0\0\0" + blobs)
    # Old-style JPEG in TIFF (libtiff's test image, its licence beside it)
    here = os.path.dirname(os.path.abspath(__file__))
    ojpeg = "ojpeg_zackthecat_subsamp22_single_strip.tiff"
    save("tiff_ojpeg.tif", open(os.path.join(here, "data", ojpeg), "rb").read())
    reference("tiff_ojpeg.tif")


os.makedirs(OUT, exist_ok=True)
make_bmps()
make_others()
make_oriented()
make_tiff_kinds()
make_damaged()
