"""`cmake --install` puts the interpreter and CAPSON/CAPSOFF (and tambrilo, when it is
built) together into PREFIX/KITDIR, and the installed interpreter works from there."""

import os
import subprocess
import tempfile
import unittest

CMAKE = os.environ.get("CMAKE_COMMAND", "")
BUILD = os.environ.get("BUILD_DIR", "")
WITH_TAMBRILO = os.environ.get("WITH_TAMBRILO", "") == "1"
KITDIR = os.environ.get("KITDIR", "libexec/tambrilo")


@unittest.skipUnless(CMAKE and BUILD, "CMAKE_COMMAND or BUILD_DIR not set")
class Install(unittest.TestCase):
    def test_programs_land_together_and_run(self):
        with tempfile.TemporaryDirectory(prefix="doscmd-install-") as prefix:
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True, timeout=120)
            bindir = os.path.join(prefix, KITDIR)
            wanted = ["capsoff", "capson", "doscmd"] + (["tambrilo"] if WITH_TAMBRILO else [])
            for name in wanted:
                self.assertTrue(os.access(os.path.join(bindir, name), os.X_OK), name)
            doscmd = os.path.join(bindir, "doscmd")
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            env.update(PATH=bindir, COMSPEC=doscmd)
            # The dialogue's own spelling finds the installed programs.
            for line in ("CAPSON", "CAPSOFF"):
                p = subprocess.run([doscmd, "/C", line], env=env, cwd=prefix, capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""), line)


if __name__ == "__main__":
    unittest.main()
