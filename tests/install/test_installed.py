"""The installed tree: `cmake --install` into a scratch prefix, then the programs run
from there as a user runs them, with no COMSPEC and a PATH that does not hold them.
INSTALLED_ROOT names an installed tree to test in place of a fresh install (the
test script points it at the Debian package unpacked with dpkg -x)."""

import gzip
import io
import os
import re
import shutil
import select
import signal
import subprocess
import tempfile
import time
import unittest

import pexpect

CMAKE = os.environ.get("CMAKE_COMMAND", "")
CPACK = os.environ.get("CPACK_COMMAND", "")
INSTALL_PREFIX = os.environ.get("INSTALL_PREFIX", "")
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


def license_copyright():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")) as f:
        return next(line.strip() for line in f if line.startswith("Copyright ")).replace("(c)", "(C)")


def version_problem(out, name):
    """What is wrong with out as name's answer to --version, in the GNU form: the name
    and version, then the copyright of LICENSE, the licence, and no warranty."""
    lines = out.decode().split("\n")
    if lines[-1] != "" or len(lines) < 5:
        return "not five whole lines: %r" % out
    if lines[0] != "%s %s" % (name, VERSION) or lines[1] != license_copyright():
        return "first lines %r" % lines[:2]
    if not lines[2].startswith("License MIT") or "NO WARRANTY" not in lines[-2]:
        return "no licence or no warranty notice: %r" % lines[2:]
    return None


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
                self.assertEqual((p.returncode, p.stderr, version_problem(p.stdout, name)), (0, b"", None))
                p = self.run_program(path, "--no-such-option")
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                lines = p.stderr.decode().splitlines()
                self.assertIn("--no-such-option", lines[0])
                self.assertEqual(len(lines), 1, lines)

    def test_tambrilo_help_names_the_bank_and_where_the_demo_songs_are(self):
        help_text = self.run_program("bin/tambrilo", "--help").stdout.decode()
        self.assertIn("1238.BNK", help_text)
        self.assertIn("STANDARD.BNK", help_text)  # the bank found in its place
        demo = "share/tambrilo/demo"
        self.assertIn(demo + " in the installation", help_text)
        self.assertIn("FRERE.ROL", os.listdir(installed(demo)))

    def test_output_that_does_not_reach_its_file_is_a_failure(self):
        demo = installed("share/tambrilo/demo")
        cases = [(path, [option]) for _, path in PROGRAMS for option in ("--help", "--version")] + [
            (KITDIR + "/doscmd", ["/C", "DIR"]),
            (KITDIR + "/doscmd", ["/C", "TYPE", "FRERE.ROL"]),
            ("bin/rol2cmf", ["--info", "FRERE.ROL"]),
        ]
        for path, args in cases:
            with self.subTest(program=path, args=args):
                with open("/dev/full", "wb") as full:
                    p = subprocess.run([installed(path), *args], env=user_env(), cwd=demo,
                                       stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                                       timeout=30)
                lines = p.stderr.decode().splitlines()
                self.assertEqual(p.returncode, 1, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("write error", lines[0])

    def test_help_does_nothing_else(self):
        # No dialogue (no banner, no CAPSON through COMSPEC): a recording interpreter
        # would log any command line it were given.
        with tempfile.TemporaryDirectory() as work:
            log = os.path.join(work, "log")
            recorder = os.path.join(work, "recorder")
            with open(recorder, "w") as f:
                f.write('#!/bin/sh\necho "$*" >> %s\n' % log)
            os.chmod(recorder, 0o755)
            # "/?" is the DOS programs' form of --help.
            for option in ("--help", "/?"):
                with self.subTest(option=option):
                    p = subprocess.run([installed("bin/tambrilo"), option], env=user_env(COMSPEC=recorder),
                                       cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                    self.assertEqual((p.returncode, p.stderr), (0, b""))
                    self.assertTrue(p.stdout.startswith(b"Usage: tambrilo"), p.stdout)
                    self.assertNotIn(b"Press Any Key", p.stdout)
                    self.assertFalse(os.path.exists(log))

    def version_through(self, launcher, cwd, path="/usr/bin:/bin"):
        return subprocess.run([launcher, "--version"], env=user_env(PATH=path), cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    def test_the_launcher_finds_its_programs_through_links(self):
        # deep/dir/tambrilo is a relative link made for where deep/dir really is; lnk is
        # a link to that folder, and chain a relative link to lnk/tambrilo.
        with tempfile.TemporaryDirectory() as work:
            os.symlink(prefix, os.path.join(work, "inst"))
            os.makedirs(os.path.join(work, "deep", "dir"))
            os.symlink("../../inst/bin/tambrilo", os.path.join(work, "deep", "dir", "tambrilo"))
            os.symlink("deep/dir", os.path.join(work, "lnk"))
            os.symlink("lnk/tambrilo", os.path.join(work, "chain"))
            os.symlink(os.path.relpath(installed("bin/tambrilo"), work), os.path.join(work, "tambrilo"))
            for launcher in ("tambrilo", "lnk/tambrilo", "chain"):
                with self.subTest(launcher=launcher):
                    p = self.version_through(os.path.join(work, launcher), work)
                    self.assertEqual((p.returncode, p.stderr, version_problem(p.stdout, "tambrilo")),
                                     (0, b"", None))

    def test_the_launcher_runs_nothing_from_the_current_folder(self):
        # An empty PATH is the current folder to the shell: the song folder's own
        # readlink and dirname must not run, nor its rol2cmf take the converter's place.
        with tempfile.TemporaryDirectory() as work:
            ran = os.path.join(work, "ran")
            for name in ("readlink", "dirname", "rol2cmf", "doscmd"):
                with open(os.path.join(work, name), "w") as f:
                    f.write('#!/bin/sh\necho %s >> %s\n' % (name, ran))
                os.chmod(os.path.join(work, name), 0o755)
            os.symlink(installed("bin/tambrilo"), os.path.join(work, "tambrilo"))
            p = self.version_through(os.path.join(work, "tambrilo"), work, path="")
            self.assertEqual((p.returncode, p.stderr, version_problem(p.stdout, "tambrilo")), (0, b"", None))
            self.assertFalse(os.path.exists(ran), open(ran).read() if os.path.exists(ran) else "")

    def test_a_comspec_naming_the_launcher_starts_no_second_dialogue(self):
        # Each command line would start another dialogue, which runs its own: in a
        # process group of its own, so that all of them can be ended if that happens.
        with tempfile.TemporaryDirectory() as work:
            p = subprocess.Popen([installed("bin/tambrilo")], env=user_env(COMSPEC=installed("bin/tambrilo")),
                                 cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            out = b""
            deadline = time.monotonic() + 30
            # Read until the end, or until a second banner shows a second dialogue.
            while out.count(b"<Press Any Key to Begin>") < 2 and time.monotonic() < deadline:
                if select.select([p.stdout], [], [], 1)[0]:
                    chunk = os.read(p.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    out += chunk
            ended = p.poll() is not None or out.count(b"<Press Any Key to Begin>") < 2 and p.wait(30) is not None
            if out.count(b"<Press Any Key to Begin>") >= 2 or not ended:
                os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            p.stdout.close()
            self.assertEqual(out.count(b"<Press Any Key to Begin>"), 1, out[-2000:])
            self.assertEqual(p.returncode, 0)

    def test_a_launcher_whose_folder_holds_a_colon_stops_at_once(self):
        # PATH cannot hold such a folder: "a::b" would add the current folder and a
        # relative entry, "a:b" would lose the programs.
        with tempfile.TemporaryDirectory() as work:
            for name in ("a::b", "a:b"):
                with self.subTest(folder=name):
                    tree = os.path.join(work, name)
                    shutil.copytree(prefix, tree, symlinks=True)
                    p = subprocess.run([os.path.join(tree, "bin", "tambrilo")], env=user_env(), cwd=work,
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                    self.assertEqual((p.returncode, p.stdout), (1, b""))
                    lines = p.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(name, lines[0])

    def test_bin_rol2cmf_is_a_relative_link_to_the_one_copy(self):
        link = installed("bin/rol2cmf")
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.isabs(os.readlink(link)), os.readlink(link))
        self.assertEqual(os.path.realpath(link), os.path.realpath(installed(KITDIR + "/rol2cmf")))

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

    def start(self):
        """The installed tambrilo in the song folder, and a wait on what its screen shows."""
        child = pexpect.spawn(installed("bin/tambrilo"), [], cwd=self.dir, env=user_env(),
                              encoding="utf-8", codec_errors="replace", timeout=60, dimensions=(30, 100))
        # Keys go at once: every wait is on what the screen shows, not on time.
        child.delaybeforesend = None
        screen = io.StringIO()
        child.logfile_read = screen
        self.addCleanup(child.close, True)

        def expect(text):
            try:
                child.expect_exact(text)
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("never saw %r; the screen so far:\n%s" % (text, screen.getvalue()[-3000:]))
        return child, screen, expect

    def test_a_demo_song_converts_without_comspec_or_path(self):
        child, screen, expect = self.start()

        def answer(prompt, reply):
            expect(prompt)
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

    def test_the_tour_of_the_readme(self):
        # The song is looked for before its name is judged; only an exact Y goes on; the
        # result plays once to a WAV file with AdPlug's player, where it is installed.
        for name in ("A B", "CON"):
            shutil.copy(os.path.join(self.dir, "FRERE.ROL"), os.path.join(self.dir, name + ".ROL"))
        child, screen, expect = self.start()
        expect("<Press Any Key to Begin>")
        child.send(" ")
        # (the reply, the notice): no such song, then a song whose name is refused.
        for reply, notice in (("X Y", "Can't find that File!"), ("NUL", "Can't find that File!"),
                              ("A B", "Can't use that Name!"), ("CON", "Can't use that Name!")):
            expect(NAME_PROMPT)
            child.send(reply + "\r")
            child.expect_exact(["Can't find that File!", "Can't use that Name!", pexpect.TIMEOUT])
            self.assertEqual(child.after, notice, "%r; the screen:\n%s" % (reply, screen.getvalue()[-2000:]))
        expect(NAME_PROMPT)
        child.send("FRERE\r")
        expect(DELETE_Q)
        child.send("N\r")
        expect(MORE_Q)
        child.send("y\r")
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 0, screen.getvalue()[-2000:])
        self.assertEqual(screen.getvalue().count(NAME_PROMPT), 5)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.endswith(".CMF")), ["FRERE.CMF"])
        if not shutil.which("adplay"):
            return
        p = subprocess.run(["adplay", "-O", "disk", "-d", "FRERE.wav", "-o", "FRERE.CMF"], cwd=self.dir,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(os.path.join(self.dir, "FRERE.wav"), "rb") as f:
            wav = f.read()
        self.assertEqual((wav[:4], wav[8:12]), (b"RIFF", b"WAVE"))
        self.assertGreater(len(wav.strip(b"\0")), 44 + 44100, "no sound in the WAV")

    def test_check_tells_how_a_demo_song_plays_on_each_player(self):
        # The DOS form a user types, at a terminal; nothing is written.
        before = sorted(os.listdir(self.dir))
        child = pexpect.spawn(installed("bin/rol2cmf"), ["--check", "SAINTS.ROL", "/B1238.BNK"], cwd=self.dir,
                              env=user_env(), encoding="utf-8", timeout=60, dimensions=(30, 200))
        screen = io.StringIO()
        child.logfile_read = screen
        self.addCleanup(child.close, True)
        # The verdict first: the default output plays as the song on drivers 1.30-1.34 and
        # AdPlug up to 2.4; then a row for each family: in place, missing, extra.
        try:
            child.expect_exact("SAINTS.ROL, converted with --driver=1.3, plays as the song on drivers 1.30-1.34 "
                               "and on AdPlug up to 2.4; for drivers 1.11-1.22 and AdPlug with pull request 268, "
                               "convert with --driver=1.1.")
        except (pexpect.TIMEOUT, pexpect.EOF):
            self.fail("no verdict; the screen:\n%s" % screen.getvalue())
        child.expect(r"(\d+) notes and drum hits; in place")
        total = int(child.match.group(1))
        rows = {}
        for family in ("drivers 1.11-1.22", "drivers 1.30-1.34", "AdPlug up to 2.4", "AdPlug with pull request 268"):
            try:
                child.expect(r"%s +(\d+) +(\d+) +(\d+) " % re.escape(family))
            except (pexpect.TIMEOUT, pexpect.EOF):
                self.fail("no row for %s; the screen:\n%s" % (family, screen.getvalue()))
            rows[family] = int(child.match.group(1))
        child.expect_exact("no CMF carries: ")
        child.expect(pexpect.EOF)
        child.close()
        self.assertEqual(child.exitstatus, 0, screen.getvalue())
        self.assertGreater(total, 100)
        for family in ("drivers 1.30-1.34", "AdPlug up to 2.4"):
            self.assertEqual(rows[family], total, screen.getvalue())
        self.assertLess(rows["drivers 1.11-1.22"], total)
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


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True, check=True).stdout


@unittest.skipUnless(ROOT, "INSTALLED_ROOT not set: no Debian package to look into")
@unittest.skipUnless(shutil.which("readelf"), "readelf is missing")
class PackageBinaries(unittest.TestCase):
    """The programs of the package as Debian's hardening asks (lintian looks for the same)."""

    def test_hardened_stripped_and_without_comments(self):
        for name in ("tambrilo", "doscmd", "rol2cmf", "capson", "capsoff"):
            with self.subTest(program=name):
                path = installed(KITDIR + "/" + name)
                sections = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", readelf("-S", path), re.M)
                self.assertIn(".text", sections)
                self.assertNotIn(".comment", sections)
                self.assertNotIn(".symtab", sections)  # stripped
                self.assertIn("GNU_RELRO", readelf("-l", path))
                self.assertRegex(readelf("-d", path), r"\(FLAGS\)\s+BIND_NOW")
                imported = readelf("--dyn-syms", path)
                self.assertRegex(imported, r"__\w+_chk\b")  # _FORTIFY_SOURCE
                self.assertIn("__stack_chk_fail", imported)


@unittest.skipUnless(CPACK and BUILD and INSTALL_PREFIX not in ("", "/usr"),
                     "no build tree with a prefix other than /usr")
class PackageFromAnotherPrefix(unittest.TestCase):
    def test_cpack_deb_stops_with_how_to_configure(self):
        with tempfile.TemporaryDirectory() as work:
            p = subprocess.run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                                "-B", work], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                               text=True, timeout=120)
            self.assertNotEqual(p.returncode, 0)
            ours = [line for line in p.stderr.splitlines() if "-DCMAKE_INSTALL_PREFIX=/usr" in line]
            self.assertEqual(len(ours), 1, p.stderr)
            self.assertIn("this tree into " + INSTALL_PREFIX, ours[0])
            self.assertEqual([f for f in os.listdir(work) if f.endswith(".deb")], [])


@unittest.skipUnless(ROOT or (CMAKE and BUILD), "CMAKE_COMMAND or BUILD_DIR not set")
@unittest.skipUnless(shutil.which("man"), "man is missing")
class ManPages(unittest.TestCase):
    def test_every_program_has_a_page_with_examples_that_renders_without_warnings(self):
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
                self.assertIn(b"\nEXAMPLES\n", p.stdout)

    def test_the_pages_name_the_folders_of_the_install_prefix(self):
        # The Debian package's tree is unpacked elsewhere, but installed under /usr.
        root = "/usr" if ROOT else prefix
        with gzip.open(installed("share/man/man1/tambrilo.1.gz"), "rt") as f:
            page = f.read()
        self.assertIn(os.path.join(root, KITDIR), page)
        self.assertIn(os.path.join(root, "share/tambrilo/demo"), page)
        if root != "/usr/local":
            self.assertNotIn("/usr/local", page)


if __name__ == "__main__":
    unittest.main()
