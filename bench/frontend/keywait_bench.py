#!/usr/bin/env python3
"""The key wait: CPU it uses while idle, and how soon a key is answered.

Runs the real program on a pseudo-terminal with a trivial interpreter, so that what
follows a key is only the program's own work:
  * CPU used by an idle key wait over 2 s (user + system time of the process);
  * latency from a key at the banner to the next output (the cleared screen);
  * latency from a typed letter at a prompt to its echo.
Usage: keywait_bench.py PATH/TO/tambrilo [rounds]
"""
import os
import pty
import select
import statistics
import sys
import time

TAMBRILO = sys.argv[1]
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 20


def cpu_seconds(pid):
    # schedstat counts nanoseconds on the CPU; stat's clock ticks are too coarse here.
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def read_until(fd, needle, buf=b""):
    while needle not in buf:
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            raise SystemExit(f"timed out waiting for {needle!r}")
        buf += os.read(fd, 4096)
    return buf


def spawn():
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["COMSPEC"] = "/bin/true"
        os.environ["TERM"] = "xterm"
        os.execv(TAMBRILO, [TAMBRILO])
    return pid, fd


def one_round():
    pid, fd = spawn()
    read_until(fd, b"<Press Any Key to Begin>")
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(2.0)
    idle = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
    t = time.monotonic()
    os.write(fd, b"x")
    read_until(fd, b"\x1b[2J")
    key_latency = time.monotonic() - t
    read_until(fd, b">")
    t = time.monotonic()
    os.write(fd, b"Q")
    read_until(fd, b"Q")
    echo_latency = time.monotonic() - t
    os.write(fd, b"\x03")
    os.waitpid(pid, 0)
    os.close(fd)
    return idle, key_latency, echo_latency


rounds = [one_round() for _ in range(max(1, ROUNDS // 10))]
idle = max(r[0] for r in rounds)
keys, echoes = [], []
for _ in range(ROUNDS):
    pid, fd = spawn()
    read_until(fd, b"<Press Any Key to Begin>")
    t = time.monotonic()
    os.write(fd, b"x")
    read_until(fd, b"\x1b[2J")
    keys.append(time.monotonic() - t)
    read_until(fd, b">")
    t = time.monotonic()
    os.write(fd, b"Q")
    read_until(fd, b"Q")
    echoes.append(time.monotonic() - t)
    os.write(fd, b"\x03")
    os.waitpid(pid, 0)
    os.close(fd)
print(f"idle key wait CPU     {idle * 100:.3f} % of a core (worst of {len(rounds)} x 2 s)")
print(f"key to next output    median {statistics.median(keys) * 1e3:.2f} ms, worst {max(keys) * 1e3:.2f} ms")
print(f"letter to its echo    median {statistics.median(echoes) * 1e3:.2f} ms, worst {max(echoes) * 1e3:.2f} ms")
