#!/usr/bin/env python3
"""Runs clang-tidy's naming check (.clang-tidy) over the sources of the folders listed
in scripts/tidy-dirs.txt, as compiled in BUILD/compile_commands.json; headers count
when they lie in one of those folders. Any warning is an error.

    scripts/tidy.py BUILD [clang-tidy options, e.g. --fix]
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1])
extra = sys.argv[2:]
with open(os.path.join(root, "scripts", "tidy-dirs.txt")) as f:
    dirs = [line.strip() for line in f if line.strip() and not line.startswith("#")]
folders = "|".join(re.escape(d) for d in dirs)
inside = re.compile("^" + re.escape(root) + "/(" + folders + ")/")
with open(os.path.join(build, "compile_commands.json")) as f:
    files = sorted({os.path.join(e["directory"], e["file"]) for e in json.load(f)})
files = [f for f in files if inside.match(os.path.normpath(f))]
if not files:
    sys.exit("tidy: no compiled source in " + ", ".join(dirs))


def check(path):
    return subprocess.run(
        ["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*",
         "--header-filter=" + inside.pattern, *extra, path],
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
