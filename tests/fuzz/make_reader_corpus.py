#!/usr/bin/python3
"""Writes the seed corpus of the readers' fuzz target: the readers' test
fixtures (every format and variant, a few hundred bytes each), damaged ones
included, into corpus_readers/."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_readers")
MAKER = os.path.join(HERE, "..", "unit", "readers", "make_fixtures.py")

with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["/usr/bin/python3", MAKER, tmp], check=True)
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name in sorted(os.listdir(tmp)):
        path = os.path.join(tmp, name)
        if name.endswith(".rgba") or os.path.getsize(path) > 8192:
            continue
        shutil.copy(path, os.path.join(OUT, name))
