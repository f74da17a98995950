"""The main job end to end, as a newcomer meets it: the real front end, our
interpreter as COMSPEC, our converter and caps programs on PATH, in a fresh
folder holding copies of the demo songs and the bank; driven through a
pseudo-terminal, waiting on what the screen shows.

AdPlug (through opltrace, the round-trip harness's command-line view) then
has to play the CMF the job made, with the same notes as the song.
"""
import array
import glob
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import wave

import pexpect

TAMBRILO = os.environ["TAMBRILO"]
COMSPEC = os.environ["DOSCMD"]
PATH_DIRS = os.environ["TAMBRILO_PATH"]  # the folders of rol2cmf, capson and capsoff
DEMO = os.environ["DEMO_DIR"]
OPLTRACE = os.environ["OPLTRACE"]
SHARED = os.environ.get("SHARED_DIR", "")

BANNER_END = "<Press Any Key to Begin>"
NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_Q = "Delete the ROL file that was converted (Y/N)? "
MORE_Q = "Convert more files (Y/N)? "


def complete(song):
    return "Conversion Complete -  %s.CMF is ready for Sound Blaster" % song


class Job(unittest.TestCase):
    """A fresh folder of demo songs and the program started in it."""

    bank = "1238.BNK"  # the bank in the folder, which opltrace plays the song with

    def prepare_folder(self, bank_as="1238.BNK"):
        self.dir = tempfile.mkdtemp(prefix="tambrilo-mainjob-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.songs = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(DEMO, "*.ROL")))
        self.assertTrue(self.songs, "no demo songs in " + DEMO)
        for name in [s + ".ROL" for s in self.songs]:
            shutil.copy(os.path.join(DEMO, name), self.dir)
        shutil.copy(os.path.join(DEMO, "1238.BNK"), self.path(bank_as))
        self.bank = bank_as

    def spawn(self, preexec_fn=None, bin_dir=None, extra_env=None, first_on_path=None):
        """Starts the program; with bin_dir, the programs are the copies in that folder;
        first_on_path goes before our programs on PATH."""
        tambrilo, comspec, path = TAMBRILO, COMSPEC, PATH_DIRS
        if bin_dir:
            tambrilo, comspec, path = os.path.join(bin_dir, "tambrilo"), os.path.join(bin_dir, "doscmd"), bin_dir
        if first_on_path:
            path = first_on_path + ":" + path
        env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "PATH")}
        env.update(COMSPEC=comspec, PATH=path + ":/usr/bin:/bin", TERM="xterm", LC_ALL="C.UTF-8")
        env.pop("ROL2CMF_DRIVER", None)
        env.update(extra_env or {})
        self.child = pexpect.spawn(tambrilo, [], cwd=self.dir, env=env, encoding="utf-8",
                                   codec_errors="replace", timeout=60, dimensions=(30, 100),
                                   preexec_fn=preexec_fn)
        # Keys go at once: every wait is on what the screen shows, not on time.
        self.child.delaybeforesend = None
        self.transcript = io.StringIO()
        self.child.logfile_read = self.transcript
        self.addCleanup(self.child.close, True)

    def expect(self, text):
        try:
            self.child.expect_exact(text)
        except (pexpect.TIMEOUT, pexpect.EOF):
            self.fail("never saw %r; the screen so far:\n%s" % (text, self.transcript.getvalue()[-3000:]))

    def answer(self, prompt, reply):
        self.expect(prompt)
        self.child.send(reply + "\r")

    def convert(self, song, more):
        self.answer(NAME_PROMPT, song)
        self.answer(DELETE_Q, "N")
        self.expect(complete(song))
        self.answer(MORE_Q, "Y" if more else "N")

    def finish(self):
        self.child.expect(pexpect.EOF)
        self.child.close()
        self.assertEqual(self.child.exitstatus, 0, self.transcript.getvalue()[-2000:])

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_plays_like_the_song(self, song):
        cmf = self.path(song + ".CMF")
        self.assertTrue(os.path.exists(cmf), "no %s.CMF; folder holds %s" % (song, sorted(os.listdir(self.dir))))
        self.assertFalse(os.path.exists(self.path(song + ".XXX")), "the working copy was left behind")
        self.assertTrue(os.path.exists(self.path(song + ".ROL")), "the song was deleted though we said N")
        played = subprocess.run([OPLTRACE, cmf], capture_output=True, text=True, timeout=60)
        self.assertEqual(played.returncode, 0, played.stderr)
        summary = played.stdout.strip().splitlines()[-1].split()
        self.assertEqual(summary[0], "notes", summary)
        notes, drums = int(summary[1]), int(summary[3])
        self.assertGreater(notes + drums, 20, played.stdout[-500:])
        same = subprocess.run([OPLTRACE, "--compare", "--no-level", "-b", self.path(self.bank),
                               self.path(song + ".ROL"), cmf], capture_output=True, text=True, timeout=60)
        self.assertEqual(same.returncode, 0, same.stdout[-3000:] + same.stderr)
        self.assert_adplay_plays(cmf, float(summary[5]))
        return notes, drums

    def assert_adplay_plays(self, cmf, seconds):
        """adplay, as a user would run it, renders the song to its end and not silence."""
        adplay = shutil.which("adplay")
        if not adplay:
            return  # opltrace above already played it with AdPlug
        out = self.path("out.wav")
        run = subprocess.run([adplay, "-O", "disk", "-d", out, "-o", "--mono", "--16bit", "-f", "11025", cmf],
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with wave.open(out) as w:
            self.assertEqual(w.getsampwidth(), 2)
            frames = w.getnframes()
            samples = array.array("h", w.readframes(frames))
        self.assertAlmostEqual(frames / 11025.0, seconds, delta=1.0)
        loud = sum(1 for x in samples if abs(x) > 300)
        self.assertGreater(loud, len(samples) // 10, "adplay rendered (nearly) silence")



class MainJob(Job):
    def setUp(self):
        self.prepare_folder()
        self.spawn()

    def test_a_key_a_name_and_two_noes_make_a_cmf_that_adplug_plays(self):
        song = "SAINTS" if "SAINTS" in self.songs else self.songs[0]
        self.expect(BANNER_END)
        self.child.send(" ")
        self.convert(song, more=False)
        self.finish()
        notes, drums = self.assert_plays_like_the_song(song)
        if song == "SAINTS":
            self.assertGreater(drums, 0, "the percussive song came out without drums")

    def test_converting_more_files_in_one_session(self):
        self.expect(BANNER_END)
        self.child.send("x")
        first, second = self.songs[0], self.songs[-1]
        self.convert(first, more=True)
        # Typed in lower case: the names on disk are upper case.
        self.convert(second.lower(), more=False)
        self.finish()
        self.assert_plays_like_the_song(first)
        names = sorted(os.listdir(self.dir))
        self.assertEqual(len([n for n in names if n.upper() == second + ".CMF"]), 1, names)
        self.assertEqual([n for n in names if n.upper().endswith(".XXX")], [], names)


class BankAsFound(Job):
    """A folder as people have it: songs and STANDARD.BNK, no 1238.BNK. The dialogue
    still names 1238.BNK; the converter takes the bank that is there and says so."""

    def run_dialogue(self, song, told=None):
        self.spawn()
        self.expect(BANNER_END)
        self.child.send(" ")
        self.answer(NAME_PROMPT, song)
        self.expect(told or "1238.BNK not found; using %s, which holds every instrument of %s" % (self.bank, song))
        self.answer(DELETE_Q, "N")
        self.expect(complete(song))
        self.answer(MORE_Q, "N")
        self.finish()
        if not told:
            self.assertFalse(os.path.exists(self.path("1238.BNK")))
        return self.assert_plays_like_the_song(song)

    def real_song_folder(self):
        real = os.path.join(SHARED, "testdata", "adplug")
        if not SHARED or not os.path.exists(os.path.join(real, "HIP_D.ROL")):
            self.skipTest("no sample data at " + real)
        self.dir = tempfile.mkdtemp(prefix="tambrilo-mainjob-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in ("HIP_D.ROL", "standard.bnk"):
            shutil.copy(os.path.join(real, name), self.dir)
        self.bank = "standard.bnk"

    def test_the_demo_songs_beside_standard_bnk(self):
        self.prepare_folder(bank_as="STANDARD.BNK")
        song = "SAINTS" if "SAINTS" in self.songs else self.songs[0]
        self.run_dialogue(song)

    def test_a_real_song_beside_a_lower_case_standard_bnk(self):
        self.real_song_folder()
        notes, drums = self.run_dialogue("HIP_D")
        self.assertGreater(notes, 100)

    def test_a_real_song_copied_beside_the_demo_bank_plays_with_its_own(self):
        # The demo's 1238.BNK holds the demo songs' instruments only: taken as asked, it
        # would make a nearly silent CMF that the dialogue calls complete and offers to
        # delete the song for.
        self.real_song_folder()
        shutil.copy(os.path.join(DEMO, "1238.BNK"), self.dir)
        notes, drums = self.run_dialogue(
            "HIP_D", told="1238.BNK lacks 10 instruments of HIP_D; using standard.bnk, which holds every one")
        self.assertGreater(notes, 100)


class DriverFromTheEnvironment(Job):
    """The dialogue's command line names no driver family; ROL2CMF_DRIVER does."""

    def test_the_dialogue_makes_what_driver_1_1_makes(self):
        self.prepare_folder()
        self.spawn(extra_env={"ROL2CMF_DRIVER": "1.1"})
        song = self.songs[0]
        self.expect(BANNER_END)
        self.child.send(" ")
        self.convert(song, more=False)
        self.finish()
        rol2cmf = shutil.which("rol2cmf", path=PATH_DIRS)
        for family in ("1.1", "1.3"):
            out = self.path("%s-%s.CMF" % (song, family))
            made = subprocess.run([rol2cmf, "--driver=" + family, "-b", self.path("1238.BNK"), "-o", out,
                                   self.path(song + ".ROL")], capture_output=True, text=True, timeout=60)
            self.assertEqual(made.returncode, 0, made.stderr)
        with open(self.path(song + ".CMF"), "rb") as f:
            written = f.read()
        with open(self.path(song + "-1.1.CMF"), "rb") as f:
            self.assertEqual(written, f.read())
        with open(self.path(song + "-1.3.CMF"), "rb") as f:
            self.assertNotEqual(written, f.read(), "the families make the same file of this song")


class StaleCopy(Job):
    """A read-only FRERE.XXX left from another song, as a hang-up during the converter
    leaves it: COPY cannot replace it, and converting it would put the other song into
    FRERE.CMF and then offer to delete FRERE.ROL."""

    def setUp(self):
        self.prepare_folder()
        if "FRERE" not in self.songs or len(self.songs) < 2:
            self.skipTest("the demo songs changed")
        other = [s for s in self.songs if s != "FRERE"][0]
        shutil.copy(self.path(other + ".ROL"), self.path("FRERE.XXX"))
        with open(self.path("FRERE.CMF"), "wb") as f:
            f.write(b"an earlier conversion")
        os.chmod(self.path("FRERE.XXX"), 0o444)
        if os.geteuid() != 0:
            self.spawn()
            return
        # Read-only means nothing to root: the programs run as an ordinary user, from a
        # folder that user can reach wherever the build tree is.
        for name in os.listdir(self.dir) + [""]:
            os.chown(os.path.join(self.dir, name), 65534, 65534)
        bin_dir = tempfile.mkdtemp(prefix="tambrilo-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        os.chmod(bin_dir, 0o755)
        programs = [TAMBRILO, COMSPEC] + [shutil.which(p, path=PATH_DIRS) for p in ("rol2cmf", "capson", "capsoff")]
        for program in programs:
            shutil.copy(program, bin_dir)

        def preexec():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        self.spawn(preexec, bin_dir)

    def test_a_stale_working_copy_is_not_converted(self):
        self.expect(BANNER_END)
        self.child.send("x")
        self.answer(NAME_PROMPT, "FRERE")
        self.expect("Conversion failed -  FRERE.CMF was not made")
        self.expect("The working copy FRERE.XXX does not hold the song, so it was not converted.")
        self.answer(MORE_Q, "N")
        self.finish()
        self.assertNotIn(DELETE_Q, self.transcript.getvalue())
        self.assertTrue(os.path.exists(self.path("FRERE.ROL")))
        with open(self.path("FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(), b"an earlier conversion")


if __name__ == "__main__":
    unittest.main()


class Changes(Job):
    """The song or its working copy changed behind the dialogue's back: a stand-in
    ROL2CMF that waits for a go-ahead keeps the window open as long as the test needs."""

    CONVERTER = """#!/bin/sh
echo $$ > "$CONVERT_GO.pid"
echo "converting $1"
while [ ! -e "$CONVERT_GO" ]; do sleep 0.02; done
printf 'CTMF' > "${1%.*}.CMF"
"""

    def setUp(self):
        self.prepare_folder()
        if "FRERE" not in self.songs or len(self.songs) < 2:
            self.skipTest("the demo songs changed")
        self.other = [s for s in self.songs if s != "FRERE"][0]
        tools = tempfile.mkdtemp(prefix="tambrilo-converter-")
        self.addCleanup(shutil.rmtree, tools, True)
        with open(os.path.join(tools, "rol2cmf"), "w") as f:
            f.write(self.CONVERTER)
        os.chmod(os.path.join(tools, "rol2cmf"), 0o755)
        self.go = os.path.join(tools, "go")
        os.environ["CONVERT_GO"] = self.go
        self.addCleanup(os.environ.pop, "CONVERT_GO", None)
        self.spawn(first_on_path=tools)
        self.expect(BANNER_END)
        self.child.send("x")

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_a_working_copy_replaced_during_the_conversion_fails_it(self):
        self.answer(NAME_PROMPT, "FRERE")
        self.expect("converting FRERE.XXX")
        shutil.copy(self.path(self.other + ".ROL"), self.path("FRERE.XXX"))
        open(self.go, "w").close()
        self.expect("Conversion failed -  FRERE.CMF was not made")
        self.expect("FRERE.XXX changed while it was converted; FRERE.CMF may not be FRERE.")
        self.expect("\a")
        self.answer(MORE_Q, "N")
        self.finish()
        self.assertNotIn(DELETE_Q, self.transcript.getvalue())
        self.assertNotIn("Conversion Complete", self.transcript.getvalue())
        self.assertTrue(os.path.exists(self.path("FRERE.ROL")))
        self.assertFalse(os.path.exists(self.path("FRERE.XXX")))

    def test_a_termination_or_hang_up_during_the_conversion_outlives_nothing(self):
        # Sent to the front end's pid alone, as kill does. The interpreter passes it on
        # to the converter and waits for it, so nothing runs on once the dialogue has
        # ended; the working copy is cleaned up first, then the dialogue ends by it.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                if sig != signal.SIGTERM:
                    self.spawn(first_on_path=os.path.dirname(self.go))
                    self.expect(BANNER_END)
                    self.child.send("x")
                self.answer(NAME_PROMPT, "FRERE")
                self.expect("converting FRERE.XXX")
                with open(self.go + ".pid") as f:
                    converter = int(f.read())
                os.kill(self.child.pid, sig)
                self.child.expect(pexpect.EOF)
                self.child.close()
                self.assertEqual(self.child.signalstatus, sig, self.transcript.getvalue()[-2000:])
                self.assertFalse(os.path.exists("/proc/%d" % converter), "the converter runs on")
                self.assertTrue(os.path.exists(self.path("FRERE.ROL")))
                self.assertFalse(os.path.exists(self.path("FRERE.XXX")), "the working copy was left behind")
                self.assertFalse(os.path.exists(self.path("FRERE.CMF")))

    def test_a_song_saved_again_at_the_delete_question_is_kept(self):
        open(self.go, "w").close()
        self.answer(NAME_PROMPT, "FRERE")
        self.expect(DELETE_Q)
        saved = self.read("FRERE.ROL") + b"\0"
        with open(self.path("FRERE.ROL"), "wb") as f:
            f.write(saved)
        self.child.send("Y\r")
        self.expect("FRERE.ROL changed after it was converted; it was not deleted.")
        self.expect("\a")
        self.expect(complete("FRERE"))
        self.answer(MORE_Q, "Y")
        # The same song left as it was is deleted on Y.
        self.answer(NAME_PROMPT, self.other)
        self.answer(DELETE_Q, "Y")
        self.expect(complete(self.other))
        self.answer(MORE_Q, "N")
        self.finish()
        self.assertEqual(self.read("FRERE.ROL"), saved)
        self.assertFalse(os.path.exists(self.path(self.other + ".ROL")))


class Folders(Job):
    """Working copies in other folders than the current one, as the typed name makes them."""

    def setUp(self):
        self.prepare_folder()
        if "FRERE" not in self.songs or len(self.songs) < 2:
            self.skipTest("the demo songs changed")
        self.other = [s for s in self.songs if s != "FRERE"][0]
        self.spawn()
        self.expect(BANNER_END)
        self.child.send("x")

    def test_a_folder_named_like_the_working_copy_is_not_written_into(self):
        folder = self.path("frere.xxx")
        os.mkdir(folder)
        shutil.copy(self.path(self.other + ".ROL"), os.path.join(folder, "FRERE.ROL"))
        with open(os.path.join(folder, "FRERE.ROL"), "rb") as f:
            kept = f.read()
        self.answer(NAME_PROMPT, "FRERE")
        self.expect(" " * 28 + "Can't use that Name!")
        self.answer(NAME_PROMPT, "")
        self.finish()
        with open(os.path.join(folder, "FRERE.ROL"), "rb") as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual(sorted(os.listdir(folder)), ["FRERE.ROL"])
        self.assertFalse(os.path.exists(self.path("FRERE.CMF")))
        self.assertTrue(os.path.exists(self.path("FRERE.ROL")))

    def test_a_name_with_a_folder_part_leaves_no_working_copy(self):
        os.mkdir(self.path("sub"))
        for name in ("FRERE.ROL", "1238.BNK"):
            shutil.copy(self.path(name), self.path("sub"))
        self.answer(NAME_PROMPT, "sub/FRERE")
        self.answer(DELETE_Q, "N")
        self.expect(complete("sub/FRERE"))
        self.answer(MORE_Q, "Y")
        # A folder that is not there: the presence test says path not found, which is no
        # missing file, so the cycle runs and fails.
        self.answer(NAME_PROMPT, "nodir/FRERE")
        self.expect("Conversion failed -  nodir/FRERE.CMF was not made")
        self.answer(MORE_Q, "N")
        self.finish()
        self.assertEqual(sorted(os.listdir(self.path("sub"))), ["1238.BNK", "FRERE.CMF", "FRERE.ROL"])
        self.assertFalse(os.path.exists(self.path("nodir")))
