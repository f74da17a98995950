"""scripts/run.sh at a terminal: it says that it builds before the build starts, and a
build that fails shows the end of its log instead of a blank screen. The build tool is
a stand-in that fails, so nothing is built and the source tree is left as it was."""

import io
import os
import shutil
import subprocess
import tempfile
import unittest

import pexpect

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def run_packages_installed():
    """setup.sh --run installs nothing (so runs no apt) when every package of its list is there."""
    with open(os.path.join(TOP, "scripts", "deps", "run.txt")) as f:
        pkgs = [line.split("#")[0].strip() for line in f]
    for pkg in filter(None, pkgs):
        p = subprocess.run(["dpkg-query", "-W", "-f=${Status}", pkg], capture_output=True, text=True)
        if "install ok installed" not in p.stdout:
            return False
    return True


@unittest.skipUnless(shutil.which("dpkg-query") and run_packages_installed(),
                     "setup.sh --run would install packages here")
class FailingBuild(unittest.TestCase):
    def test_says_it_builds_then_shows_the_end_of_the_log(self):
        with tempfile.TemporaryDirectory() as work:
            bindir = os.path.join(work, "bin")
            os.mkdir(bindir)
            # A cmake that configures, then fails to build with a compiler's message.
            with open(os.path.join(bindir, "cmake"), "w") as f:
                f.write("#!/bin/sh\n"
                        "case \"$1\" in --build) for i in 1 2 3 4 5 6 7 8; do echo \"[ $i%] Building\"; done\n"
                        "  echo 'dialogue.cpp:12:3: error: expected a stand-in failure' >&2; exit 2;;\n"
                        "esac\necho '-- Configuring done'\n")
            os.chmod(os.path.join(bindir, "cmake"), 0o755)
            env = dict(os.environ, PATH=bindir + ":/usr/bin:/bin", TMPDIR=work, TERM="xterm")
            child = pexpect.spawn("bash", [os.path.join(TOP, "scripts", "run.sh")], cwd=work, env=env,
                                  encoding="utf-8", codec_errors="replace", timeout=60)
            screen = io.StringIO()
            child.logfile_read = screen
            self.addCleanup(child.close, True)
            try:
                child.expect_exact("Building TAMBRILO… about 20 s the first time")
                child.expect_exact("error: expected a stand-in failure")
                child.expect_exact("The build failed; its whole log is ")
                child.expect(pexpect.EOF)
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("the screen:\n" + screen.getvalue())
            child.close()
            self.assertEqual(child.exitstatus, 1)
            shown = screen.getvalue()
            self.assertLess(shown.index("Building TAMBRILO"), shown.index("Configuring done"))
            self.assertIn("[ 8%] Building", shown)
            logs = [name for name in os.listdir(work) if name.startswith("tambrilo-build.")]
            self.assertEqual(len(logs), 1, os.listdir(work))
            self.assertIn(os.path.join(work, logs[0]), shown)
            self.assertFalse([name for name in os.listdir(work) if name.startswith("tambrilo-demo")])


if __name__ == "__main__":
    unittest.main()
