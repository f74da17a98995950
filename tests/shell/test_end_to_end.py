"""The real tambrilo through a pseudo-terminal, with COMSPEC naming the real doscmd, the
real capson/capsoff and a stand-in converter on PATH: a whole conversion as a user sees
it, from the banner to the end of the dialogue."""

import os
import re
import shutil
import sys
import tempfile
import unittest

import pexpect

DOSCMD = os.environ.get("DOSCMD", "")
TAMBRILO = os.environ.get("TAMBRILO", "")
CAPSON = os.environ.get("CAPSON", "")
CAPSOFF = os.environ.get("CAPSOFF", "")
ROL2CMF = os.environ.get("ROL2CMF", "")
DEMO_DIR = os.environ.get("DEMO_DIR", "")

# Checks that it is called as the dialogue calls it and makes NAME.CMF from NAME.XXX.
CONVERTER = f"""#!{sys.executable}
import sys
args = sys.argv[1:]
if len(args) != 2 or not args[0].upper().endswith(".XXX") or args[1] != "/B1238.BNK":
    print("stand-in converter: unexpected arguments", args)
    sys.exit(2)
base = args[0][:-4]
with open(args[0], "rb") as f:
    data = f.read()
with open(base + ".CMF", "wb") as f:
    f.write(b"CTMF" + data)
print(f"stand-in converter: {{args[0]}} -> {{base}}.CMF")
"""

NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_QUESTION = "Delete the ROL file that was converted (Y/N)? "
MORE_QUESTION = "Convert more files (Y/N)? "


@unittest.skipUnless(DOSCMD and TAMBRILO and CAPSON and CAPSOFF,
                     "DOSCMD, TAMBRILO, CAPSON or CAPSOFF not set (no tambrilo target)")
class Conversion(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="doscmd-e2e-")
        self.dir = os.path.realpath(self._tmp.name)
        self.files = os.path.join(self.dir, "songs")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.files)
        os.mkdir(self.bin)
        for name, data in (("SONG.ROL", b"rol song data"), ("OTHER.ROL", b"other"),
                           ("1238.BNK", b"bank"), ("OLD.XXX", b"left over")):
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(data)
        self.install_converter()
        os.symlink(CAPSON, os.path.join(self.bin, "capson"))
        os.symlink(CAPSOFF, os.path.join(self.bin, "capsoff"))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "COMSPEC")}
        env.update(COMSPEC=DOSCMD, PATH=self.bin, TERM="xterm")
        self.child = pexpect.spawn(TAMBRILO, [], cwd=self.files, env=env, dimensions=(25, 80),
                                   timeout=15, encoding="utf-8", codec_errors="replace")
        # Keys go at once: every wait is on what the screen shows, not on time.
        self.child.delaybeforesend = None
        self.addCleanup(self.child.close, force=True)

    def install_converter(self):
        conv = os.path.join(self.bin, "rol2cmf")
        with open(conv, "w") as f:
            f.write(CONVERTER)
        os.chmod(conv, 0o755)

    def tearDown(self):
        self._tmp.cleanup()

    def exists(self, name):
        return os.path.exists(os.path.join(self.files, name))

    def start(self):
        self.child.expect_exact("<Press Any Key to Begin>")
        self.child.send(" ")

    def listing(self):
        c = self.child
        c.expect_exact(" Directory of " + self.files)
        c.expect_exact("bytes free")
        shown = c.before  # the names and the summary
        c.expect_exact(NAME_PROMPT)
        return shown

    def end(self, reply):
        """Sends the reply that ends the dialogue; what the screen showed after the last
        question."""
        c = self.child
        c.sendline(reply)
        c.expect(pexpect.EOF)
        c.close()
        self.assertEqual(c.exitstatus, 0)
        return c.before

    def test_a_conversion_keeping_the_source(self):
        c = self.child
        self.start()
        self.assertRegex(self.listing(), r"OTHER\.ROL +SONG\.ROL\r\n +2 file\(s\) +18 bytes")
        c.sendline("SONG")
        c.expect_exact("        1 file(s) copied")
        c.expect_exact("stand-in converter: SONG.XXX -> SONG.CMF")
        c.expect_exact(DELETE_QUESTION)
        # The working copy and the leftover from an earlier run are gone; the song is made.
        self.assertFalse(self.exists("SONG.XXX"))
        self.assertFalse(self.exists("OLD.XXX"))
        with open(os.path.join(self.files, "SONG.CMF"), "rb") as f:
            self.assertEqual(f.read(), b"CTMFrol song data")
        c.sendline("N")
        c.expect_exact("Conversion Complete -  SONG.CMF is ready for Sound Blaster")
        c.expect_exact(MORE_QUESTION)
        self.assertNotIn("Bad command or file name", self.end("N"))
        self.assertEqual(sorted(os.listdir(self.files)), ["1238.BNK", "OTHER.ROL", "SONG.CMF", "SONG.ROL"])

    def test_deleting_the_source_and_converting_another(self):
        c = self.child
        self.start()
        shown = self.listing()
        self.assertRegex(shown, r"OTHER\.ROL +SONG\.ROL\r\n")
        c.sendline("song")  # typed in lower case: the names on disk are upper case
        c.expect_exact(DELETE_QUESTION)
        c.sendline("Y")
        c.expect_exact("Conversion Complete -  song.CMF is ready for Sound Blaster")
        c.expect_exact(MORE_QUESTION)
        self.assertFalse(self.exists("SONG.ROL"))
        c.sendline("Y")
        shown = self.listing()
        self.assertRegex(shown, r"\r\nOTHER\.ROL\r\n +1 file\(s\) +5 bytes")
        self.assertNotIn("SONG.ROL", shown)
        self.end("")  # an empty name ends the dialogue
        self.assertTrue(self.exists("song.CMF"))
        self.assertEqual(sorted(n for n in os.listdir(self.files) if n.upper().endswith(".XXX")), [])


@unittest.skipUnless(ROL2CMF and DEMO_DIR, "ROL2CMF or DEMO_DIR not set (no converter or demo files)")
class RealConverter(Conversion):
    def install_converter(self):
        os.symlink(ROL2CMF, os.path.join(self.bin, "rol2cmf"))
        shutil.copy(os.path.join(DEMO_DIR, "FRERE.ROL"), os.path.join(self.files, "-intro.ROL"))
        shutil.copy(os.path.join(DEMO_DIR, "1238.BNK"), os.path.join(self.files, "1238.BNK"))

    def test_a_song_whose_name_begins_with_a_dash(self):
        c = self.child
        self.start()
        self.assertIn("-intro.ROL", self.listing())
        c.sendline("-intro")
        c.expect_exact(DELETE_QUESTION)
        c.sendline("N")
        c.expect_exact("Conversion Complete -  -intro.CMF is ready for Sound Blaster")
        c.expect_exact(MORE_QUESTION)
        self.assertNotIn("unknown option", self.end("N"))
        with open(os.path.join(self.files, "-intro.CMF"), "rb") as f:
            self.assertEqual(f.read(4), b"CTMF")
        self.assertIn("-intro.ROL", os.listdir(self.files))

    # The stand-in converter's own cases are not run again with the real one.
    test_a_conversion_keeping_the_source = None
    test_deleting_the_source_and_converting_another = None


if __name__ == "__main__":
    unittest.main()
