#!/usr/bin/python3
"""Writes what the Windows client (image_client.cpp) must see in each BMP,
ICO and CUR file under the given directories, decoded with Pillow.

    make_expectations.py OUTPUT DIR...

Cursors are decoded as icons (the same layout, with the hotspot where an
icon keeps planes and bit count) so that their AND mask counts too. A
cursor named hotspot-X-Y.cur must say that hotspot in its directory.
Exits 1 when a file cannot be decoded or a cursor's hotspot is not the one
its name gives, 2 when there is no file at all.
"""
import io
import os
import re
import struct
import sys

from PIL import Image


def rows(image, transparent):
    width, height = image.size
    rgba = image.convert("RGBA")
    out = []
    for y in range(height):
        tokens = []
        for x in range(width):
            r, g, b, a = rgba.getpixel((x, y))
            tokens.append("--" if transparent and a == 0 else "%02X%02X%02X" % (r, g, b))
        out.append("row " + " ".join(tokens))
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
        return lines + rows(image, False) + ["end"]


def icon_entry(path, kind):
    data = bytearray(open(path, "rb").read())
    lines = []
    if kind == "cur":
        hot_x, hot_y = struct.unpack_from("<HH", data, 10)
        named = re.fullmatch(r"hotspot-(\d+)-(\d+)\.cur", os.path.basename(path).lower())
        if named and (int(named.group(1)), int(named.group(2))) != (hot_x, hot_y):
            raise ValueError("hotspot (%d, %d), named %s" % (hot_x, hot_y, named.group(0)))
        # As an icon: type 1, one plane, the bit count of the image itself.
        offset = struct.unpack_from("<I", data, 18)[0]
        bits = struct.unpack_from("<H", data, offset + 14)[0]
        struct.pack_into("<H", data, 2, 1)
        struct.pack_into("<HH", data, 10, 1, bits)
        lines_hot = ["hotspot %d %d" % (hot_x, hot_y)]
    else:
        lines_hot = []
    with Image.open(io.BytesIO(bytes(data)), formats=["ICO"]) as image:
        image.load()
        lines = ["image %s %s" % (kind, path), "size %d %d" % image.size] + lines_hot
        return lines + rows(image, True) + ["end"]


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
                    entries.append(bmp_entry(path) if kind == "bmp" else icon_entry(path, kind))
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
