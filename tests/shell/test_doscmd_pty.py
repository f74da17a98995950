"""doscmd at a real terminal (a pseudo-terminal driven with pexpect): the interactive
prompt, DEL's question, the wide listing fitted to the terminal, CLS, and a program that
shares the terminal and is stopped by a typed break."""

import os
import re
import sys
import tempfile
import unittest

import pexpect

DOSCMD = os.environ.get("DOSCMD", "")


@unittest.skipUnless(DOSCMD, "DOSCMD not set")
class Terminal(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="doscmd-pty-")
        self.dir = os.path.realpath(self._tmp.name)
        for name in ("SONG.ROL", "B.ROL", "KEEP.TXT"):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("x")

    def tearDown(self):
        self._tmp.cleanup()

    def spawn(self, *args, rows=24, cols=80, env=None):
        child = pexpect.spawn(DOSCMD, list(args), cwd=self.dir, dimensions=(rows, cols),
                              env={**os.environ, **(env or {})}, timeout=10, encoding="utf-8")
        # Keys go at once: every wait is on what the screen shows, not on time.
        child.delaybeforesend = None
        self.addCleanup(child.close, force=True)
        return child

    def finish(self, child):
        child.expect(pexpect.EOF)
        child.close()
        return child.exitstatus, child.signalstatus

    def test_interactive_prompt_until_exit(self):
        child = self.spawn()
        prompt = re.escape(self.dir + ">")
        child.expect(prompt)
        child.sendline("dir .rol /w")
        child.expect(r"B\.ROL +SONG\.ROL\r\n")
        child.expect(r"2 file\(s\)")
        child.expect(prompt)
        child.sendline("COPY SONG.ROL A.XXX > out")
        child.expect("The character > is not supported")
        child.expect(prompt)
        child.sendline("nosuch")
        child.expect("Bad command or file name")
        child.expect(prompt)
        child.sendline("exit")
        self.assertEqual(self.finish(child), (127, None))  # the status of the last line
        self.assertEqual(sorted(os.listdir(self.dir)), ["B.ROL", "KEEP.TXT", "SONG.ROL"])

    def test_delete_all_asks_at_the_terminal(self):
        child = self.spawn("/C", "DEL *.*")
        child.expect_exact("All files in directory will be deleted! Are you sure (Y/N)?")
        child.sendline("y")
        self.assertEqual(self.finish(child), (0, None))
        self.assertEqual(os.listdir(self.dir), [])

    def test_wide_listing_fits_the_terminal(self):
        for i in range(6):
            open(os.path.join(self.dir, f"W{i}.ROL"), "w").close()
        child = self.spawn("/C", "DIR .ROL /W", cols=40)
        child.expect(r"2 file|8 file")
        out = child.before
        self.finish(child)
        rows = [r for r in out.split("\r\n")[2:] if r.strip()]
        self.assertEqual([len(r.split()) for r in rows], [2, 2, 2, 2])
        self.assertTrue(all(len(r) < 40 for r in rows), rows)

    def test_wide_listing_counts_wide_characters_twice(self):
        wide = "\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22"  # 7 characters, 14 columns
        for i in range(3):
            open(os.path.join(self.dir, f"{i}{wide}.CJK"), "w").close()
        child = self.spawn("/C", "DIR *.CJK /W", cols=40, env={"LC_ALL": "C.UTF-8"})
        child.expect(r"3 file")
        out = child.before
        self.finish(child)
        rows = [r for r in out.split("\r\n")[2:] if r.strip()]
        self.assertEqual(rows, [f"{i}{wide}.CJK" for i in range(3)])  # 19 columns: one a row in 40

    def test_cls_clears_a_terminal(self):
        child = self.spawn("/C", "CLS")
        child.expect_exact("\x1b[H\x1b[2J")
        self.assertEqual(self.finish(child), (0, None))

    def test_a_program_shares_the_terminal_and_a_break_stops_only_it(self):
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        prog = os.path.join(bin_dir, "waiter")
        with open(prog, "w") as f:
            f.write(f"#!{sys.executable}\n"
                    "import os, sys, time\n"
                    "print('tty', os.isatty(0), os.isatty(1), flush=True)\n"
                    "line = sys.stdin.readline().strip()\n"
                    "print('got', line, flush=True)\n"
                    "time.sleep(60)\n")
        os.chmod(prog, 0o755)
        child = self.spawn("/C", "WAITER", env={"PATH": bin_dir})
        child.expect("tty True True")
        child.sendline("typed")
        child.expect("got typed")
        child.sendintr()
        self.assertEqual(self.finish(child), (130, None))  # 128 + SIGINT, doscmd itself lives on


if __name__ == "__main__":
    unittest.main()
