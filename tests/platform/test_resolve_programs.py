"""One rule for a typed path in every program: each part matched ignoring letter case.
The real dialogue, doscmd and rol2cmf through a pseudo-terminal, with a song in a folder
typed in another case; doscmd's COPY and DEL on such paths."""

import os
import shutil
import subprocess
import tempfile
import unittest

import pexpect

DOSCMD = os.environ.get("DOSCMD", "")
TAMBRILO = os.environ.get("TAMBRILO", "")
CAPSON = os.environ.get("CAPSON", "")
CAPSOFF = os.environ.get("CAPSOFF", "")
ROL2CMF = os.environ.get("ROL2CMF", "")
DEMO = os.environ.get("DEMO", "")

NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_QUESTION = "Delete the ROL file that was converted (Y/N)? "
MORE_QUESTION = "Convert more files (Y/N)? "


@unittest.skipUnless(DOSCMD and TAMBRILO and CAPSON and CAPSOFF and ROL2CMF and DEMO,
                     "DOSCMD, TAMBRILO, CAPSON, CAPSOFF, ROL2CMF or DEMO not set")
class AFolderTypedInAnotherCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="resolve-programs-")
        self.dir = os.path.realpath(self._tmp.name)
        self.addCleanup(self._tmp.cleanup)
        self.songs = os.path.join(self.dir, "songs")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(os.path.join(self.songs, "sub"))
        os.mkdir(self.bin)
        for name in ("FRERE.ROL", "1238.BNK"):
            shutil.copy(os.path.join(DEMO, name), os.path.join(self.songs, "sub"))
        for prog, name in ((ROL2CMF, "rol2cmf"), (CAPSON, "capson"), (CAPSOFF, "capsoff")):
            os.symlink(prog, os.path.join(self.bin, name))
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "COMSPEC")}
        self.env.update(COMSPEC=DOSCMD, PATH=self.bin, TERM="xterm")

    def names(self):
        return sorted(os.listdir(os.path.join(self.songs, "sub")))

    def test_the_dialogue_converts_a_song_named_with_its_folder_in_another_case(self):
        child = pexpect.spawn(TAMBRILO, [], cwd=self.songs, env=self.env, dimensions=(25, 80),
                              timeout=20, encoding="utf-8", codec_errors="replace")
        child.delaybeforesend = None
        self.addCleanup(child.close, force=True)
        child.expect_exact("<Press Any Key to Begin>")
        child.send(" ")
        child.expect_exact(NAME_PROMPT)
        child.send("Sub/FRERE\r")
        child.expect_exact(DELETE_QUESTION)
        child.send("N\r")
        child.expect_exact("Conversion Complete -  Sub/FRERE.CMF is ready for Sound Blaster")
        child.expect_exact(MORE_QUESTION)
        child.send("N\r")
        child.expect(pexpect.EOF)
        self.assertEqual(self.names(), ["1238.BNK", "FRERE.CMF", "FRERE.ROL"])
        made = subprocess.run([ROL2CMF, "-o", "-", "sub/FRERE.ROL"], cwd=self.songs, capture_output=True)
        with open(os.path.join(self.songs, "sub", "FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(), made.stdout)

    def test_copy_and_del_take_every_part_ignoring_case(self):
        cases = (
            ("COPY Sub/FRERE.ROL SUB/Copy.ROL", ["1238.BNK", "Copy.ROL", "FRERE.ROL"]),
            ("COPY SUB/frere.rol Sub/", ["1238.BNK", "Copy.ROL", "FRERE.ROL"]),  # onto itself: refused
            ("DEL sUB/copy.rol", ["1238.BNK", "FRERE.ROL"]),
            ("COPY Sub/*.ROL Sub/*.XXX", ["1238.BNK", "FRERE.ROL", "FRERE.XXX"]),
            ("DEL SUB/*.XXX", ["1238.BNK", "FRERE.ROL"]),
        )
        for line, names in cases:
            subprocess.run([DOSCMD, "/C", line], cwd=self.songs, env=self.env, capture_output=True, timeout=20)
            self.assertEqual(self.names(), names, line)


if __name__ == "__main__":
    unittest.main()
