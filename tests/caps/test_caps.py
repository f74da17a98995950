"""capson and capsoff: silent success where there is no keyboard they can reach, one
line and status 1 on a real failure, and the lock really switched on an X display
(a private Xvfb, read back with xset q)."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import pexpect

CAPSON = os.environ.get("CAPSON", "")
CAPSOFF = os.environ.get("CAPSOFF", "")
WITH_X11 = os.environ.get("CAPS_X11", "OFF") == "ON"


def env_without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(extra)
    return env


@unittest.skipUnless(CAPSON and CAPSOFF, "CAPSON/CAPSOFF not set")
class NoKeyboard(unittest.TestCase):
    def test_silent_and_successful_without_a_console_or_display(self):
        for prog in (CAPSON, CAPSOFF):
            p = subprocess.run([prog], stdin=subprocess.DEVNULL, capture_output=True,
                               env=env_without_display(), timeout=10)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""), prog)

    def test_silent_on_a_terminal_that_is_not_a_console(self):
        # A pseudo-terminal is no virtual console: the keyboard flags are out of reach.
        for prog in (CAPSON, CAPSOFF):
            child = pexpect.spawn(prog, env=env_without_display(), timeout=10)
            child.expect(pexpect.EOF)
            child.close()
            self.assertEqual((child.exitstatus, child.before), (0, b""), prog)

    @unittest.skipUnless(WITH_X11, "built without X11")
    def test_an_unreachable_display_is_one_line_and_status_1(self):
        p = subprocess.run([CAPSON], stdin=subprocess.DEVNULL, capture_output=True,
                           env=env_without_display(DISPLAY=":4711"), timeout=10)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stdout, b"")
        self.assertEqual(p.stderr, b"CAPSON: cannot open display :4711\n")

    @unittest.skipUnless(WITH_X11, "built without X11")
    def test_a_display_that_never_answers_is_given_up_with_a_warning(self):
        # A listener on the display's port (6000 + N) that takes the connection and
        # never sends the server's greeting.
        listener = socket.socket()
        self.addCleanup(listener.close)
        for number in range(60, 200):
            try:
                listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        listener.listen(4)
        accepted = []
        def take():
            while True:
                try:
                    conn, _ = listener.accept()
                except OSError:
                    return
                accepted.append(conn)
        threading.Thread(target=take, daemon=True).start()
        self.addCleanup(lambda: [c.close() for c in accepted])
        display = "127.0.0.1:%d" % number
        for prog, name in ((CAPSON, b"CAPSON"), (CAPSOFF, b"CAPSOFF")):
            started = time.monotonic()
            p = subprocess.run([prog], stdin=subprocess.DEVNULL, capture_output=True,
                               env=env_without_display(DISPLAY=display), timeout=20)
            waited = time.monotonic() - started
            self.assertEqual((p.returncode, p.stdout), (0, b""), p.stderr)
            self.assertEqual(p.stderr, name + b": display " + display.encode() +
                             b" did not answer; Caps Lock left as it is\n")
            self.assertGreater(waited, 1.5)  # it did wait for the server
        self.assertEqual(len(accepted), 2)


@unittest.skipUnless(CAPSON and CAPSOFF and WITH_X11, "built without X11")
@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xset"), "Xvfb or xset missing")
class OnXvfb(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="caps-x-")
        read_fd, write_fd = os.pipe()
        # -noreset: without it the server resets, and forgets the lock, when the last
        # client (our program) disconnects.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "640x480x24"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.server.kill()
            self.skipTest("Xvfb did not start")
        self.env = env_without_display(DISPLAY=":" + number)

    def tearDown(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        self._tmp.cleanup()

    def caps_lock(self):
        out = subprocess.run(["xset", "q"], env=self.env, capture_output=True, text=True,
                             timeout=10).stdout
        m = re.search(r"Caps Lock:\s+(on|off)", out)
        self.assertIsNotNone(m, out)
        return m.group(1)

    def run_prog(self, prog):
        p = subprocess.run([prog], stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                           timeout=10)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""), prog)

    def test_switches_the_lock_on_and_off(self):
        self.assertEqual(self.caps_lock(), "off")
        self.run_prog(CAPSON)
        self.assertEqual(self.caps_lock(), "on")
        self.run_prog(CAPSON)  # already on: stays on
        self.assertEqual(self.caps_lock(), "on")
        self.run_prog(CAPSOFF)
        self.assertEqual(self.caps_lock(), "off")
        self.run_prog(CAPSOFF)
        self.assertEqual(self.caps_lock(), "off")

    def test_help_version_and_a_bad_option_leave_the_lock_alone(self):
        for args, status in ((["--help"], 0), (["--version"], 0), (["--bogus"], 2)):
            p = subprocess.run([CAPSON, *args], stdin=subprocess.DEVNULL, capture_output=True,
                               env=self.env, timeout=10)
            self.assertEqual(p.returncode, status, args)
            self.assertEqual(self.caps_lock(), "off", args)


if __name__ == "__main__":
    unittest.main()
