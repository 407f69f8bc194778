#!/usr/bin/python3
"""Runs one end-to-end case of zelexport and compares its transcript.

A case is tests/e2e/cases/<name>.lingo (run as `zelexport run <name>.lingo`
plus the options of <name>.args) or <name>.cmd (the command line after
`zelexport`). The case runs in a fresh directory work/<name>; its stdout,
stderr and exit code must equal <name>.expected; then <name>.check, if
present, runs there with this directory's e2echeck.py importable.
A case whose <name>.needs lists something that --without names is skipped
(exit code 77). See README.md for the formats.
"""
import argparse
import re
import difflib
import os
import shlex
import shutil
import signal
import subprocess
import sys

SKIPPED = 77


def substitute(text, data_dir, work_dir):
    return text.replace("@DATA@", data_dir).replace("@WORK@", work_dir)


def option_lines(path, data_dir, work_dir):
    """Non-empty lines that are not # comments, substituted and split like a shell."""
    words = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                words += shlex.split(substitute(line, data_dir, work_dir))
    return words


def parse_expected(path, data_dir, work_dir):
    sections = {"stdout": [], "stderr": []}
    exit_code = None
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = substitute(raw.rstrip("\n"), data_dir, work_dir)
            if line.startswith("## exit "):
                exit_code = int(line[len("## exit "):].strip())
                current = None
            elif line in ("## stdout", "## stderr"):
                current = line[3:]
            elif current is not None:
                sections[current].append(line)
            elif line.strip():
                raise SystemExit(f"{path}: text outside a section: {line!r}")
    if exit_code is None:
        raise SystemExit(f"{path}: no '## exit N' line")
    return sections["stdout"], sections["stderr"], exit_code


def lines_match(want, got):
    """Line by line; a line that is exactly "..." matches any number of lines."""
    if not want:
        return not got
    if want[0] == "...":
        return any(lines_match(want[1:], got[i:]) for i in range(len(got) + 1))
    return bool(got) and want[0] == got[0] and lines_match(want[1:], got[1:])


def posix_paths(lines):
    """Wine shows the file system's root as drive Z:, with backslashes."""
    return [re.sub(r"Z:(\\[^\"\s]*)", lambda m: m.group(1).replace("\\", "/"), l) for l in lines]


def needs(path):
    """The words of <name>.needs: what the case asks of the system it runs on."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [w for line in f if not line.lstrip().startswith("#") for w in line.split()]


def run_bounded(argv, cwd, stdin_data, timeout):
    """Runs argv in a process group of its own, so that on timeout everything
    it started goes too; returns (exit code or None on timeout, stdout, stderr)."""
    # The transcripts hold the creation values: a thread count of the caller's
    # own would show in them.
    env = {k: v for k, v in os.environ.items() if k != "ZEL_THREADS"}
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL,
                            start_new_session=True, env=env)
    try:
        out, err = proc.communicate(stdin_data, timeout=timeout)
        return proc.returncode, out, err
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        try:
            out, err = proc.communicate(timeout=5)
        except subprocess.TimeoutExpired:  # a process outside the group holds the pipes
            out, err = b"", b""
        return None, out, err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--windows-paths", action="store_true",
                    help="read Wine's Z:\\... paths in the output as the POSIX paths they are")
    ap.add_argument("--timeout", type=float, default=100,
                    help="seconds the program may take before it and all it started are killed")
    ap.add_argument("--without", action="append", default=[], metavar="NEED",
                    help="this system lacks NEED: skip the cases whose .needs list it")
    a = ap.parse_args()

    base = os.path.join(a.cases, a.name)
    lacking = [n for n in needs(base + ".needs") if n in a.without]
    if lacking:
        print(f"skipped: {a.name} needs {' '.join(lacking)}")
        return SKIPPED

    data_dir = os.path.abspath(a.data)
    work_dir = os.path.abspath(os.path.join(a.work, a.name))
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)

    if os.path.exists(base + ".lingo"):
        script = a.name + ".lingo"
        with open(base + ".lingo", encoding="utf-8") as f:
            text = substitute(f.read(), data_dir, work_dir)
        with open(os.path.join(work_dir, script), "w", encoding="utf-8") as f:
            f.write(text)
        argv = [a.exe, "run", script]
        if os.path.exists(base + ".args"):
            argv += option_lines(base + ".args", data_dir, work_dir)
    elif os.path.exists(base + ".cmd"):
        argv = [a.exe] + option_lines(base + ".cmd", data_dir, work_dir)
    else:
        raise SystemExit(f"no {a.name}.lingo or {a.name}.cmd in {a.cases}")

    # Without a .stdin file the program gets the null device, as under CI.
    stdin_data = None
    if os.path.exists(base + ".stdin"):
        with open(base + ".stdin", encoding="utf-8") as f:
            stdin_data = substitute(f.read(), data_dir, work_dir).encode()

    code, out, err = run_bounded(argv, work_dir, stdin_data, a.timeout)
    out = out.decode("utf-8", "replace").splitlines()
    err = err.decode("utf-8", "replace").splitlines()
    if code is None:
        print(f"--- timed out after {a.timeout:g} s and killed; its output so far:")
        sys.stdout.writelines(f"  {l}\n" for l in out + err)
        print("command:", " ".join(shlex.quote(x) for x in argv), "(in", work_dir + ")")
        return 1
    if a.windows_paths:
        out, err = posix_paths(out), posix_paths(err)
    want_out, want_err, want_exit = parse_expected(base + ".expected", data_dir, work_dir)

    failed = False
    for label, got, want in (("stdout", out, want_out), ("stderr", err, want_err)):
        if not lines_match(want, got):
            failed = True
            print(f"--- {label} differs (expected -, got +)")
            sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(
                want, got, "expected", "got", lineterm="", n=2))
    if code != want_exit:
        failed = True
        print(f"--- exit code {code}, expected {want_exit}")
    if failed:
        print("command:", " ".join(shlex.quote(x) for x in argv), "(in", work_dir + ")")
        return 1

    if os.path.exists(base + ".check"):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.dirname(os.path.abspath(__file__))
        env["ZEL_E2E_DATA"] = data_dir
        env["ZEL_E2E_WORK"] = work_dir
        check = subprocess.run([sys.executable, os.path.abspath(base + ".check")], cwd=work_dir,
                               env=env, capture_output=True, timeout=100)
        sys.stdout.write(check.stdout.decode("utf-8", "replace"))
        sys.stdout.write(check.stderr.decode("utf-8", "replace"))
        if check.returncode != 0:
            print(f"--- {a.name}.check failed")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
