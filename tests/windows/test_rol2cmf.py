"""The Windows rol2cmf.exe under Wine, as a cmd.exe user runs it: wildcards expanded by
the DOS rules (never through 8.3 short names), a folder for -o, standard output."""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

WINE_RUN = os.environ.get("WINE_RUN", "")
BUILD = os.environ.get("WINDOWS_BUILD", "")


@unittest.skipUnless(WINE_RUN and BUILD, "needs the Windows build and Wine (WINE_RUN, WINDOWS_BUILD)")
class Rol2cmf(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rol2cmf-wine-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        demo = os.path.join(BUILD, "demo")
        shutil.copy(os.path.join(demo, "1238.BNK"), self.dir)
        for song, copy in (("FRERE.ROL", "FRERE.XXX"), ("SAINTS.ROL", "saints.xxx")):
            shutil.copy(os.path.join(demo, song), os.path.join(self.dir, copy))
        # Their 8.3 short names end in .XXX, and they are no songs: taking them fails.
        for name in ("NOTES.xxxx", "DATA.xxxbak"):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("keep me\n")

    def run_exe(self, *args, stdout=subprocess.PIPE):
        return subprocess.run([WINE_RUN, os.path.join(BUILD, "rol2cmf.exe"), *args], cwd=self.dir,
                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, timeout=120)

    def names(self, sub=""):
        return sorted(os.listdir(os.path.join(self.dir, sub)))

    def test_wildcards_take_the_long_names_by_the_dos_rules(self):
        for args in (["*.XXX"], ["*.x?x", "/B1238.BNK"]):
            with self.subTest(args=args):
                p = self.run_exe(*args)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(self.names(), ["1238.BNK", "DATA.xxxbak", "FRERE.CMF", "FRERE.XXX",
                                                "NOTES.xxxx", "saints.cmf", "saints.xxx"])
                os.remove(os.path.join(self.dir, "FRERE.CMF"))
                os.remove(os.path.join(self.dir, "saints.cmf"))
        # A pattern that matches nothing is named in the error.
        p = self.run_exe("*.ROL")
        self.assertEqual(p.returncode, 1)
        self.assertTrue(p.stderr.startswith(b"rol2cmf: *.ROL: "), p.stderr)

    def test_a_folder_takes_every_cmf_and_standard_output_takes_one(self):
        os.mkdir(os.path.join(self.dir, "out"))
        p = self.run_exe("-o", "out", "*.xxx")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.names("out"), ["FRERE.CMF", "saints.cmf"])
        with open(os.path.join(self.dir, "std.cmf"), "wb") as f:
            p = self.run_exe("-o", "-", "FRERE.XXX", stdout=f)
        self.assertEqual(p.returncode, 0, p.stderr)
        # Binary: not one LF turned into CR LF.
        self.assertTrue(filecmp.cmp(os.path.join(self.dir, "std.cmf"), os.path.join(self.dir, "out", "FRERE.CMF"),
                                    shallow=False))
        # A device takes the bytes in place: no file, no temporary.
        before = self.names()
        p = self.run_exe("-o", "NUL", "FRERE.XXX")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.names(), before)

    def test_an_output_ending_in_a_separator_is_a_folder_made_when_missing(self):
        # Both separators of Windows; the folder is made, one level deep.
        for out, folder in (("made\\", "made"), ("also/", "also")):
            with self.subTest(out=out):
                p = self.run_exe("-o", out, "*.xxx")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(self.names(folder), ["FRERE.CMF", "saints.cmf"])
        p = self.run_exe("-o", "no\\such\\", "FRERE.XXX")
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "no")))


if __name__ == "__main__":
    unittest.main()
