"""What `zelexport save` writes: sizes from --resize, parts from --crop, JPEG
quality, grey JPEGs, the standard streams, and names that the module would
otherwise have taken for the clipboard or changed without a word."""
import io
import os
import shutil

from PIL import Image

from run_table import Case

# grid20x16.bmp: pixel (x, y) is red 10x, green 15y, blue 99.


def grid(x, y):
    return (10 * x, 15 * y, 99)


def pixels(path_or_bytes):
    src = io.BytesIO(path_or_bytes) if isinstance(path_or_bytes, bytes) else path_or_bytes
    with Image.open(src) as im:
        rgb = im.convert("RGB")
        return im.format, rgb.size, [[rgb.getpixel((x, y)) for x in range(rgb.width)] for y in range(rgb.height)]


def expect_size(name, fmt, size):
    def check(ctx):
        got_fmt, got_size, _ = pixels(os.path.join(ctx.work, name))
        if (got_fmt, got_size) != (fmt, size):
            raise AssertionError(f"{name}: {got_fmt} {got_size}, expected {fmt} {size}")
    return check


def expect_grid_part(name, left, top, width, height):
    def check(ctx):
        _, size, rows = pixels(os.path.join(ctx.work, name))
        if size != (width, height):
            raise AssertionError(f"{name}: size {size}, expected {(width, height)}")
        for y in range(height):
            for x in range(width):
                if rows[y][x] != grid(left + x, top + y):
                    raise AssertionError(f"{name}: ({x}, {y}) is {rows[y][x]}, expected {grid(left + x, top + y)}")
    return check


def same_as_f24(name=None):
    def check(ctx):
        got = ctx.stdout if name is None else os.path.join(ctx.work, name)
        _, size, rows = pixels(got)
        _, ref_size, ref = pixels(ctx.data_path("f24.bmp"))
        if size != ref_size or rows != ref:
            raise AssertionError(f"{name or 'standard output'}: not the F of f24.bmp")
    return check


def jpeg_quality_tables(name, all_ones):
    def check(ctx):
        with Image.open(os.path.join(ctx.work, name)) as im:
            table = list(im.quantization[0])
        if all(v == 1 for v in table) != all_ones:
            raise AssertionError(f"{name}: quantisation table {table[:8]}...")
    return check


def jpeg_mode(name, mode):
    def check(ctx):
        with Image.open(os.path.join(ctx.work, name)) as im:
            if (im.format, im.mode) != ("JPEG", mode):
                raise AssertionError(f"{name}: {im.format} {im.mode}, expected JPEG {mode}")
    return check


def files(*names):
    def check(ctx):
        got = sorted(os.listdir(ctx.work))
        if got != sorted(names):
            raise AssertionError(f"files {got}, expected {sorted(names)}")
    return check


def both(*checks):
    def check(ctx):
        for c in checks:
            c(ctx)
    return check


def keep_file(ctx):
    with open(os.path.join(ctx.work, "out.png"), "w") as f:
        f.write("the user's own file")


def file_kept(ctx):
    with open(os.path.join(ctx.work, "out.png")) as f:
        if f.read() != "the user's own file":
            raise AssertionError("out.png was changed")
    files("out.png")(ctx)


def read_only_folder(ctx):
    """A folder the program may not write in, and the program where another
    user can run it (root writes anywhere: it runs as nobody then)."""
    os.makedirs(os.path.join(ctx.work, "bin"))
    for name in ("zelexport", "zelimageexport.so"):
        shutil.copy(os.path.join(os.path.dirname(ctx.exe), name), os.path.join(ctx.work, "bin", name))
    os.mkdir(os.path.join(ctx.work, "ro"), 0o555)
    os.chmod(os.path.join(ctx.work, "ro"), 0o555)


def as_other_user(ctx):
    program = os.path.join(ctx.work, "bin", "zelexport")
    if os.geteuid() == 0:
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program]
    return [program]


# turned.tif: stored 3 x 2, rows red green blue / white black grey, with
# Orientation 6: shown turned a quarter clockwise, 2 x 3.
STORED = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(255, 255, 255), (0, 0, 0), (128, 128, 128)]]


def turned_tiff(ctx):
    im = Image.new("RGB", (3, 2))
    im.putdata([c for row in STORED for c in row])
    im.save(os.path.join(ctx.work, "turned.tif"), tiffinfo={274: 6})


def expect_rows(name, rows):
    def check(ctx):
        _, size, got = pixels(os.path.join(ctx.work, name))
        if got != rows:
            raise AssertionError(f"{name}: {size} {got}, expected {rows}")
    return check


