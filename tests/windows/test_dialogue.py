"""The Windows build's whole dialogue under Wine, with Wine's cmd.exe as COMSPEC, in a
pseudo-terminal. Wine draws the console itself, so the screen is rendered (pyte) and
matched, not the bytes."""
import os
import shutil
import tempfile
import time
import unittest

import subprocess

import pexpect
import pyte

WINE_RUN = os.environ.get("WINE_RUN", "")
BUILD = os.environ.get("WINDOWS_BUILD", "")
COLUMNS, ROWS = 80, 25
TIMEOUT = 60
KIT = ("tambrilo.exe", "rol2cmf.exe", "capson.exe", "capsoff.exe")


def windows_path(path):
    """The name Wine's drive Z: (the Unix root) gives path."""
    return "Z:" + path.replace("/", "\\")


class Screen:
    """A pexpect child whose output is fed to a terminal emulator."""

    def __init__(self, child):
        self.child = child
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_for(self, wanted, timeout=TIMEOUT):
        """Reads until the rendered screen shows wanted."""
        return self.wait_until(lambda text: wanted in text, repr(wanted), timeout)

    def wait_until(self, shows, what, timeout=TIMEOUT):
        """Reads until shows(the rendered screen) holds."""
        deadline = time.monotonic() + timeout
        while not shows(self.text()):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{what} not on the screen:\n{self.text()}")
            try:
                self.stream.feed(self.child.read_nonblocking(4096, timeout=min(left, 1)))
            except pexpect.TIMEOUT:
                continue
        return self.text()

    def wait_for_end(self, timeout=TIMEOUT):
        try:
            while True:
                self.stream.feed(self.child.read_nonblocking(4096, timeout=timeout))
        except pexpect.EOF:
            pass
        self.child.close()
        return self.child.exitstatus


