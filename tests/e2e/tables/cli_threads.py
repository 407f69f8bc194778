"""ZEL_THREADS, zelexport's own variable for the module's zelThreads (the
module reads no environment): the threads a save works on, set before any
--set and given to every instance a script makes; the bytes are the same at
any count, and a value of no use is refused before anything is written."""
import os
import subprocess

from run_table import Case

SAVE_HINT = "Run 'zelexport save --help' for the options."
REFUSED = "error 11: Value of variable can not be used; zelThreads accepts 0 to 8"


def nothing_written(ctx):
    left = os.listdir(ctx.work)
    if left:
        raise AssertionError(f"files written: {left}")


def same_bytes_at_other_counts(name, *options):
    """The row saved `name` at 3 threads; 1 thread and the default (one per
    core) must write the same bytes. 800 x 600 makes three bands."""
    def check(ctx):
        with open(os.path.join(ctx.work, name), "rb") as f:
            three = f.read()
        for count in ("1", ""):
            env = {k: v for k, v in os.environ.items() if k not in ("ZEL_MODULE", "ZEL_MAX_PIXELS")}
            env["ZEL_THREADS"] = count
            other = f"other{count}-{name}"
            subprocess.run([ctx.exe, "save", ctx.data_path("f24.bmp"), other, "--resize", "800x600!",
                            *options], cwd=ctx.work, env=env, check=True, timeout=100)
            with open(os.path.join(ctx.work, other), "rb") as f:
                if f.read() != three:
                    raise AssertionError(f"{name}: ZEL_THREADS={count or '(empty)'} wrote other bytes")
    return check


RUN = """x = new(xtra "ZELIMAGEEXPORT")
y = new(xtra "ZELIMAGEEXPORT")
put ZelSetProp(y, #zelThreads, 1)
put ZelGetProp(x, #zelThreads)
put ZelGetProp(y, #zelThreads)
"""

CASES = [
    Case("save_png", "save @DATA@/f24.bmp a.png --resize 800x600!", env={"ZEL_THREADS": "3"},
         check=same_bytes_at_other_counts("a.png")),
    Case("save_pcx", "save @DATA@/f24.bmp a.pcx --resize 800x600!", env={"ZEL_THREADS": "3"},
         check=same_bytes_at_other_counts("a.pcx")),
    Case("save_8_bits", "save @DATA@/f24.bmp a.bmp --resize 800x600! --depth 8",
         env={"ZEL_THREADS": "3"}, check=same_bytes_at_other_counts("a.bmp", "--depth", "8")),
    # The module judges the count, as it would a --set.
    Case("save_refused", "save @DATA@/f24.bmp a.png", env={"ZEL_THREADS": "9"}, exit=1,
         stderr=[f"zelexport: ZEL_THREADS=9 refused: {REFUSED}"], check=nothing_written),
    Case("save_not_a_number", "save @DATA@/f24.bmp a.png", env={"ZEL_THREADS": "two"}, exit=2,
         stderr=["zelexport: ZEL_THREADS=two: not a whole number of threads (0: one per core)",
                 SAVE_HINT], check=nothing_written),
    Case("batch_not_a_number", "save @DATA@/f24.bmp @DATA@/f8.bmp --out-dir out",
         env={"ZEL_THREADS": "-1"}, exit=2,
         stderr=["zelexport: ZEL_THREADS=-1: not a whole number of threads (0: one per core)",
                 SAVE_HINT], check=nothing_written),
    # Every instance of a script starts with it; each keeps its own.
    Case("run_every_instance", "run -", env={"ZEL_THREADS": "3"}, stdin=RUN.encode(),
         stdout=["-- #TRUE", "-- 3", "-- 1"]),
    Case("run_empty_is_unset", "run -", env={"ZEL_THREADS": ""}, stdin=RUN.encode(),
         stdout=["-- #TRUE", "-- 0", "-- 1"]),
    Case("run_refused", "run -", env={"ZEL_THREADS": "9"}, stdin=RUN.encode(), exit=2,
         stderr=[f"zelexport: ZEL_THREADS=9 refused: {REFUSED}"]),
    Case("run_not_a_number", "run -", env={"ZEL_THREADS": "4 "}, stdin=RUN.encode(), exit=2,
         stderr=["zelexport: ZEL_THREADS=4 : not a whole number of threads (0: one per core)",
                 "Run 'zelexport run --help' for the options."]),
]
