#!/usr/bin/env python3
"""A stand-in command interpreter for the front end's tests.

Logs every argv it is started with (one JSON list a line, to $FAKE_LOG) and does just
enough of each command line for the dialogue to go on: COPY copies, ROL2CMF writes the
.CMF beside the working copy, del *.XXX and DEL remove, DIR lists. Knobs, by
environment: FAKE_CONVERT=fail makes ROL2CMF write nothing; FAKE_CONVERT=hang makes it
print "converting" and wait to be interrupted (a TERM or HUP it reports, takes a moment
over and then ends by); FAKE_CONVERT=missing answers as for a
program that is not there (status 127). FAKE_COPY=denied makes COPY fail without
writing, FAKE_COPY=short writes half the file, as on a full disk. FAKE_LEAVE_RAW=VERB
leaves the terminal in raw mode after that command.
"""
import glob
import json
import os
import shutil
import signal
import sys
import time
import tty

log = os.environ.get("FAKE_LOG")
if log:
    with open(log, "a") as f:
        f.write(json.dumps(sys.argv[1:]) + "\n")

if len(sys.argv) < 3:
    sys.exit(0)  # started without a command: nothing to do in these tests
words = sys.argv[2].split()
verb = words[0].upper()
out = sys.stdout

if verb == "DIR":
    names = sorted(os.path.basename(p) for p in glob.glob("*") if p.upper().endswith(".ROL"))
    out.write("LISTING: " + " ".join(names) + "\r\n")
elif verb == "COPY":
    mode = os.environ.get("FAKE_COPY", "")
    if mode == "denied":
        out.write("Access denied\r\n")
        sys.exit(1)
    with open(words[1], "rb") as f:
        data = f.read()
    with open(words[2], "wb") as f:
        f.write(data[: len(data) // 2] if mode == "short" else data)
    out.write("        1 file(s) copied\r\n")
elif verb == "ROL2CMF":
    mode = os.environ.get("FAKE_CONVERT", "")
    if mode == "missing":
        out.write("Bad command or file name\r\n")
        sys.exit(127)
    if mode == "hang":
        def ending(sig, _frame):
            out.write("ROL2CMF got signal %d\r\n" % sig)
            out.flush()
            time.sleep(0.3)  # whoever waits for the converter sees this line come last
            out.write("ROL2CMF ends\r\n")
            out.flush()
            os._exit(128 + sig)
        signal.signal(signal.SIGTERM, ending)
        signal.signal(signal.SIGHUP, ending)
        out.write("converting\r\n")
        out.flush()
        time.sleep(60)
    elif mode != "fail" and os.path.exists(words[1]):
        with open(os.path.splitext(words[1])[0] + ".CMF", "wb") as f:
            f.write(b"CTMF")
elif verb in ("DEL", "ERASE"):
    for p in glob.glob(words[1]):
        os.remove(p)
if os.environ.get("FAKE_LEAVE_RAW", "").upper() == verb:
    tty.setraw(0)
out.flush()
