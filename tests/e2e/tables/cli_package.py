"""The package: where zelexport finds the module, --version from the module
itself, `cmake --install`, and documentation that matches the program."""
import os
import re
import shutil
import subprocess

from run_table import Case

SOURCE = os.environ.get("ZEL_SOURCE_DIR", "")
BUILD = os.environ.get("ZEL_BUILD_DIR", "")
MODULE = os.path.join(BUILD, "standalone", "zelimageexport.so")


def lonely_program(ctx):
    """zelexport copied into a folder of its own, without the module."""
    os.makedirs(os.path.join(ctx.work, "bin"))
    shutil.copy(ctx.exe, os.path.join(ctx.work, "bin", "zelexport"))


def lonely(ctx):
    return os.path.join(ctx.work, "bin", "zelexport")


def install(ctx):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", os.path.join(ctx.work, "prefix")],
                   check=True, capture_output=True)


def installed(ctx):
    return os.path.join(ctx.work, "prefix", "bin", "zelexport")


def installed_files(ctx):
    for name in ("bin/zelexport", "lib/zelimageexport/zelimageexport.so", "share/man/man1/zelexport.1"):
        if not os.path.isfile(os.path.join(ctx.work, "prefix", name)):
            raise AssertionError(f"{name} not installed")


def saved(name):
    def check(ctx):
        if not os.path.isfile(os.path.join(ctx.work, name)):
            raise AssertionError(f"{name} not written")
    return check



def documented(doc):
    def check(ctx):
        with open(os.path.join(SOURCE, doc), encoding="utf-8") as f:
            text = f.read().replace("\\-", "-")
        missing = []
        for command in ("save", "run"):
            out = subprocess.run([ctx.exe, command, "--help"], capture_output=True, text=True).stdout
            for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", out)) - {"--help"}):
                if not re.search(re.escape(option) + r"(?![\w-])", text):
                    missing.append(f"{command} {option}")
        if missing:
            raise AssertionError(f"{doc} lacks {', '.join(missing)}")
    return check


def readme_clone(ctx):
    """A fresh clone as far as the examples need: the sample and the build."""
    shutil.copytree(os.path.join(SOURCE, "samples"), os.path.join(ctx.work, "samples"))
    os.symlink(BUILD, os.path.join(ctx.work, "build"))
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"From a fresh clone, after `scripts/demo`:\n\n```sh\n(.*?)```", text, re.S)
    if not block:
        raise AssertionError("README: no examples block")
    with open(os.path.join(ctx.work, "examples.sh"), "w") as f:
        f.write("set -e\n" + block.group(1))


def readme_results(ctx):
    for name in ("sample.png", "sample.jpg", "icon.ico", "thumb.png", "corner.png", "grey.jpg",
                 "sample8.bmp", "sample.tif", "from-tiff.png", "converted/sample.jpg", "converted/thumb.jpg",
                 "converted/corner.jpg", "piped.png"):
        if not os.path.isfile(os.path.join(ctx.work, name)):
            raise AssertionError(f"README example did not write {name}")


CASES = [
    Case("version", "--version", stdout=["zelexport 1.0.2 (image export module 1.02)"]),
    Case("version_no_module", "--version", env={"ZEL_MODULE": "@WORK@/none.so"}, exit=1,
         stdout=["zelexport 1.0.2 (no module)"], stderr=["zelexport: cannot load module @WORK@/none.so: ..."]),
    # Search order: --module, ZEL_MODULE, beside the program, the installed folder.
    Case("module_nowhere", "save @DATA@/f24.bmp out.png", setup=lonely_program, exe=lonely, exit=2,
         stderr=["zelexport: no module found (looked for @WORK@/bin/zelimageexport.so, "
                 "@WORK@/lib/zelimageexport/zelimageexport.so; give --module PATH or set ZEL_MODULE)"]),
    Case("module_from_environment", "save @DATA@/f24.bmp out.png", setup=lonely_program, exe=lonely,
         env={"ZEL_MODULE": MODULE}, check=saved("out.png")),
    Case("module_option_first", f"save @DATA@/f24.bmp out.png --module {MODULE}", setup=lonely_program,
         exe=lonely, env={"ZEL_MODULE": "@WORK@/none.so"}, check=saved("out.png")),
    Case("module_from_option_for_run", f"run - --module={MODULE}", setup=lonely_program, exe=lonely,
         stdin=b'x = new(xtra "ZELIMAGEEXPORT")\nput ZelGetProp(x, #zelJPGCompressRate)\n', stdout=["-- 75"]),
    # The installed program finds the installed module, and reports its version.
    Case("installed", "--version", setup=install, exe=installed,
         stdout=["zelexport 1.0.2 (image export module 1.02)"], check=installed_files),
    Case("installed_saves", "save @DATA@/f24.bmp out.png", setup=install, exe=installed, check=saved("out.png")),
    # Every option of the help is in the README and the manual.
    Case("readme_has_options", "--help", stdout=["..."], check=documented("README.md")),
    Case("manual_has_options", "--help", stdout=["..."], check=documented("standalone/zelexport.1")),
    # The README's examples run as written from a clone.
    Case("readme_examples", "@WORK@/examples.sh", setup=readme_clone, exe=lambda ctx: "bash",
         stdout=["..."], stderr=["..."], check=readme_results),
]
