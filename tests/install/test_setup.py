"""scripts/setup.sh on a system without apt: it names what is needed and stops."""

import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class WithoutApt(unittest.TestCase):
    def run_setup(self, *args):
        # A PATH holding the ordinary tools the script uses, but no apt-get or dpkg-query.
        with tempfile.TemporaryDirectory() as bindir:
            for tool in ("bash", "cat", "sed", "tr", "sort", "awk", "dirname", "id", "grep"):
                found = shutil.which(tool)
                self.assertIsNotNone(found, tool)
                os.symlink(found, os.path.join(bindir, tool))
            return subprocess.run(["bash", os.path.join(TOP, "scripts", "setup.sh"), *args],
                                  env={"PATH": bindir}, cwd=TOP, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=30)

    def test_lists_the_packages_by_what_they_provide_and_stops(self):
        for args, present, absent in (((), ["cmake", "libncurses-dev", "python3-pexpect", "lintian"], []),
                                      (("--run",), ["cmake", "g++", "libncurses-dev"],
                                       ["python3-pexpect", "libgtest-dev"])):
            with self.subTest(args=args):
                p = self.run_setup(*args)
                self.assertEqual((p.returncode, p.stdout), (1, ""), p.stderr)
                lines = p.stderr.splitlines()
                self.assertIn("no apt", lines[0])
                for pkg in present:
                    self.assertEqual(len([l for l in lines if l.endswith("(Debian: %s)" % pkg)]), 1, pkg)
                for pkg in absent:
                    self.assertFalse([l for l in lines if l.endswith("(Debian: %s)" % pkg)], pkg)
                self.assertTrue(all(not l.startswith("  (") for l in lines[1:]), lines)  # each says what it provides


if __name__ == "__main__":
    unittest.main()
