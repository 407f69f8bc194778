"""The limits on pictures: inputs and the pictures the module makes are
refused before anything is allocated, with a message that names the limit and
how to raise it; a picture over half the pixel limit is read with a warning;
a limit that does not parse is bad usage."""
import os
import struct
import zlib

from run_table import Case

HINT = "Run 'zelexport save --help' for the options."
RAISE_PIXELS = "raise it with --max-pixels or ZEL_MAX_PIXELS"


def nothing_written(ctx):
    left = [f for f in os.listdir(ctx.work) if f != "in"]
    if left:
        raise AssertionError(f"files written: {left}")


def write_input(name, data):
    def setup(ctx):
        os.makedirs(os.path.join(ctx.work, "in"))
        with open(os.path.join(ctx.work, "in", name), "wb") as f:
            f.write(data)
    return setup


# 35 bytes: a 16384 x 16383 screen around one pixel.
SCREEN_BOMB = (b"GIF89a" + struct.pack("<HH", 16384, 16383) + bytes([0x80, 0, 0]) +
               b"\0\0\0\xff\xff\xff" + b"," + struct.pack("<HHHH", 0, 0, 1, 1) + b"\0" +
               b"\x02\x02\x4c\x01\x00" + b";")


def png_chunk(kind, data, length=None):
    body = kind + data
    return struct.pack(">I", len(data) if length is None else length) + body + \
        struct.pack(">I", zlib.crc32(body))


# 57 bytes, as libpng's contrib/testpngs/crashers/huge_sCAL_chunk.png: a 1 x 1
# picture whose sCAL chunk declares a gigabyte.
CHUNK_BOMB = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 1, 3, 0, 0, 0)) +
              struct.pack(">I", 0x3FFFFFFF) + b"sCAL" + b"\0" * 8 + png_chunk(b"IEND", b""))

CASES = [
    Case("screen_bomb", "save in/bomb.gif out.png", exit=2, setup=write_input("bomb.gif", SCREEN_BOMB),
         stderr=["zelexport: cannot read in/bomb.gif: GIF: declares 16384 x 16383 pixels, more than the "
                 f"limit of 178956970 ({RAISE_PIXELS})"],
         check=nothing_written),
    Case("chunk_bomb", "save in/bomb.png out.bmp", exit=2, setup=write_input("bomb.png", CHUNK_BOMB),
         stderr=["zelexport: cannot read in/bomb.png: PNG: the sCAL chunk declares more than the "
                 "8000000 bytes one chunk may take"],
         check=nothing_written),
    # A 6 x 5 picture asked at 32000 x 33000: the module refuses the size.
    Case("scale_bomb", "save @DATA@/f24.png out.png --width 32000 --height 33000", exit=1,
         stderr=["zelexport: error 3: Could not allocate needed memory (a picture of 32000 x 33000 pixels "
                 f"is more than the limit of 178956970; {RAISE_PIXELS})"],
         check=nothing_written),
    Case("scale_over_memory", "save @DATA@/f24.png out.png --resize 8000x8000! --max-memory 64", exit=1,
         stderr=["zelexport: error 3: Could not allocate needed memory (a picture of 8000 x 8000 pixels "
                 "at 24 bits needs 184 MB, more than the memory limit of 64 MB; raise it with "
                 "--max-memory or ZEL_MAX_MEMORY)"],
         check=nothing_written),
    Case("limits_from_environment", "save @DATA@/f24.png out.png --resize 100x100!", exit=1,
         env={"ZEL_MAX_PIXELS": "9999"},
         stderr=["zelexport: error 3: Could not allocate needed memory (a picture of 100 x 100 pixels "
                 f"is more than the limit of 9999; {RAISE_PIXELS})"],
         check=nothing_written),
    # The option wins over the environment.
    Case("option_over_environment", "save @DATA@/f24.png out.png --resize 100x100! --max-pixels 10000",
         env={"ZEL_MAX_PIXELS": "9999"}),
    Case("warning_over_half", "save @DATA@/f24.png out.bmp --max-pixels 59",
         stderr=["zelexport: warning: @DATA@/f24.png holds 30 pixels, more than half the limit of 59 "
                 "(--max-pixels, ZEL_MAX_PIXELS)"]),
    Case("max_memory_bad", "save @DATA@/f24.png out.png --max-memory 2T", exit=2,
         stderr=["zelexport: --max-memory needs megabytes (a number of at least 1, or with G: gigabytes), "
                 "not 2T", HINT], check=nothing_written),
    Case("environment_pixels_bad", "save @DATA@/f24.png out.png", exit=2, env={"ZEL_MAX_PIXELS": "abc"},
         stderr=["zelexport: ZEL_MAX_PIXELS needs a number of at least 1, not abc", HINT],
         check=nothing_written),
    Case("environment_memory_bad", "save @DATA@/f24.png out.png", exit=2, env={"ZEL_MAX_MEMORY": "0"},
         stderr=["zelexport: ZEL_MAX_MEMORY needs megabytes (a number of at least 1, or with G: "
                 "gigabytes), not 0", HINT], check=nothing_written),
    Case("run_environment_bad", "run -", exit=2, stdin=b"put 1\n", env={"ZEL_MAX_PIXELS": "1e9"},
         stderr=["zelexport: ZEL_MAX_PIXELS needs a number of at least 1, not 1e9",
                 "Run 'zelexport run --help' for the options."]),
    # run hands the module the limits only when they are given.
    Case("run_module_limits", "run - --max-pixels 5000 --max-memory 2G",
         stdin=b'x = new(xtra "ZELIMAGEEXPORT")\nput ZelGetProp(x, #zelMaxPixels)\n'
               b'put ZelGetProp(x, #zelMaxMemory)\nput ZelGetProp(x, #zellasterrorcode)\n',
         stdout=["-- 5000", "-- 2048", "-- 0"]),
    Case("run_creation_values", "run -",
         stdin=b'x = new(xtra "ZELIMAGEEXPORT")\nput ZelGetProp(x, #zelMaxPixels)\n'
               b'put ZelGetProp(x, #zelMaxMemory)\n',
         stdout=["-- 2147483647", "-- 2048"]),
]
