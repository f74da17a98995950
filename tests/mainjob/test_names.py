"""Names that differ only in letter case, through every program at once: the front end's
presence test and its check of the CMF, doscmd's COPY and DEL, and the converter must
all act on the same file of a folder, and a target name as long as the folder allows
must still be written."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import pexpect

TAMBRILO = os.environ["TAMBRILO"]
COMSPEC = os.environ["DOSCMD"]
PATH_DIRS = os.environ["TAMBRILO_PATH"]
DEMO = os.environ["DEMO_DIR"]
ROL2CMF = os.path.join(PATH_DIRS.split(":")[0], "rol2cmf")

BANNER_END = "<Press Any Key to Begin>"
NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_Q = "Delete the ROL file that was converted (Y/N)? "
MORE_Q = "Convert more files (Y/N)? "


class CaseVariants(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tambrilo-names-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.songs = sorted(glob.glob(os.path.join(DEMO, "*.ROL")))
        self.assertGreaterEqual(len(self.songs), 3, "need three demo songs in " + DEMO)
        shutil.copy(os.path.join(DEMO, "1238.BNK"), self.dir)
        self.env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "PATH")}
        self.env.update(COMSPEC=COMSPEC, PATH=PATH_DIRS + ":/usr/bin:/bin", TERM="xterm", LC_ALL="C.UTF-8")

    def put(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def cmf_of(self, song):
        """What the converter makes of a song on its own, as the reference."""
        work = tempfile.mkdtemp(prefix="tambrilo-ref-")
        self.addCleanup(shutil.rmtree, work, True)
        shutil.copy(song, os.path.join(work, "REF.ROL"))
        shutil.copy(os.path.join(DEMO, "1238.BNK"), work)
        run = subprocess.run([ROL2CMF, "REF.ROL"], cwd=work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(work, "REF.CMF"), "rb") as f:
            return f.read()

    def dialogue(self, reply, delete):
        child = pexpect.spawn(TAMBRILO, [], cwd=self.dir, env=self.env, encoding="utf-8",
                              codec_errors="replace", timeout=60)
        # Keys go at once: every wait is on what the screen shows, not on time.
        child.delaybeforesend = None
        self.addCleanup(child.close, True)
        child.expect_exact(BANNER_END)
        child.send(" ")
        child.expect_exact(NAME_PROMPT)
        child.send(reply + "\r")
        index = child.expect_exact([DELETE_Q, "Conversion failed"])
        self.assertEqual(index, 0, "the front end missed the CMF the converter wrote: "
                         + child.before + child.after)
        child.send(("Y" if delete else "N") + "\r")
        child.expect_exact(MORE_Q)
        child.send("N\r")
        child.expect(pexpect.EOF)

    def test_the_converter_rewrites_the_cmf_the_front_end_checks(self):
        with open(self.songs[0], "rb") as f:
            self.put("SONG.ROL", f.read())
        self.put("Song.CMF", b"old one")
        self.put("SONG.cmf", b"old two")
        self.dialogue("song", delete=False)
        # By bytes "SONG.cmf" comes before "Song.CMF": that one is replaced, the other kept.
        self.assertEqual(self.read("SONG.cmf"), self.cmf_of(self.songs[0]))
        self.assertEqual(self.read("Song.CMF"), b"old one")
        self.assertEqual(sorted(os.listdir(self.dir)), ["1238.BNK", "SONG.ROL", "SONG.cmf", "Song.CMF"])

    def test_copy_del_the_converter_and_the_presence_test_take_the_same_song(self):
        names = ["a.rol", "A.ROL", "A.rol"]
        contents = {}
        for name, song in zip(names, self.songs):
            with open(song, "rb") as f:
                contents[name] = f.read()
            self.put(name, contents[name])
        # The reply "a" names a.ROL, which is not on disk: A.ROL comes first by bytes.
        self.dialogue("a", delete=True)
        left = sorted(os.listdir(self.dir))
        self.assertEqual(left, ["1238.BNK", "A.rol", "a.CMF", "a.rol"], left)
        self.assertEqual(self.read("a.CMF"), self.cmf_of(self.songs[1]))
        for name in ("a.rol", "A.rol"):
            self.assertEqual(self.read(name), contents[name])
        # The converter alone resolves the same way.
        # The converter alone resolves the same way: "a.Rol" is now A.rol (before a.rol by
        # bytes), and its CMF replaces the a.CMF already there.
        run = subprocess.run([ROL2CMF, "a.Rol"], cwd=self.dir, capture_output=True, text=True, env=self.env)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), left)
        self.assertEqual(self.read("a.CMF"), self.cmf_of(self.songs[2]))


class LongNames(unittest.TestCase):
    def test_a_cmf_name_as_long_as_the_folder_allows_is_written(self):
        work = tempfile.mkdtemp(prefix="tambrilo-long-")
        self.addCleanup(shutil.rmtree, work, True)
        stem = "s" * 251  # the CMF's name is 255 bytes, the longest a name may be
        song = sorted(glob.glob(os.path.join(DEMO, "*.ROL")))[0]
        shutil.copy(song, os.path.join(work, stem + ".ROL"))
        shutil.copy(os.path.join(DEMO, "1238.BNK"), work)
        run = subprocess.run([ROL2CMF, stem + ".ROL"], cwd=work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(work)), sorted(["1238.BNK", stem + ".ROL", stem + ".CMF"]))


if __name__ == "__main__":
    unittest.main()
