#!/usr/bin/env python3
"""Runs the program on this terminal and reports how it ended.

Notes the terminal's settings before and after, the program's exit status (negative:
the signal that ended it) and its process id, in the JSON file named by WRAP_RESULT.
WRAP_STDIN and WRAP_STDOUT name files to redirect the program's standard streams to.
The wrapper itself ignores the keyboard's interrupt, so that it outlives the program.
With WRAP_JOB set it runs the program as a job-control shell runs a job: in a process
group of its own that holds the terminal, so that the program can be stopped. With
WRAP_SETSID set it runs the program in a session of its own, without a controlling
terminal, as `setsid -w` does; with WRAP_IGNORE_HUP set the program starts with SIGHUP
ignored. With either, the wrapper ignores SIGHUP too, so that it outlives a hang-up.
"""
import json
import os
import signal
import subprocess
import sys
import termios

result = os.environ["WRAP_RESULT"]
before = termios.tcgetattr(0)
signal.signal(signal.SIGINT, signal.SIG_IGN)
stdin = open(os.environ["WRAP_STDIN"], "rb") if os.environ.get("WRAP_STDIN") else None
stdout = open(os.environ["WRAP_STDOUT"], "wb") if os.environ.get("WRAP_STDOUT") else None
job = bool(os.environ.get("WRAP_JOB"))
own_session = bool(os.environ.get("WRAP_SETSID"))
ignore_hup = bool(os.environ.get("WRAP_IGNORE_HUP"))
if own_session or ignore_hup:
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


def prepare():
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if job:
        # As job-control shells do, the child takes the terminal itself too: otherwise it
        # could read before the wrapper hands it over and be stopped by SIGTTIN.
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpid())
    if own_session:
        os.setsid()
    signal.signal(signal.SIGHUP, signal.SIG_IGN if ignore_hup else signal.SIG_DFL)


signal.signal(signal.SIGTTOU, signal.SIG_IGN)
child = subprocess.Popen(sys.argv[1:], stdin=stdin, stdout=stdout, preexec_fn=prepare)
if job:
    os.tcsetpgrp(0, child.pid)


def publish(path, text):
    """Writes path whole: the test polls for it, so it must never see it half written."""
    with open(path + ".part", "w") as f:
        f.write(text)
    os.replace(path + ".part", path)


publish(result + ".pid", str(child.pid))
rc = child.wait()
if job:
    os.tcsetpgrp(0, os.getpgrp())
try:
    same = termios.tcgetattr(0) == before
except termios.error:
    same = None  # the terminal has gone
publish(result, json.dumps({"rc": rc, "same_terminal": same}))
print("WRAPPED-EXIT", rc, flush=True)