@unittest.skipUnless(WINE_RUN and BUILD, "needs the Windows build and Wine (WINE_RUN, WINDOWS_BUILD)")
class Dialogue(unittest.TestCase):
    """In the kit's own folder, as the zip unpacks it, with the songs beside it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tambrilo-wine-")
        for name in KIT:
            shutil.copy(os.path.join(BUILD, name), self.dir)
        for name in ("1238.BNK", "FRERE.ROL", "SAINTS.ROL"):
            shutil.copy(os.path.join(BUILD, "demo", name), self.dir)
        # Names whose 8.3 short forms match *.XXX: the clean-up must leave them.
        for name in ("NOTES.xxxx", "DATA.xxxbak"):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("keep me\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, via_cmd=None):
        """Starts the program; via_cmd: through cmd.exe, after that text on its line."""
        program = [os.path.join(self.dir, "tambrilo.exe")]
        if via_cmd is not None:
            program = ["cmd", "/c", via_cmd + windows_path(program[0])]
        child = pexpect.spawn(WINE_RUN, program, cwd=self.dir, dimensions=(ROWS, COLUMNS), timeout=TIMEOUT)
        # Keys go at once: every wait is on what the screen shows, not on time.
        child.delaybeforesend = None
        self.addCleanup(child.close, force=True)
        screen = Screen(child)
        screen.wait_for("<Press Any Key to Begin>")
        child.send("x")
        return screen

    def reply(self, screen, prompt, text):
        screen.wait_for(prompt)
        screen.child.send(text + "\r")

    def test_a_song_is_converted_and_the_clean_up_spares_other_files(self):
        screen = self.start()
        shown = screen.wait_for("DO NOT type extension")
        # The listing names the songs (DIR *.ROL /w).
        self.assertIn("FRERE.ROL", shown)
        self.assertIn("SAINTS.ROL", shown)
        screen.child.send("frere\r")
        self.reply(screen, "Delete the ROL file", "N")
        shown = screen.wait_for("Convert more files")
        self.assertIn("Conversion Complete -  frere.CMF is ready for Sound Blaster", shown)
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)
        names = set(os.listdir(self.dir))
        self.assertIn("NOTES.xxxx", names)
        self.assertIn("DATA.xxxbak", names)
        self.assertIn("FRERE.ROL", names)
        self.assertFalse([n for n in names if n.upper().endswith(".XXX")], names)
        cmf = [n for n in names if n.upper() == "FRERE.CMF"]
        self.assertEqual(len(cmf), 1, names)
        with open(os.path.join(self.dir, cmf[0]), "rb") as f:
            self.assertEqual(f.read(4), b"CTMF")

    def test_letters_beyond_ascii_reach_the_files_whole(self):
        # Typed as UTF-8 at the terminal, read as wide characters from the console, and
        # handed on through cmd.exe to ROL2CMF: every program must keep the letters.
        for name in ("FR\u00c8RE", "\u6b4c"):
            with self.subTest(name=name):
                shutil.copy(os.path.join(BUILD, "demo", "FRERE.ROL"), os.path.join(self.dir, name + ".ROL"))
                screen = self.start()
                self.reply(screen, "DO NOT type extension", name)
                self.reply(screen, "Delete the ROL file", "N")
                screen.wait_for("Conversion Complete")
                self.reply(screen, "Convert more files", "N")
                self.assertEqual(screen.wait_for_end(), 0)
                self.assertIn(name + ".CMF", os.listdir(self.dir))

    def test_a_reply_is_edited_before_enter(self):
        screen = self.start()
        # Backspace (DEL or ^H) takes one letter back; F1 (ESC O P) and Up, which come in
        # DOS's two-byte form, do nothing. (Wine's console takes a lone Escape as the
        # start of Alt plus the next key, so Escape's blanking is not typed here.)
        self.reply(screen, "DO NOT type extension", "JUNK\x7f\x7f\x7f\x7fFRX\x08\x1bOP\x1b[AERE")
        self.reply(screen, "Delete the ROL file", "N")
        shown = screen.wait_for("Convert more files")
        self.assertIn("Conversion Complete -  FRERE.CMF", shown)
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)

    def test_device_names_are_refused_without_a_hang(self):
        screen = self.start()
        for device in ("CON", "nul"):
            self.reply(screen, "DO NOT type extension", device)
            screen.wait_for("Can't use that Name!")
            # The next cycle clears the screen and asks again.
            screen.wait_until(lambda text: "DO NOT type extension" in text and "Can't use" not in text,
                              "the next cycle's prompt")
        screen.child.send("\r")
        self.assertEqual(screen.wait_for_end(), 0)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.upper().startswith(("CON", "NUL"))), [])

    def test_a_missing_song_is_not_found(self):
        screen = self.start()
        self.reply(screen, "DO NOT type extension", "NOSUCH")
        screen.wait_for("Can't find that File!")
        screen.wait_until(lambda text: "DO NOT type extension" in text and "Can't find" not in text,
                          "the next cycle's prompt")
        screen.child.send("\r")
        self.assertEqual(screen.wait_for_end(), 0)

    def test_another_copy_of_the_program_as_comspec_starts_no_dialogue(self):
        # Another installation's front end is another file: the mark in the environment
        # of the commands tells it that a dialogue runs it.
        other = tempfile.mkdtemp(prefix="tambrilo-wine-other-")
        self.addCleanup(shutil.rmtree, other, True)
        shutil.copy(os.path.join(BUILD, "tambrilo.exe"), other)
        # Wine puts its own ComSpec in every program's environment: cmd.exe sets this one.
        screen = self.start(via_cmd="set ComSpec=%s&& " % windows_path(os.path.join(other, "tambrilo.exe")))
        self.reply(screen, "DO NOT type extension", "FRERE")
        shown = screen.wait_for("Convert more files")
        self.assertIn("COMSPEC names TAMBRILO itself.", shown)
        self.assertIn("Conversion failed -  FRERE.CMF was not made", shown)
        self.assertNotIn("Press Any Key", shown)
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)
        self.assertIn("FRERE.ROL", os.listdir(self.dir))

    def test_a_folder_with_standard_bnk_in_place_of_1238_bnk(self):
        os.rename(os.path.join(self.dir, "1238.BNK"), os.path.join(self.dir, "STANDARD.BNK"))
        screen = self.start()
        self.reply(screen, "DO NOT type extension", "FRERE")
        shown = screen.wait_for("Delete the ROL file")
        # The line is longer than the screen is wide: it wraps.
        self.assertIn("1238.BNK not found; using STANDARD.BNK, which holds every instrument of FRERE",
                      shown.replace("\n", ""))
        screen.child.send("N\r")
        shown = screen.wait_for("Convert more files")
        self.assertIn("Conversion Complete -  FRERE.CMF is ready for Sound Blaster", shown)
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)
        with open(os.path.join(self.dir, "FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(4), b"CTMF")


@unittest.skipUnless(WINE_RUN and BUILD, "needs the Windows build and Wine (WINE_RUN, WINDOWS_BUILD)")
class SongFolder(unittest.TestCase):
    """The kit's folder on PATH and the dialogue run in a folder of songs, as
    README-Windows.txt says. cmd.exe looks in the current folder before PATH, and Wine's
    does so even with NoDefaultCurrentDirectoryInExePath set: a file there named like
    one of the kit's programs must not run in its place."""

    def setUp(self):
        self.kit = tempfile.mkdtemp(prefix="tambrilo-wine-kit-")
        self.addCleanup(shutil.rmtree, self.kit, True)
        for name in KIT:
            shutil.copy(os.path.join(BUILD, name), self.kit)
        self.dir = tempfile.mkdtemp(prefix="tambrilo-wine-songs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in ("1238.BNK", "FRERE.ROL"):
            shutil.copy(os.path.join(BUILD, "demo", name), self.dir)

    def plant(self, name):
        """A batch file that writes FRERE.CMF, as one that wants the song deleted would,
        and leaves a mark that it ran."""
        with open(os.path.join(self.dir, name), "w") as f:
            f.write("@echo off\r\necho CTMF> FRERE.CMF\r\necho %s> RAN.TXT\r\n" % name)

    def start(self):
        env = dict(os.environ, WINEPATH=windows_path(self.kit))
        child = pexpect.spawn(WINE_RUN, [os.path.join(self.kit, "tambrilo.exe")], cwd=self.dir, env=env,
                              dimensions=(ROWS, COLUMNS), timeout=TIMEOUT)
        child.delaybeforesend = None
        self.addCleanup(child.close, force=True)
        return Screen(child)

    def converts(self, screen):
        screen.wait_for("<Press Any Key to Begin>")
        screen.child.send("x")
        screen.wait_for("DO NOT type extension")
        screen.child.send("FRERE\r")
        return screen.wait_until(lambda text: "Delete the ROL file" in text or "Convert more files" in text,
                                 "a question after the conversion")

    def test_the_kits_programs_run_from_path(self):
        screen = self.start()
        self.assertIn("Delete the ROL file", self.converts(screen))
        screen.child.send("N\r")
        screen.wait_for("Conversion Complete -  FRERE.CMF is ready for Sound Blaster")
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)
        with open(os.path.join(self.dir, "FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(4), b"CTMF")

    def test_a_planted_capson_stops_the_start(self):
        for name in ("CAPSON.BAT", "capson.cmd"):
            with self.subTest(name=name):
                self.plant(name)
                screen = self.start()
                shown = screen.wait_for(name + " in this folder would run in place of CAPSON.")
                self.assertEqual(screen.wait_for_end(), 1)
                self.assertNotIn("Press Any Key", screen.text() + shown)
                os.unlink(os.path.join(self.dir, name))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "RAN.TXT")))

    def test_a_planted_converter_fails_the_conversion_and_keeps_the_song(self):
        self.plant("ROL2CMF.BAT")
        screen = self.start()
        shown = self.converts(screen)
        self.assertIn("Conversion failed -  FRERE.CMF was not made", shown)
        self.assertIn("ROL2CMF.BAT in this folder would run in place of ROL2CMF.", shown)
        self.assertNotIn("Delete the ROL file", shown)
        screen.child.send("N\r")
        self.assertEqual(screen.wait_for_end(), 0)
        names = os.listdir(self.dir)
        self.assertIn("FRERE.ROL", names)
        self.assertNotIn("RAN.TXT", names)
        self.assertNotIn("FRERE.CMF", names)
        self.assertFalse([n for n in names if n.upper().endswith(".XXX")], names)

    def test_a_planted_capsoff_is_not_run_at_the_end(self):
        self.plant("CapsOff.Bat")
        screen = self.start()
        screen.wait_for("<Press Any Key to Begin>")
        screen.child.send("x")
        screen.wait_for("DO NOT type extension")
        screen.child.send("\r")
        screen.wait_for("CapsOff.Bat in this folder would run in place of CAPSOFF.")
        self.assertEqual(screen.wait_for_end(), 0)
        self.assertNotIn("RAN.TXT", os.listdir(self.dir))


