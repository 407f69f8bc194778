"""Several inputs into a folder (--out-dir): every input is tried, each
failure names its input, a summary closes, and the exit status says whether
all were saved."""
import os
import shutil

from PIL import Image

from run_table import Case


def copy_inputs(*names):
    def setup(ctx):
        os.makedirs(os.path.join(ctx.work, "in"))
        for n in names:
            shutil.copy(ctx.data_path(n), os.path.join(ctx.work, "in", n))
    return setup


def outputs(folder, expected):
    """expected: {name: (PIL format, size)}; nothing else in the folder."""
    def check(ctx):
        path = os.path.join(ctx.work, folder)
        got = sorted(os.listdir(path)) if os.path.isdir(path) else []
        if got != sorted(expected):
            raise AssertionError(f"{folder}: {got}, expected {sorted(expected)}")
        for name, (fmt, size) in expected.items():
            with Image.open(os.path.join(path, name)) as im:
                if (im.format, im.size) != (fmt, size):
                    raise AssertionError(f"{name}: {im.format} {im.size}, expected {fmt} {size}")
    return check


def progress(tty):
    text = tty.decode()
    for part in ("\r\x1b[K[1/2] in/f24.bmp", "\r\x1b[K[2/2] in/f8.bmp", "\r\x1b[Kzelexport: 2 of 2 saved into out\r\n"):
        if part not in text:
            raise AssertionError(f"terminal output {text!r} lacks {part!r}")
    if not text.endswith("saved into out\r\n"):
        raise AssertionError(f"terminal output {text!r} does not end with the summary")


IN = "in/f24.bmp in/f8.bmp in/grid20x16.bmp"
CASES = [
    Case("to_jpeg", f"save {IN} --out-dir jpeg --format zelJPG --quality 90", setup=copy_inputs("f24.bmp", "f8.bmp", "grid20x16.bmp"),
         stderr=["zelexport: 3 of 3 saved into jpeg"],
         check=outputs("jpeg", {"f24.jpg": ("JPEG", (6, 5)), "f8.jpg": ("JPEG", (6, 5)), "grid20x16.jpg": ("JPEG", (20, 16))})),
    Case("one_at_a_time", f"save {IN} --out-dir=png --format png -j 1", setup=copy_inputs("f24.bmp", "f8.bmp", "grid20x16.bmp"),
         stderr=["zelexport: 3 of 3 saved into png"],
         check=outputs("png", {"f24.png": ("PNG", (6, 5)), "f8.png": ("PNG", (6, 5)), "grid20x16.png": ("PNG", (20, 16))})),
    # Without --format each keeps its own extension; options apply to each.
    Case("thumbnails", "save in/f24.png in/grid20x16.bmp --out-dir thumbs --resize 4x4 --jobs 2",
         setup=copy_inputs("f24.png", "grid20x16.bmp"), stderr=["zelexport: 2 of 2 saved into thumbs"],
         check=outputs("thumbs", {"f24.png": ("PNG", (4, 3)), "grid20x16.bmp": ("BMP", (4, 3))})),
    # A failure does not stop the others; the status is the worst one.
    Case("one_unreadable", "save in/f24.bmp in/notimage.txt in/f8.bmp --out-dir out --format png",
         setup=copy_inputs("f24.bmp", "notimage.txt", "f8.bmp"), exit=2,
         stderr=["zelexport: in/notimage.txt: cannot read in/notimage.txt: ...",
                 "zelexport: 2 of 3 saved into out, 1 failed"],
         check=outputs("out", {"f24.png": ("PNG", (6, 5)), "f8.png": ("PNG", (6, 5))})),
    Case("one_refused", "save in/f24.bmp in/f8.bmp --out-dir out --format bmp --width 3",
         setup=copy_inputs("f24.bmp", "f8.bmp"), exit=1,
         stderr=["...", "zelexport: in/f24.bmp: error 14: Failed to create image", "...",
                 "zelexport: 0 of 2 saved into out, 2 failed"],
         check=outputs("out", {})),
    Case("missing_input", "save in/f24.bmp in/none.bmp --out-dir out --format png",
         setup=copy_inputs("f24.bmp"), exit=2,
         stderr=["zelexport: in/none.bmp: cannot read in/none.bmp: ...",
                 "zelexport: 1 of 2 saved into out, 1 failed"],
         check=outputs("out", {"f24.png": ("PNG", (6, 5))})),
    # On a terminal one line shows the progress, rewritten in place.
    Case("progress_on_terminal", "-qec '@EXE@ save in/f24.bmp in/f8.bmp --out-dir out --format png -j 1' /dev/null",
         setup=copy_inputs("f24.bmp", "f8.bmp"), exe=lambda ctx: "script", binary_stdout=True,
         check=lambda ctx: progress(ctx.stdout)),
    # Refused before anything is written.
    Case("same_output_twice", "save in/f24.bmp in/f24.png --out-dir out --format png",
         setup=copy_inputs("f24.bmp", "f24.png"), exit=2,
         stderr=["zelexport: in/f24.bmp and in/f24.png would both be saved as out/f24.png", "..."],
         check=outputs("out", {})),
    Case("stdin_in_batch", "save in/f24.bmp - --out-dir out", setup=copy_inputs("f24.bmp"), exit=2,
         stderr=["zelexport: standard input cannot be one of several inputs", "..."], check=outputs("out", {})),
]