SHOWN = [[STORED[1][0], STORED[0][0]], [STORED[1][1], STORED[0][1]], [STORED[1][2], STORED[0][2]]]


def f24_bytes(ctx):
    with open(ctx.data_path("f24.bmp"), "rb") as f:
        return f.read()


G = "save @DATA@/grid20x16.bmp"
CASES = [
    # --resize: one side follows the aspect ratio, both fit inside, ! exactly;
    # sides rounded to the nearest pixel, at least 1.
    Case("orientation_applied", "save @WORK@/turned.tif out.png", setup=turned_tiff,
         check=expect_rows("out.png", SHOWN)),
    Case("no_auto_orient", "save @WORK@/turned.tif out.png --no-auto-orient", setup=turned_tiff,
         check=expect_rows("out.png", STORED)),
    Case("no_auto_orient_batch", "save @WORK@/turned.tif --out-dir o --format png --no-auto-orient",
         setup=turned_tiff, stderr=["zelexport: 1 of 1 saved into o"], check=expect_rows("o/turned.png", STORED)),
    Case("resize_width", G + " out.png --resize 10x", check=expect_size("out.png", "PNG", (10, 8))),
    Case("resize_height", G + " out.png --resize x4", check=expect_size("out.png", "PNG", (5, 4))),
    Case("resize_lone_number", G + " out.png --resize 40", check=expect_size("out.png", "PNG", (40, 32))),
    Case("resize_rounds", G + " out.png --resize 7x", check=expect_size("out.png", "PNG", (7, 6))),
    Case("resize_fit_width_limits", G + " out.png --resize 10x10", check=expect_size("out.png", "PNG", (10, 8))),
    Case("resize_fit_height_limits", G + " out.png --resize 100x4", check=expect_size("out.png", "PNG", (5, 4))),
    Case("resize_at_least_one", G + " out.png --resize 1x1", check=expect_size("out.png", "PNG", (1, 1))),
    Case("resize_exact", G + " out.png --resize=30x6!", check=expect_size("out.png", "PNG", (30, 6))),
    Case("icon_32", G + " icon.ico --resize 32x32!", check=expect_size("icon.ico", "ICO", (32, 32))),
    # --crop: exactly the part asked, also one pixel wide at an edge, and
    # limited to the picture as the module limits it.
    Case("crop", G + " out.png --crop 3x4+2+3", check=expect_grid_part("out.png", 2, 3, 3, 4)),
    Case("crop_column_right_edge", G + " out.png --crop 1x4+19+2", check=expect_grid_part("out.png", 19, 2, 1, 4)),
    Case("crop_column_left_edge", G + " out.png --crop 1x4+0+2", check=expect_grid_part("out.png", 0, 2, 1, 4)),
    Case("crop_row_bottom_edge", G + " out.png --crop 5x1+3+15", check=expect_grid_part("out.png", 3, 15, 5, 1)),
    Case("crop_past_the_edge", G + " out.png --crop 10x10+15+10", check=expect_grid_part("out.png", 15, 10, 5, 6)),
    Case("crop_negative_offset", G + " out.png --crop 4x4-2-1", check=expect_grid_part("out.png", 0, 0, 2, 3)),
    Case("rect_still_inclusive", G + " out.png --rect 2,3,4,6", check=expect_grid_part("out.png", 2, 3, 3, 4)),
    # The fit is worked out on the part that is kept.
    Case("crop_then_resize", G + " out.png --crop 10x4+0+0 --resize 5x",
         check=expect_size("out.png", "PNG", (5, 2))),
    # --quality reaches the JPEG writer; 100 gives tables of ones.
    Case("quality_100", "save @DATA@/f24.bmp out.jpg --quality 100", check=jpeg_quality_tables("out.jpg", True)),
    Case("quality_50", "save @DATA@/f24.bmp out.jpg --quality=50", check=jpeg_quality_tables("out.jpg", False)),
    Case("quality_out_of_range", "save @DATA@/f24.bmp out.jpg --quality 101", exit=1,
         stderr=["zelexport: --quality 101 refused: error 11: Value of variable can not be used; "
                 "zelJPGCompressRate accepts 0 to 100"], check=files()),
    # Grey JPEG: only from 8 bits, so a true-colour picture gets a warning.
    Case("grey_jpeg_true_colour", "save @DATA@/f24.bmp out.jpg --set zelJPGUseGrayScale=#TRUE",
         stderr=["zelexport: warning: zelJPGUseGrayScale=#TRUE makes a grey JPEG only from a picture of at most "
                 "8 bits; this one has 24, so the JPEG is in colour (add --depth 8 for grey)"],
         check=jpeg_mode("out.jpg", "RGB")),
    Case("grey_jpeg_depth_8", "save @DATA@/f24.bmp out.jpg --depth 8 --set zelJPGUseGrayScale=#TRUE",
         check=jpeg_mode("out.jpg", "L")),
    # A value the module takes while recording an error is reported.
    Case("set_taken_with_error", "save @DATA@/f24.bmp out.png --set 'zelICOTranMaskRGB=[10, 300, 30]'",
         stderr=["zelexport: warning: --set zelICOTranMaskRGB=[10, 300, 30] was taken with error 11: Value of "
                 "variable can not be used; stored as [10, 0, 30]; zelICOTranMaskRGB accepts a list of 3 or more "
                 "integers, each 0 to 255"], check=files("out.png")),
    # OUTPUT is always a path: names the module takes for the clipboard are files.
    Case("clipboard_like_name", "save @DATA@/f24.bmp clipboard-backup.png", check=same_as_f24("clipboard-backup.png")),
    Case("clipboard_like_name_case", "save @DATA@/f24.bmp Clipboard.jpg", check=files("Clipboard.jpg")),
    Case("clipboard_like_name_in_folder", "save @DATA@/f24.bmp @WORK@/CLIPBOARDS.bmp", check=same_as_f24("CLIPBOARDS.bmp")),
    # A name the module changes is told.
    Case("pnm_renamed", "save @DATA@/f24.bmp out.pgm",
         stderr=["zelexport: wrote out.ppm, not out.pgm (a PNM file is named after its kind: .pbm 1 bit, "
                 ".pgm grey, .ppm colour)"], check=both(files("out.ppm"), same_as_f24("out.ppm"))),
    Case("pnm_kept", "save @DATA@/f24.bmp --depth 1 out.pbm", check=files("out.pbm")),
    # A failed save leaves the user's file as it was.
    Case("failed_save_keeps_file", "save @DATA@/f24.bmp out.png --width 10", exit=1, setup=keep_file,
         stderr=["zelexport: error 14: Failed to create image"], check=file_kept),
    Case("output_is_folder", "save @DATA@/f24.bmp @WORK@", exit=1,
         stderr=["zelexport: @WORK@ is a folder (several inputs go into a folder with --out-dir)"]),
    Case("name_too_long", "save @DATA@/f24.bmp " + "n" * 252 + ".png", exit=1,
         stderr=["zelexport: cannot save " + "n" * 252 + ".png: name too long (256 bytes, at most 255)"],
         check=files()),
    # The causes the host can tell.
    Case("read_only_folder", "save @DATA@/f24.bmp ro/out.png", setup=read_only_folder, exe=as_other_user, exit=1,
         stderr=["zelexport: cannot save ro/out.png: folder ro is not writable"]),
    Case("device_full", "save @DATA@/f24.bmp /dev/full --format png", exit=1,
         stderr=["zelexport: cannot write /dev/full: No space left on device"]),
    # Standard streams: - reads standard input, - writes standard output.
    Case("stdin", "save - out.png", stdin=f24_bytes, check=same_as_f24("out.png")),
    Case("stdout_symbol", "save @DATA@/f24.bmp - --format zelPNG", binary_stdout=True,
         check=both(same_as_f24(), files())),
    Case("stdout_extension", "save @DATA@/f24.bmp - --format tga", binary_stdout=True, check=same_as_f24()),
    Case("pipe_through", "save - - --format bmp", stdin=f24_bytes, binary_stdout=True, check=same_as_f24()),
    Case("stdout_device", "save @DATA@/f24.bmp /dev/stdout --format zelPNM", binary_stdout=True,
         check=both(same_as_f24(), lambda ctx: not os.path.exists("/dev/stdout.ppm") or (_ for _ in ()).throw(
             AssertionError("/dev/stdout.ppm was made")))),
    Case("stdin_unreadable", "save - out.png", stdin=b"not a picture", exit=2,
         stderr=["zelexport: cannot read standard input: ..."], check=files()),
    # --format takes an extension as well as a symbol.
    Case("format_extension", "save @DATA@/f24.bmp out.dat --format png",
         check=both(files("out.dat"), expect_size("out.dat", "PNG", (6, 5)))),
    Case("format_extension_tiff", "save @DATA@/f24.bmp picture --format tiff",
         check=expect_size("picture", "TIFF", (6, 5))),
]
