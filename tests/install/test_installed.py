"""The installed tree: `cmake --install` into a scratch prefix, then the programs run
from there as a user runs them, with no COMSPEC and a PATH that does not hold them.
INSTALLED_ROOT names an installed tree to test in place of a fresh install (the
test script points it at the Debian package unpacked with dpkg -x)."""

import io
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pexpect

CMAKE = os.environ.get("CMAKE_COMMAND", "")
BUILD = os.environ.get("BUILD_DIR", "")
VERSION = os.environ.get("VERSION", "")
KITDIR = os.environ.get("KITDIR", "libexec/tambrilo")
ROOT = os.environ.get("INSTALLED_ROOT", "")

NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_Q = "Delete the ROL file that was converted (Y/N)? "
MORE_Q = "Convert more files (Y/N)? "

prefix = ""


def setUpModule():
    global prefix, _scratch
    if ROOT:
        prefix = ROOT
        return
    _scratch = tempfile.TemporaryDirectory(prefix="tambrilo-installed-")
    prefix = _scratch.name
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True,
                   capture_output=True, timeout=120)


def tearDownModule():
    if not ROOT:
        _scratch.cleanup()


def user_env(**extra):
    """A user's environment: no COMSPEC, no DISPLAY, a PATH without our programs."""
    env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "PATH", "DISPLAY")}
    env.update(PATH="/usr/bin:/bin", TERM="xterm", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


def installed(rel):
    return os.path.join(prefix, rel)


# Every program, where it is installed, and the first word of its usage text.
PROGRAMS = [
    ("tambrilo", "bin/tambrilo"),
    ("rol2cmf", "bin/rol2cmf"),
    ("doscmd", KITDIR + "/doscmd"),
    ("capson", KITDIR + "/capson"),
    ("capsoff", KITDIR + "/capsoff"),
]


@unittest.skipUnless(ROOT or (CMAKE and BUILD), "CMAKE_COMMAND or BUILD_DIR not set")
class Options(unittest.TestCase):
    def run_program(self, path, *args):
        return subprocess.run([installed(path), *args], env=user_env(), cwd=prefix,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    def test_help_version_and_unknown_options(self):
        for name, path in PROGRAMS:
            with self.subTest(program=name):
                p = self.run_program(path, "--help")
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertTrue(p.stdout.startswith(b"Usage: " + name.encode()), p.stdout)
                p = self.run_program(path, "--version")
                self.assertEqual((p.returncode, p.stdout, p.stderr),
                                 (0, ("%s %s\n" % (name, VERSION)).encode(), b""))
                p = self.run_program(path, "--no-such-option")
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                lines = p.stderr.decode().splitlines()
                self.assertIn("--no-such-option", lines[0])
                self.assertEqual(len(lines), 1, lines)

    def test_help_does_nothing_else(self):
        # No dialogue (no banner, no CAPSON through COMSPEC): a recording interpreter
        # would log any command line it were given.
        with tempfile.TemporaryDirectory() as work:
            log = os.path.join(work, "log")
            recorder = os.path.join(work, "recorder")
            with open(recorder, "w") as f:
                f.write('#!/bin/sh\necho "$*" >> %s\n' % log)
            os.chmod(recorder, 0o755)
            p = subprocess.run([installed("bin/tambrilo"), "--help"], env=user_env(COMSPEC=recorder),
                               cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(p.returncode, 0)
            self.assertNotIn(b"Press Any Key", p.stdout)
            self.assertFalse(os.path.exists(log))

    def test_the_launcher_finds_its_programs_through_a_link(self):
        with tempfile.TemporaryDirectory() as work:
            os.symlink(os.path.relpath(installed("bin/tambrilo"), work), os.path.join(work, "tambrilo"))
            p = subprocess.run([os.path.join(work, "tambrilo"), "--version"], env=user_env(), cwd=work,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, ("tambrilo %s\n" % VERSION).encode(), b""))

    def test_doscmd_keeps_its_dos_switches(self):
        p = self.run_program(KITDIR + "/doscmd", "/?")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertTrue(p.stdout.startswith(b"Usage: doscmd"))
        p = self.run_program(KITDIR + "/doscmd", "/X")
        self.assertEqual(p.returncode, 1)
        self.assertTrue(p.stderr.startswith(b"Invalid switch - /X\n"))
        p = self.run_program(KITDIR + "/doscmd", "/C", "ECHO", "hi")
        self.assertEqual((p.returncode, p.stdout), (0, b"hi\n"))


@unittest.skipUnless(ROOT or (CMAKE and BUILD), "CMAKE_COMMAND or BUILD_DIR not set")
class Dialogue(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tambrilo-installed-songs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        demo = installed("share/tambrilo/demo")
        for name in os.listdir(demo):
            shutil.copy(os.path.join(demo, name), self.dir)

    def test_a_demo_song_converts_without_comspec_or_path(self):
        child = pexpect.spawn(installed("bin/tambrilo"), [], cwd=self.dir, env=user_env(),
                              encoding="utf-8", codec_errors="replace", timeout=60, dimensions=(30, 100))
        screen = io.StringIO()
        child.logfile_read = screen
        self.addCleanup(child.close, True)

        def answer(prompt, reply):
            try:
                child.expect_exact(prompt)
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("never saw %r; the screen so far:\n%s" % (prompt, screen.getvalue()[-3000:]))
            child.send(reply)

        answer("<Press Any Key to Begin>", " ")
        answer("FRERE.ROL", "")  # the listing, made by the installed doscmd
        answer(NAME_PROMPT, "FRERE\r")
        answer(DELETE_Q, "N\r")
        answer("Conversion Complete -  FRERE.CMF is ready for Sound Blaster", "")
        answer(MORE_Q, "N\r")
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 0, screen.getvalue()[-2000:])
        with open(os.path.join(self.dir, "FRERE.CMF"), "rb") as f:
            self.assertEqual(f.read(4), b"CTMF")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "FRERE.XXX")))

    def test_check_tells_how_a_demo_song_plays_on_each_player(self):
        # The DOS form a user types, at a terminal; nothing is written.
        before = sorted(os.listdir(self.dir))
        child = pexpect.spawn(installed("bin/rol2cmf"), ["--check", "SAINTS.ROL", "/B1238.BNK"], cwd=self.dir,
                              env=user_env(), encoding="utf-8", timeout=60, dimensions=(30, 200))
        screen = io.StringIO()
        child.logfile_read = screen
        self.addCleanup(child.close, True)
        counts = {}
        for family in ("drivers 1.11-1.22", "drivers 1.30-1.34", "AdPlug up to 2.4", "AdPlug with pull request 268"):
            try:
                child.expect(r"%s: (\d+) of (\d+) notes and drum hits" % re.escape(family))
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("no line for %s; the screen:\n%s" % (family, screen.getvalue()))
            counts[family] = (int(child.match.group(1)), int(child.match.group(2)))
        child.expect_exact("no CMF carries: ")
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 0, screen.getvalue())
        # The default output is exact on drivers 1.30-1.34 and AdPlug up to 2.4.
        for family in ("drivers 1.30-1.34", "AdPlug up to 2.4"):
            within, total = counts[family]
            self.assertGreater(total, 100)
            self.assertEqual(within, total, screen.getvalue())
        self.assertLess(counts["drivers 1.11-1.22"][0], counts["drivers 1.11-1.22"][1])
        self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_a_comspec_the_user_set_is_honoured(self):
        log = os.path.join(self.dir, "log")
        recorder = os.path.join(self.dir, "recorder")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\necho "$*" >> %s\n' % log)
        os.chmod(recorder, 0o755)
        # Not a terminal: the key wait ends at the end of the input, the name is empty.
        p = subprocess.run([installed("bin/tambrilo")], env=user_env(COMSPEC=recorder), cwd=self.dir,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(log) as f:
            self.assertEqual(f.read().splitlines(), ["/C CAPSON", "/C DIR .ROL /w", "/C CAPSOFF"])


@unittest.skipUnless(ROOT or (CMAKE and BUILD), "CMAKE_COMMAND or BUILD_DIR not set")
@unittest.skipUnless(shutil.which("man"), "man is missing")
class ManPages(unittest.TestCase):
    def test_every_program_has_a_page_that_renders_without_warnings(self):
        mandir = installed("share/man/man1")
        for name in ("tambrilo", "rol2cmf", "doscmd", "capson", "capsoff"):
            with self.subTest(page=name):
                pages = [p for p in os.listdir(mandir) if p.split(".")[0] == name]
                self.assertEqual(len(pages), 1, os.listdir(mandir))
                page = os.path.join(mandir, pages[0])
                p = subprocess.run(["man", "--warnings", "-l", page], env=user_env(MANWIDTH="80", MAN_KEEP_FORMATTING=""),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertIn(name.encode(), p.stdout)


if __name__ == "__main__":
    unittest.main()
