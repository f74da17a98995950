"""scripts/run.sh at a terminal: it says that it builds before the build starts, a
build that fails shows the end of its log instead of a blank screen, and the demo folder
is made in $TMPDIR, outside the clone, and named at the end. The build tool is a
stand-in, so nothing is built and the source tree is left as it was."""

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


# A cmake that "installs" two demo files and a tambrilo that says where it runs.
INSTALLING_CMAKE = """#!/bin/sh
case "$1" in
  --build) echo '[100%] Built target tambrilo';;
  --install) prefix=$4
    mkdir -p "$prefix/bin" "$prefix/share/tambrilo/demo"
    echo song > "$prefix/share/tambrilo/demo/FRERE.ROL"
    echo bank > "$prefix/share/tambrilo/demo/1238.BNK"
    printf '#!/bin/sh\\necho "tambrilo ran in $(pwd) with $(ls | tr "\\\\n" " ")"\\n' > "$prefix/bin/tambrilo"
    chmod +x "$prefix/bin/tambrilo";;
  *) echo '-- Configuring done';;
esac
"""


@unittest.skipUnless(shutil.which("dpkg-query") and run_packages_installed(),
                     "setup.sh --run would install packages here")
class DemoFolder(unittest.TestCase):
    def test_the_demo_folder_is_made_in_tmpdir_and_named_at_the_end(self):
        with tempfile.TemporaryDirectory() as work:
            # A clone of the scripts alone: run.sh works in the clone it is part of.
            clone = os.path.join(work, "clone")
            shutil.copytree(os.path.join(TOP, "scripts"), os.path.join(clone, "scripts"))
            bindir = os.path.join(work, "bin")
            tmpdir = os.path.join(work, "tmp")
            os.mkdir(bindir)
            os.mkdir(tmpdir)
            with open(os.path.join(bindir, "cmake"), "w") as f:
                f.write(INSTALLING_CMAKE)
            os.chmod(os.path.join(bindir, "cmake"), 0o755)
            env = dict(os.environ, PATH=bindir + ":/usr/bin:/bin", TMPDIR=tmpdir, TERM="xterm")
            env.pop("TAMBRILO_DEMO_DIR", None)
            child = pexpect.spawn("bash", [os.path.join(clone, "scripts", "run.sh")], cwd=work, env=env,
                                  encoding="utf-8", codec_errors="replace", timeout=60)
            screen = io.StringIO()
            child.logfile_read = screen
            self.addCleanup(child.close, True)
            try:
                child.expect(r"tambrilo ran in (\S+) with ")
                ran_in = child.match.group(1)
                child.expect(r"The demo folder, with whatever was converted, is (\S+)\r\n")
                named = child.match.group(1)
                child.expect_exact("outside the clone")
                child.expect(pexpect.EOF)
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("the screen:\n" + screen.getvalue())
            child.close()
            self.assertEqual(child.exitstatus, 0, screen.getvalue())
            self.assertEqual(ran_in, named)
            self.assertEqual(os.path.dirname(named), tmpdir)
            self.assertTrue(os.path.basename(named).startswith("tambrilo-demo."), named)
            self.assertEqual(sorted(os.listdir(named)), ["1238.BNK", "FRERE.ROL"])
            self.assertIn("with 1238.BNK FRERE.ROL", screen.getvalue())
            # The build log is gone after a build that worked; the clone got only its build tree.
            self.assertEqual(os.listdir(tmpdir), [os.path.basename(named)])
            self.assertEqual(sorted(os.listdir(clone)), ["build-run", "scripts"])


if __name__ == "__main__":
    unittest.main()
