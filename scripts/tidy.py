#!/usr/bin/env python3
"""Runs clang-tidy's naming check (.clang-tidy) over the sources of the folders listed
in scripts/tidy-dirs.txt, as compiled in BUILD/compile_commands.json; headers count
when they lie in one of those folders. Any warning is an error.

    scripts/tidy.py BUILD           the check
    scripts/tidy.py BUILD --fix     renames in place what the check finds (through
                                    run-clang-tidy, which applies a rename made in a
                                    header from several sources once)
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
roots = sorted({root, os.path.realpath(root)})


def ere_escape(text):
    """text as a POSIX extended regular expression (clang-tidy's --header-filter)."""
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--fix"]):
    sys.exit(__doc__)
build = os.path.abspath(sys.argv[1])
fix = sys.argv[2:] == ["--fix"]
with open(os.path.join(root, "scripts", "tidy-dirs.txt")) as f:
    dirs = [line.strip() for line in f if line.strip() and not line.startswith("#")]
# The same expression selects the sources here and the headers in clang-tidy.
inside = re.compile("^(" + "|".join(ere_escape(r) for r in roots) + ")/("
                    + "|".join(ere_escape(d) for d in dirs) + ")/")
with open(os.path.join(build, "compile_commands.json")) as f:
    files = sorted({os.path.join(e["directory"], e["file"]) for e in json.load(f)})
files = [f for f in files if inside.match(os.path.normpath(f))]
if not files:
    sys.exit("tidy: no compiled source in " + ", ".join(dirs))

if fix:
    sys.exit(subprocess.run(["run-clang-tidy", "-p", build, "-quiet", "-fix",
                             "-header-filter=" + inside.pattern, *files]).returncode)


def check(path):
    return subprocess.run(
        ["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*",
         "--header-filter=" + inside.pattern, path],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


jobs = int(os.environ.get("TAMBRILO_JOBS", os.cpu_count() or 2))
failed = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for path, result in zip(files, pool.map(check, files)):
        if result.returncode != 0:
            failed += 1
            # clang-tidy's own tally lines ("5 warnings generated.") say nothing here.
            print("".join(line for line in result.stdout.splitlines(keepends=True)
                          if not re.match(r"\d+ warnings? generated\.$", line)), end="")
print(f"tidy: {len(files)} files, {failed} with warnings")
sys.exit(1 if failed else 0)
