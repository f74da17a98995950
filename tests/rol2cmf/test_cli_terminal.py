"""rol2cmf with a terminal as standard output, through a pseudo-terminal: a CMF is not
written there (one line, status 2, as gzip refuses), while a pipe or a file takes it,
and a conversion beside the song runs as ever."""

import os
import shutil
import subprocess
import tempfile
import unittest

import pexpect

ROL2CMF = os.environ.get("ROL2CMF", "")
DEMO = os.environ.get("DEMO", "")
REFUSAL = ("rol2cmf: a CMF is not written to a terminal "
           "(redirect standard output, or name a file with -o)")


@unittest.skipUnless(ROL2CMF and os.path.exists(os.path.join(DEMO, "FRERE.ROL")), "ROL2CMF/DEMO not set")
class StandardOutputIsATerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rol2cmf_tty_")
        for name in ("FRERE.ROL", "1238.BNK"):
            shutil.copy(os.path.join(DEMO, name), self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_on_terminal(self, args):
        child = pexpect.spawn(ROL2CMF, args, cwd=self.dir, timeout=20)
        child.expect(pexpect.EOF)
        child.close()
        return child.exitstatus, child.before.decode("latin-1")

    def test_a_cmf_for_standard_output_is_refused_on_a_terminal(self):
        # "-" reads the song from standard input: refused before anything is read.
        for args in (["-o", "-", "FRERE.ROL"], ["--output=-", "FRERE.ROL"], ["-"]):
            status, shown = self.run_on_terminal(args)
            self.assertEqual(status, 2, args)
            self.assertEqual(shown, REFUSAL + "\r\n", args)
        self.assertEqual(sorted(os.listdir(self.dir)), ["1238.BNK", "FRERE.ROL"])

    def test_a_pipe_a_file_and_the_folder_still_take_it(self):
        piped = subprocess.run([ROL2CMF, "-o", "-", "FRERE.ROL"], cwd=self.dir, capture_output=True, timeout=20)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        self.assertTrue(piped.stdout.startswith(b"CTMF"))
        with open(os.path.join(self.dir, "out.cmf"), "wb") as out:
            filed = subprocess.run([ROL2CMF, "-o", "-", "FRERE.ROL"], cwd=self.dir, stdout=out, timeout=20)
        self.assertEqual(filed.returncode, 0)
        with open(os.path.join(self.dir, "out.cmf"), "rb") as f:
            self.assertEqual(f.read(), piped.stdout)
        # On a terminal, a CMF that goes beside the song is no concern of it.
        status, shown = self.run_on_terminal(["FRERE.ROL"])
        self.assertEqual((status, shown), (0, ""))
        with open(os.path.join(self.dir, "FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(), piped.stdout)


if __name__ == "__main__":
    unittest.main()
