#!/usr/bin/python3
"""Runs a table of end-to-end cases of zelexport's command line.

A table is tables/<name>.py with a list CASES of Case rows: the arguments
after `zelexport` (a string split like a shell, with @DATA@, @WORK@ and
@EXE@, the program, replaced), what standard output and standard error must hold (lines, where a
line "..." stands for any number of lines and a line ending in "..." for a
line that starts so), the exit status and, optionally,
standard input, extra environment, a setup and a check run in the row's work
directory. Each row runs in a fresh directory work/<table>/<row>; every row
runs, and each failure is reported with its row's name.
"""
import argparse
import importlib.util
import os
import shlex
import shutil
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

def lines_match(want, got):
    """Line by line; a line "..." stands for any number of lines, and a line
    ending in "..." for any line that starts with the text before it."""
    if not want:
        return not got
    if want[0] == "...":
        return any(lines_match(want[1:], got[i:]) for i in range(len(got) + 1))
    head = want[0]
    same = got and (got[0].startswith(head[:-3]) if head.endswith("...") else got[0] == head)
    return bool(same) and lines_match(want[1:], got[1:])


class Case:
    def __init__(self, name, args, exit=0, stdout=(), stderr=(), stdin=None, env=None,
                 setup=None, check=None, exe=None, binary_stdout=False):
        self.name, self.args, self.exit = name, args, exit
        self.stdout, self.stderr = list(stdout), list(stderr)
        self.stdin, self.env, self.setup, self.check = stdin, env or {}, setup, check
        self.exe, self.binary_stdout = exe, binary_stdout


class Context:
    """What a row's setup and check see."""

    def __init__(self, exe, data, work):
        self.exe, self.data, self.work = exe, data, work
        self.stdout = b""

    def data_path(self, name):
        return os.path.join(self.data, name)

    def sub(self, text):
        return text.replace("@DATA@", self.data).replace("@WORK@", self.work).replace("@EXE@", self.exe)


def run_row(case, ctx):
    os.makedirs(ctx.work)
    if case.setup:
        case.setup(ctx)
    exe = case.exe(ctx) if case.exe else ctx.exe
    argv = (exe if isinstance(exe, list) else [exe]) + shlex.split(ctx.sub(case.args))
    env = dict(os.environ)
    env.pop("ZEL_MODULE", None)
    env.pop("ZEL_MAX_PIXELS", None)
    env.pop("ZEL_MAX_MEMORY", None)
    env.pop("ZEL_THREADS", None)
    env.update({k: ctx.sub(v) for k, v in case.env.items()})
    stdin = case.stdin(ctx) if callable(case.stdin) else (case.stdin or b"")
    proc = subprocess.run(argv, cwd=ctx.work, input=stdin, capture_output=True, env=env, timeout=100)
    ctx.stdout = proc.stdout
    problems = []
    err = proc.stderr.decode("utf-8", "replace").splitlines()
    if not lines_match([ctx.sub(l) for l in case.stderr], err):
        problems.append("stderr:\n  " + "\n  ".join(err or ["(empty)"]))
    if not case.binary_stdout:
        out = proc.stdout.decode("utf-8", "replace").splitlines()
        if not lines_match([ctx.sub(l) for l in case.stdout], out):
            problems.append("stdout:\n  " + "\n  ".join(out or ["(empty)"]))
    if proc.returncode != case.exit:
        problems.append(f"exit {proc.returncode}, expected {case.exit}")
    if not problems and case.check:
        try:
            case.check(ctx)
        except Exception as e:  # a check's own failure is the row's failure
            problems.append("check: " + (str(e) or traceback.format_exc()))
    if problems:
        print(f"--- {case.name}: " + " ".join(shlex.quote(a) for a in argv))
        for p in problems:
            print(p)
    return not problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--table", required=True)
    a = ap.parse_args()
    name = os.path.splitext(os.path.basename(a.table))[0]
    found = importlib.util.spec_from_file_location(name, a.table)
    table = importlib.util.module_from_spec(found)
    found.loader.exec_module(table)
    root = os.path.join(os.path.abspath(a.work), name)
    shutil.rmtree(root, ignore_errors=True)
    names = [c.name for c in table.CASES]
    if len(set(names)) != len(names):
        raise SystemExit(f"{name}: two rows share a name")
    failed = [c.name for c in table.CASES
              if not run_row(c, Context(os.path.abspath(a.exe), os.path.abspath(a.data),
                                        os.path.join(root, c.name)))]
    print(f"{name}: {len(table.CASES) - len(failed)} of {len(table.CASES)} rows passed"
          + (": failed " + ", ".join(failed) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
