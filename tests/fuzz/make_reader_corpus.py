#!/usr/bin/python3
"""Writes the seed corpus of the readers' fuzz target: the readers' test
fixtures (every format and variant, a few hundred bytes each), damaged ones
included, into corpus_readers/, and the shapes that cost a reader far more
than their size: tall TIFFs in one compressed strip, arithmetic-coded
progressive JPEGs of many scans, GIFs whose screen dwarfs their one frame.
Each stays within the target's pixel limit (1 << 20), where a reader must
still answer at once."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_readers")
MAKER = os.path.join(HERE, "..", "unit", "readers", "make_fixtures.py")


def tiff(width, height, bits, samples, compression, strip):
    """A little-endian TIFF of one strip holding `strip`, the whole picture."""
    entries = [
        (256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, compression),
        (262, 3, 2 if samples == 3 else 1), (273, 4, 0), (277, 3, samples),
        (278, 4, height), (279, 4, len(strip)),
    ]
    if samples == 3:
        entries[2] = (258, 3, 8)  # one value stands for all three samples here
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(entries)))
    for tag, kind, value in entries:
        if tag == 273:
            value = data_at
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + packed
    return bytes(out + struct.pack("<I", 0) + strip)


def packbits(raw):
    out = bytearray()
    for i in range(0, len(raw), 128):
        run = raw[i:i + 128]
        if run == run[:1] * len(run):
            out += bytes([257 - len(run), run[0]])
        else:
            out += bytes([len(run) - 1]) + run
    return bytes(out)


def rows(width, height, bytes_per_pixel):
    return b"".join(bytes(((x * 7 + y // 512) & 0xFF) for x in range(width * bytes_per_pixel))
                    for y in range(height))


def tall_tiffs():
    grey = rows(16, 65536, 1)
    flat = zlib.compress(grey, 9)
    broken = bytearray(flat)
    for i in range(len(broken) // 2, len(broken) // 2 + 32):
        broken[i] ^= 0x5A
    bits = bytes((y // 7) & 0xFF for y in range(8 * 131072))  # 64 x 131072, one bit each
    return {
        "tall_strip_deflate.tif": tiff(16, 65536, 8, 1, 8, flat),
        "tall_strip_deflate_rgb.tif": tiff(4, 65536, 8, 3, 32946, zlib.compress(rows(4, 65536, 3), 9)),
        "tall_strip_deflate_1bit.tif": tiff(64, 16384, 1, 1, 8, zlib.compress(bits[:8 * 16384], 9)),
        "tall_strip_packbits.tif": tiff(8, 65536, 8, 1, 32773, packbits(bytes(8 * 65536))),
        "tall_strip_deflate_corrupt.tif": tiff(16, 65536, 8, 1, 8, bytes(broken)),
        "tall_strip_deflate_cut.tif": tiff(16, 65536, 8, 1, 8, flat[:len(flat) // 3]),
    }


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def arithmetic_jpeg(width, height, components, ac_scans):
    """Progressive, arithmetic-coded (SOF10): a DC scan, then AC scans of the
    first component over and over, each a few bytes that code nothing."""
    out = bytearray(b"\xFF\xD8")
    out += segment(0xDB, b"\x00" + bytes([1] * 64))
    sof = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        sof += bytes([c + 1, 0x22 if components == 3 and c == 0 else 0x11, 0])
    out += segment(0xCA, sof)
    dc = bytes([components]) + b"".join(bytes([c + 1, 0]) for c in range(components))
    out += segment(0xDA, dc + b"\x00\x00\x00") + b"\x00\x00"
    for _ in range(ac_scans):
        out += segment(0xDA, b"\x01\x01\x00\x01\x3F\x00") + b"\x00\x00"
    return bytes(out + b"\xFF\xD9")


def arithmetic_jpegs():
    return {
        "jpeg_arith_progressive.jpg": arithmetic_jpeg(256, 256, 3, 2),
        "jpeg_arith_many_scans.jpg": arithmetic_jpeg(1024, 1024, 1, 600),
        "jpeg_arith_colour_scans.jpg": arithmetic_jpeg(512, 512, 3, 300),
        "jpeg_arith_huge.jpg": arithmetic_jpeg(65500, 65500, 3, 4),
    }


def gif(screen_w, screen_h, left, top):
    """A 1 x 1 frame at (left, top) on a screen of its own size, no global table."""
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0, 0, 0))
    out += b"\x2C" + struct.pack("<HHHHB", left, top, 1, 1, 0x80)  # a local table of 2
    out += b"\x00\x00\x00\xFF\xFF\xFF"
    out += b"\x02\x02\x44\x01\x00"  # code size 2: clear, 0, end
    return bytes(out + b"\x3B")


def gif_screens():
    return {
        "gif_screen_huge.gif": gif(16384, 16383, 0, 0),
        "gif_screen_at_limit.gif": gif(1024, 1024, 1023, 1023),
        "gif_screen_wide.gif": gif(65535, 16, 60000, 3),
        "gif_frame_off_screen.gif": gif(1, 1, 1000, 1000),
    }

with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["/usr/bin/python3", MAKER, tmp], check=True)
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name in sorted(os.listdir(tmp)):
        path = os.path.join(tmp, name)
        if name.endswith(".rgba") or os.path.getsize(path) > 8192:
            continue
        shutil.copy(path, os.path.join(OUT, name))
for made in (tall_tiffs(), arithmetic_jpegs(), gif_screens()):
    for name, data in made.items():
        assert len(data) <= 16384, name  # scripts/fuzz's -max_len for this target
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
