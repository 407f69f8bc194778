#!/usr/bin/python3
"""Writes what the Windows client (image_client.cpp) must see in each BMP,
ICO and CUR file under the given directories, decoded with Pillow.

    make_expectations.py OUTPUT DIR...

Cursors are decoded as icons (the same layout, with the hotspot where an
icon keeps planes and bit count) so that their AND mask counts too. A file
of several images gives one entry for each, to be loaded at its size. A
file's name may promise what it holds (check_name); a file that breaks the
promise counts as one that cannot be decoded.
Exits 1 when a file cannot be decoded or breaks its name's promise, 2 when
there is no file at all.
"""
import io
import os
import re
import struct
import sys

from PIL import Image


def token(r, g, b, a, transparent):
    if not transparent or a == 255:
        return "%02X%02X%02X" % (r, g, b)
    return "--" if a == 0 else "%02X%02X%02X%02X" % (r, g, b, a)


def rows(image, transparent):
    width, height = image.size
    rgba = image.convert("RGBA")
    out = []
    for y in range(height):
        out.append("row " + " ".join(token(*rgba.getpixel((x, y)), transparent) for x in range(width)))
    return out


def bmp_entry(path):
    data = open(path, "rb").read()
    bits = struct.unpack_from("<H", data, 28)[0]
    with Image.open(path) as image:
        image.load()
        lines = ["image bmp " + path, "size %d %d" % image.size]
        # Five bits a component: Windows and Pillow may widen them differently.
        if bits == 16:
            lines.append("tolerance 8")
        return [lines + rows(image, False) + ["end"]]


def directory(data):
    """(width, height, x, y, png) of each image in file order; x and y are the
    hotspot of a cursor."""
    out = []
    for i in range(struct.unpack_from("<H", data, 4)[0]):
        w, h, _, _, x, y, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        out.append((w or 256, h or 256, x, y, data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n"))
    return out


def check_name(name, images, decoded):
    """The promises a file's name makes: hotspot-X-Y.cur its hotspot,
    sizes-A-B-... its images (largest first, only the 256 one PNG), alpha-*
    alpha of every kind in each image (clear, partly clear, opaque)."""
    named = re.fullmatch(r"hotspot-(\d+)-(\d+)\.cur", name)
    if named and (int(named.group(1)), int(named.group(2))) != images[0][2:4]:
        raise ValueError("hotspot %s, named %s" % (images[0][2:4], name))
    named = re.search(r"sizes((?:-\d+)+)\.", name)
    if named:
        wanted = [int(n) for n in named.group(1)[1:].split("-")]
        stored = [(w, png) for w, h, _, _, png in images]
        if stored != [(n, n == 256) for n in wanted]:
            raise ValueError("images (size, PNG) %s, named %s" % (stored, name))
    if name.startswith("alpha-"):
        for image in decoded:
            alphas = set(image.convert("RGBA").getdata(3))
            if not (0 in alphas and 255 in alphas and len(alphas) > 2):
                raise ValueError("%d x %d image has alpha %s, not soft edges"
                                 % (image.size + (sorted(alphas)[:8],)))


def icon_entries(path, kind):
    data = bytearray(open(path, "rb").read())
    images = directory(data)
    if not images:
        raise ValueError("no images")
    # As Windows reads it: an icon (type 1) whose images have the bit count
    # of their own headers, whatever the directory says. Pillow takes alpha
    # from the fourth bytes of an image its directory calls 32-bit, where
    # Windows does so only when some fourth byte is not 0.
    struct.pack_into("<H", data, 2, 1)
    for i, (w, h, _, _, png) in enumerate(images):
        offset = struct.unpack_from("<I", data, 6 + 16 * i + 12)[0]
        bits = 32 if png else struct.unpack_from("<H", data, offset + 14)[0]
        if bits == 32 and not png:
            header = struct.unpack_from("<I", data, offset)[0]
            pixels = data[offset + header:offset + header + 4 * w * h]
            if not any(pixels[3::4]):
                bits = 0
        struct.pack_into("<HH", data, 6 + 16 * i + 4, 1, bits)
    entries, decoded = [], []
    with Image.open(io.BytesIO(bytes(data)), formats=["ICO"]) as ico:
        for w, h, x, y, _ in images:
            image = ico.ico.getimage((w, h)) if len(images) > 1 else ico
            image.load()
            if image.size != (w, h):
                raise ValueError("the %d x %d image decodes as %d x %d" % ((w, h) + image.size))
            decoded.append(image)
            lines = ["image %s %s" % (kind, path), "size %d %d" % image.size]
            # A file of several sizes is loaded once for each, at that size.
            if len(images) > 1:
                lines.append("load %d %d" % (w, h))
            if kind == "cur":
                lines.append("hotspot %d %d" % (x, y))
            entries.append(lines + rows(image, True) + ["end"])
    check_name(os.path.basename(path).lower(), images, decoded)
    return entries


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: make_expectations.py OUTPUT DIR...")
    entries, problems = [], []
    for top in sys.argv[2:]:
        for folder, _, names in sorted(os.walk(top)):
            for name in sorted(names):
                kind = os.path.splitext(name)[1].lower()[1:]
                if kind not in ("bmp", "ico", "cur"):
                    continue
                path = os.path.abspath(os.path.join(folder, name))
                try:
                    entries.extend(bmp_entry(path) if kind == "bmp" else icon_entries(path, kind))
                except Exception as e:  # noqa: BLE001 - every failure is reported
                    problems.append("%s: %s" % (path, e))
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        for lines in entries:
            f.write("\n".join(lines) + "\n")
    for p in problems:
        print("expectations: cannot use " + p, file=sys.stderr)
    counts = {}
    for lines in entries:
        kind = lines[0].split()[1]
        counts[kind] = counts.get(kind, 0) + 1
    print("expectations: %s" % ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items())))
    if not entries:
        return 2
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