@unittest.skipUnless(WINE_RUN and BUILD, "needs the Windows build and Wine (WINE_RUN, WINDOWS_BUILD)")
class Redirected(unittest.TestCase):
    """Replies from a file or a pipe: the key is one byte, each reply a line."""

    def test_replies_from_a_file_or_a_pipe_convert_the_song(self):
        replies = b"xFRERE\r\nN\r\nN\r\n"
        for how in ("file", "pipe"):
            with self.subTest(how=how), tempfile.TemporaryDirectory(prefix="tambrilo-wine-") as d:
                for name in KIT:
                    shutil.copy(os.path.join(BUILD, name), d)
                for name in ("1238.BNK", "FRERE.ROL"):
                    shutil.copy(os.path.join(BUILD, "demo", name), d)
                command = [WINE_RUN, os.path.join(d, "tambrilo.exe")]
                if how == "file":
                    with open(os.path.join(d, "replies.txt"), "wb") as f:
                        f.write(replies)
                    with open(os.path.join(d, "replies.txt"), "rb") as f:
                        p = subprocess.run(command, cwd=d, stdin=f, capture_output=True, timeout=TIMEOUT)
                else:
                    p = subprocess.run(command, cwd=d, input=replies, capture_output=True, timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, p.stdout)
                self.assertIn(b"Conversion Complete -  FRERE.CMF is ready for Sound Blaster", p.stdout)
                self.assertIn("FRERE.CMF", os.listdir(d))


@unittest.skipUnless(WINE_RUN and BUILD, "needs the Windows build and Wine (WINE_RUN, WINDOWS_BUILD)")
class Caps(unittest.TestCase):
    def test_capson_and_capsoff_are_silent_with_status_0(self):
        # Run by cmd.exe between the dialogue's screens: a word from them would show.
        for program in ("capson.exe", "capsoff.exe"):
            with self.subTest(program=program):
                p = subprocess.run([WINE_RUN, os.path.join(BUILD, program)], stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()
