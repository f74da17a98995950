"""The built doscmd run on real files in a temporary directory.

DOSCMD names the program. Each test builds the few files it needs and checks the
messages, the status and what is on disk afterwards."""

import json
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import unicodedata
import time
import unittest

DOSCMD = os.environ.get("DOSCMD", "")

COPIED_1 = "        1 file(s) copied\n"
COPIED_0 = "        0 file(s) copied\n"

# A stand-in outside program: writes its argv (after argv[0]) as JSON to standard output
# and exits with the status named by the environment, or kills itself by a signal.
ARGV_PROGRAM = f"""#!{sys.executable}
import json, os, signal, sys
print(json.dumps(sys.argv[1:]))
sys.stdout.flush()
if os.environ.get("STUB_SIGNAL"):
    os.kill(os.getpid(), int(os.environ["STUB_SIGNAL"]))
sys.exit(int(os.environ.get("STUB_STATUS", "0")))
"""


@unittest.skipUnless(DOSCMD, "DOSCMD not set")
class Base(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="doscmd-")
        self.dir = os.path.realpath(self._tmp.name)

    def tearDown(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data=b"x", mode=None):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        if mode is not None:
            os.chmod(p, mode)
        return p

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def names(self, sub=""):
        return sorted(os.listdir(self.path(sub) if sub else self.dir))

    def run_cmd(self, *args, stdin=b"", env=None, preexec=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        p = subprocess.run([DOSCMD, *args], cwd=self.dir, input=stdin, capture_output=True,
                           env=full_env, timeout=30, preexec_fn=preexec)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")

    def line(self, text, **kw):
        return self.run_cmd("/C", text, **kw)


class Dir(Base):
    def setUp(self):
        super().setUp()
        self.write("SONG.ROL", b"1" * 1234)
        self.write("b.rol", b"12")
        self.write("song.rolx", b"3")
        self.write("NOTES.TXT", b"4")
        self.write("SONG", b"5")
        self.write(".hidden.rol", b"6")
        os.mkdir(self.path("DIR.ROL"))

    def test_front_end_listing_shows_rol_files_directories_and_summary(self):
        rc, out, err = self.line("DIR .ROL /w")
        self.assertEqual((rc, err), (0, ""))
        lines = out.split("\n")
        self.assertEqual(lines[0], " Directory of " + self.dir)
        self.assertEqual(lines[1], "")
        self.assertEqual(lines[2].split(), ["b.rol", "[DIR.ROL]", "SONG.ROL"])
        self.assertRegex(lines[3], r"^\s+2 file\(s\)\s+1,236 bytes$")
        self.assertRegex(lines[4], r"^\s+1 dir\(s\)\s+[0-9,]+ bytes free$")
        self.assertEqual(lines[5:], [""])

    def test_switches_go_anywhere_in_either_case(self):
        # Everything but the free space, which other programs change meanwhile.
        outputs = {self.line(l)[1].rsplit("\n", 2)[0]
                   for l in ("DIR .ROL /w", "dir /W .rol", "Dir .ROL /W", "DIR *.ROL /w")}
        self.assertEqual(len(outputs), 1, outputs)

    def test_name_without_dot_means_name_star(self):
        rc, out, _ = self.line("DIR SONG /B")
        self.assertEqual((rc, out.split()), (0, ["SONG", "SONG.ROL", "song.rolx"]))
        rc, out, _ = self.line("dir song.rol /b")
        self.assertEqual(out.split(), ["SONG.ROL"])

    def test_long_form_shows_sizes_and_directories(self):
        rc, out, _ = self.line("DIR .ROL")
        self.assertEqual(rc, 0)
        body = out.split("\n")[2:5]
        self.assertRegex(body[0], r"^\d{4}-\d\d-\d\d  \d\d:\d\d\s+2 b\.rol$")
        self.assertRegex(body[1], r"^\d{4}-\d\d-\d\d  \d\d:\d\d  <DIR>\s+DIR\.ROL$")
        self.assertRegex(body[2], r"\s1,234 SONG\.ROL$")

    def test_nothing_matching_says_file_not_found(self):
        for pattern in ("*.QQQ", "NOSUCH.ROL", ".XYZ /w", "ZZZ"):
            rc, out, err = self.line("DIR " + pattern)
            self.assertEqual((rc, err), (1, "File not found\n"), pattern)
            self.assertNotIn("bytes", out)

    def test_hidden_names_are_left_out_of_wildcard_listings(self):
        _, out, _ = self.line("DIR /B")
        self.assertNotIn(".hidden.rol", out)
        _, out, _ = self.line("DIR .hidden.rol /B")
        self.assertEqual(out, ".hidden.rol\n")

    def test_a_directory_lists_its_contents_and_paths_work(self):
        self.write("DIR.ROL/inner.rol")
        for pattern in ("dir.rol", self.path("DIR.ROL"), self.path("DIR.ROL") + "/*.ROL"):
            rc, out, _ = self.line(f"DIR {pattern} /B")
            self.assertEqual((rc, out), (0, "inner.rol\n"), pattern)
        rc, _, err = self.line("DIR nosuchdir/*.ROL")
        self.assertEqual((rc, err), (1, "Path not found\n"))

    def test_dot_extension_never_means_a_hidden_directory(self):
        self.write(".rol/inside.rol")
        rc, out, _ = self.line("DIR .ROL /B")
        self.assertEqual((rc, out.split()), (0, ["b.rol", "DIR.ROL", "SONG.ROL"]))
        rc, out, _ = self.line("DIR .. /B")
        self.assertEqual(rc, 0)
        self.assertIn(os.path.basename(self.dir), out.split())

    def test_an_unknown_switch_is_a_path(self):
        rc, _, err = self.line("DIR /Q")
        self.assertEqual((rc, err), (1, "File not found\n"))

    def test_wide_form_fits_80_columns_when_not_a_terminal(self):
        for i in range(12):
            self.write(f"N{i:02d}.XYZ")
        _, out, _ = self.line("DIR *.XYZ /W")
        rows = out.split("\n")[2:5]
        self.assertEqual([len(r.split()) for r in rows], [5, 5, 2])
        self.assertTrue(all(len(r) <= 80 for r in rows))
        long_name = "a_rather_long_file_name_that_needs_room.xyz"
        self.write(long_name)
        _, out, _ = self.line("DIR *.XYZ /W")
        rows = [r for r in out.split("\n")[2:] if r and "bytes" not in r]
        self.assertEqual(len(rows), 13)  # one name a row: two columns no longer fit
        self.assertIn(long_name, rows[0])

    def test_control_characters_in_names_are_not_sent_to_the_screen(self):
        self.write("esc\x1b[2J.rol")
        self.write("c1\u009b2J.rol")   # C1 CSI in UTF-8
        self.write("l1\udc9b2J.rol")   # C1 CSI as a Latin-1 byte
        for form in ("/W", "/B", ""):
            p = subprocess.run([DOSCMD, "/C", "DIR .ROL " + form], cwd=self.dir, capture_output=True,
                               timeout=30)
            self.assertFalse([b for b in p.stdout if b < 0x20 and b != 0x0A or 0x7F <= b <= 0x9F], p.stdout)
            for shown in (b"esc?[2J.rol", b"c1?2J.rol", b"l1?2J.rol"):
                self.assertIn(shown, p.stdout, form)

    def test_wide_form_counts_screen_columns(self):
        # The same columns whether the locale gives widths or not (the C locale knows no
        # letter beyond ASCII), as the terminal shows them.
        wide = "\u6f22\u5b57" * 6 + ".CJK"  # 12 wide characters: 28 columns, 16 code points
        for i in range(4):
            self.write(f"{i}{wide}")
        self.write("A.CJK")
        columns = lambda t: sum(2 if unicodedata.east_asian_width(c) == "W" else 1 for c in t)
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                _, out, _ = self.line("DIR *.CJK /W", env={"LC_ALL": locale})
                rows = out.split("\n")[2:5]
                self.assertEqual([len(r.split()) for r in rows], [2, 2, 1], out)
                self.assertEqual(columns(rows[0].split()[0]) + rows[0].count(" "), 31)  # a cell of 31: two fit in 80
                self.assertTrue(all(columns(r) <= 80 for r in rows), rows)


class Copy(Base):
    def setUp(self):
        super().setUp()
        self.src = self.write("SONG.ROL", b"song data\x1a\x00\xff")
        os.utime(self.src, (700000000, 700000000))

    def test_working_copy(self):
        rc, out, err = self.line("COPY SONG.ROL SONG.XXX")
        self.assertEqual((rc, out, err), (0, COPIED_1, ""))
        self.assertEqual(self.read("SONG.XXX"), self.read("SONG.ROL"))
        self.assertEqual(int(os.stat(self.path("SONG.XXX")).st_mtime), 700000000)

    def test_an_interrupted_copy_leaves_no_hidden_file_and_ends_by_the_signal(self):
        big = self.path("BIG.ROL")
        with open(big, "wb") as f:
            f.truncate(256 << 20)  # sparse: quick to read, slow enough to write and flush
        ending = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGPIPE, signal.SIGALRM,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGXFSZ)
        for sig in ending:
            def defaults():
                for s in ending:
                    signal.signal(s, signal.SIG_DFL)
            p = subprocess.Popen([DOSCMD, "/C", "COPY BIG.ROL BIG.XXX"], cwd=self.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=defaults)
            # Wait for the copy's temporary to appear, then interrupt the copy.
            while p.poll() is None and not [n for n in os.listdir(self.dir) if n.startswith(".")]:
                time.sleep(0.001)
            self.assertIsNone(p.poll(), "the copy ended before it could be interrupted")
            os.kill(p.pid, sig)
            self.assertEqual(p.wait(timeout=30), -sig)
            self.assertEqual(self.names(), ["BIG.ROL", "SONG.ROL"], sig)

    def test_a_destination_link_is_replaced_and_its_target_left_alone(self):
        self.write("OTHER.TXT", b"other")
        os.symlink("OTHER.TXT", self.path("SONG.XXX"))
        self.assertEqual(self.line("COPY SONG.ROL SONG.XXX")[:2], (0, COPIED_1))
        self.assertFalse(os.path.islink(self.path("SONG.XXX")))
        self.assertEqual(self.read("SONG.XXX"), self.read("SONG.ROL"))
        self.assertEqual(self.read("OTHER.TXT"), b"other")

    def test_an_empty_file_is_copied_as_an_empty_file(self):
        self.write("EMPTY.ROL", b"")
        self.assertEqual(self.line("COPY EMPTY.ROL EMPTY.XXX")[:2], (0, COPIED_1))
        self.assertEqual(self.read("EMPTY.XXX"), b"")

    def test_existing_destination_is_replaced_silently_whatever_its_case(self):
        self.write("SONG.XXX", b"left over from last time, longer than the song")
        rc, out, _ = self.line("copy song.rol song.xxx", stdin=b"")
        self.assertEqual((rc, out), (0, COPIED_1))
        self.assertEqual(self.names(), ["SONG.ROL", "SONG.XXX"])
        self.assertEqual(self.read("SONG.XXX"), self.read("SONG.ROL"))

    def test_copy_onto_itself_is_refused_and_the_source_kept(self):
        os.link(self.src, self.path("HARD.ROL"))
        os.symlink("SONG.ROL", self.path("LINK.ROL"))
        before = self.read("SONG.ROL")
        for dest in ("SONG.ROL", "song.rol", "Song.Rol", "HARD.ROL", "LINK.ROL", ".", self.dir):
            rc, out, err = self.line(f"COPY SONG.ROL {dest}")
            self.assertEqual((rc, out, err), (1, COPIED_0, "File cannot be copied onto itself\n"), dest)
            self.assertEqual(self.read("SONG.ROL"), before, dest)
        self.assertEqual(self.names(), ["HARD.ROL", "LINK.ROL", "SONG.ROL"])
        self.assertEqual(self.line("COPY SONG.ROL")[2], "File cannot be copied onto itself\n")

    def test_missing_source(self):
        for src in ("NOSUCH.ROL", "*.QQQ", "nodir/SONG.ROL"):
            rc, out, err = self.line(f"COPY {src} OUT.XXX")
            self.assertEqual(rc, 1, src)
            self.assertIn(err, ("File not found\n", "Path not found\n"), src)
            self.assertFalse(os.path.exists(self.path("OUT.XXX")))
        rc, _, err = self.line("COPY")
        self.assertEqual((rc, err), (1, "Required parameter missing\n"))

    def test_into_a_directory_and_with_absolute_paths(self):
        os.mkdir(self.path("Out"))
        rc, out, _ = self.line("COPY song.rol out")
        self.assertEqual((rc, out), (0, COPIED_1))
        self.assertEqual(self.names("Out"), ["SONG.ROL"])
        rc, out, _ = self.line(f"COPY {self.path('SONG.ROL')} {self.path('Out/SONG.XXX')}")
        self.assertEqual((rc, out), (0, COPIED_1))
        self.assertEqual(self.names("Out"), ["SONG.ROL", "SONG.XXX"])

    def test_into_a_directory_a_name_there_in_another_case_is_replaced(self):
        self.write("Out/song.rol", b"older copy")
        self.assertEqual(self.line("COPY SONG.ROL Out")[:2], (0, COPIED_1))
        self.assertEqual(self.names("Out"), ["song.rol"])
        self.assertEqual(self.read("Out/song.rol"), self.read("SONG.ROL"))

    def test_quoted_names_with_blanks(self):
        self.write("my song.rol", b"q")
        rc, out, _ = self.line('COPY "my song.rol" "my copy.xxx"')
        self.assertEqual((rc, out), (0, COPIED_1))
        self.assertEqual(self.read("my copy.xxx"), b"q")

    def test_a_copy_that_fails_half_way_leaves_the_destination_as_it_was(self):
        self.write("BIG.ROL", b"b" * 200000)
        self.write("SONG.XXX", b"old")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

        rc, out, err = self.line("COPY BIG.ROL SONG.XXX", preexec=small_files)
        self.assertEqual((rc, out), (1, COPIED_0))
        self.assertIn("SONG.XXX", err)
        self.assertEqual(self.read("SONG.XXX"), b"old")
        self.assertEqual(self.names(), ["BIG.ROL", "SONG.ROL", "SONG.XXX"])  # no temporary file left

    def test_read_only_destination_is_refused_and_a_read_only_source_gives_a_deletable_copy(self):
        self.write("KEEP.XXX", b"keep", mode=0o444)
        rc, out, err = self.line("COPY SONG.ROL KEEP.XXX")
        self.assertEqual((rc, out), (1, COPIED_0))
        self.assertTrue(err.startswith("Access denied"), err)
        self.assertEqual(self.read("KEEP.XXX"), b"keep")
        os.chmod(self.src, 0o444)
        self.assertEqual(self.line("COPY SONG.ROL SONG.XXX")[0], 0)
        self.assertTrue(os.stat(self.path("SONG.XXX")).st_mode & stat.S_IWUSR)
        self.assertEqual(self.line("del *.XXX")[0], 1)  # KEEP.XXX is still read-only
        self.assertFalse(os.path.exists(self.path("SONG.XXX")))

    def test_wildcard_sources(self):
        self.write("B.ROL", b"b")
        os.mkdir(self.path("OUT"))
        rc, out, _ = self.line("COPY *.ROL OUT")
        self.assertEqual(rc, 0)
        self.assertTrue(out.endswith("        2 file(s) copied\n"), out)
        self.assertEqual(self.names("OUT"), ["B.ROL", "SONG.ROL"])
        rc, _, err = self.line("COPY *.ROL ONE.XXX")
        self.assertEqual(rc, 1)
        self.assertFalse(os.path.exists(self.path("ONE.XXX")))
        self.assertEqual(self.names(), ["B.ROL", "OUT", "SONG.ROL"])

    def test_sources_that_meet_in_one_destination_copy_the_first_only(self):
        self.write("FRERE.ROL", b"frere")
        self.write("FOO.ROL", b"foo")
        self.write("foo.rol.x", b"")
        rc, out, err = self.line("COPY F*.ROL ?.BAK")
        self.assertEqual((rc, out), (1, "FOO.ROL\nFRERE.ROL\n" + COPIED_1))
        self.assertEqual(err, "Cannot copy several files onto one file - F.BAK\n")
        self.assertEqual(self.read("F.BAK"), b"foo")
        # Names that differ only in case meet in a directory too, and in an existing name.
        os.mkdir(self.path("OUT"))
        self.write("OUT/song.rol", b"old")
        self.write("song.rol", b"lower")
        rc, out, err = self.line("COPY S*.ROL OUT")
        self.assertEqual((rc, out.splitlines()[-1]), (1, COPIED_1.rstrip("\n")))
        self.assertEqual(err, "Cannot copy several files onto one file - OUT/song.rol\n")
        self.assertEqual(self.names("OUT"), ["song.rol"])
        self.assertEqual(self.read("OUT/song.rol"), self.read("SONG.ROL"))

    def test_fifos_are_never_opened(self):
        os.mkfifo(self.path("PIPE.ROL"))
        os.mkfifo(self.path("PIPE.XXX"))
        for text, err in (("COPY PIPE.ROL A.XXX", "File not found\n"),
                          ("COPY SONG.ROL PIPE.XXX", "Access denied - PIPE.XXX\n"),
                          ("TYPE PIPE.XXX", "Access denied - PIPE.XXX\n"),
                          ("DEL PIPE.XXX", "File not found\n")):
            rc, _, e = self.line(text)  # a hang would end in the run's timeout
            self.assertEqual((rc, e), (1, err), text)
        self.assertEqual(self.names(), ["PIPE.ROL", "PIPE.XXX", "SONG.ROL"])

    def test_wildcard_destinations_rename_field_by_field(self):
        self.write("B.ROL", b"b")
        self.write("b.xxx", b"old")
        rc, out, _ = self.line("COPY *.ROL *.XXX")
        self.assertEqual((rc, out), (0, "B.ROL\nSONG.ROL\n        2 file(s) copied\n"))
        self.assertEqual(self.names(), ["B.ROL", "SONG.ROL", "SONG.XXX", "b.xxx"])  # b.xxx replaced
        self.assertEqual(self.read("b.xxx"), b"b")
        rc, out, err = self.line("copy *.rol *.ROL")
        self.assertEqual((rc, out.splitlines()[-1]), (1, COPIED_0.rstrip("\n")))
        self.assertEqual(err, "File cannot be copied onto itself\n" * 2)
        self.assertEqual(self.read("B.ROL"), b"b")


class Del(Base):
    def setUp(self):
        super().setUp()
        for n in ("song.xxx", "A.XXX", "Mixed.Xxx", "song.xxxx", "song.xxx.bak", "SONG.ROL", "xxx"):
            self.write(n)
        os.mkdir(self.path("D.XXX"))
        self.write("D.XXX/inside.xxx")

    def test_clean_up_deletes_only_files_with_that_extension(self):
        rc, out, err = self.line("del *.XXX")
        self.assertEqual((rc, out, err), (0, "", ""))
        self.assertEqual(self.names(), ["D.XXX", "SONG.ROL", "song.xxx.bak", "song.xxxx", "xxx"])
        self.assertEqual(self.names("D.XXX"), ["inside.xxx"])

    def test_single_names_ignore_case_and_the_exact_name_wins(self):
        self.write("a.xxx")
        rc, out, err = self.line("DEL a.xxx")
        self.assertEqual((rc, out, err), (0, "", ""))
        self.assertIn("A.XXX", self.names())
        self.assertNotIn("a.xxx", self.names())
        self.assertEqual(self.line("DEL song.rol")[0], 0)
        self.assertNotIn("SONG.ROL", self.names())
        self.assertEqual(self.line("ERASE mixed.xxx")[0], 0)
        self.assertNotIn("Mixed.Xxx", self.names())

    def test_nothing_matching_and_directories(self):
        before = self.names()
        for pattern in ("*.QQQ", "NOSUCH.ROL", "D.XXX", "d.xxx", "D.XXX/", "*.XX"):
            rc, out, err = self.line(f"DEL {pattern}")
            self.assertEqual((rc, err), (1, "File not found\n"), pattern)
        self.assertEqual(self.names(), before)
        self.assertEqual(self.names("D.XXX"), ["inside.xxx"])
        self.assertEqual(self.line("DEL")[2], "Required parameter missing\n")

    def test_all_files_asks_first(self):
        self.write(".profile")
        before = self.names()
        question = "All files in directory will be deleted! Are you sure (Y/N)?"
        for pattern, answer in (("*.*", b"n\n"), ("*", b"N\n"), ("*.*", b""), ("*.*", b"maybe\nn\n")):
            rc, out, _ = self.line(f"DEL {pattern}", stdin=answer)
            self.assertEqual(rc, 1, (pattern, answer))
            self.assertTrue(out.startswith(question), out)
            self.assertEqual(self.names(), before)
        rc, out, _ = self.line("DEL *.*", stdin=b"y\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out.count(question), 1)
        self.assertEqual(self.names(), [".profile", "D.XXX"])

    def test_a_file_it_may_not_remove_is_reported_and_the_others_go(self):
        self.write("RO.XXX", mode=0o444)
        rc, out, err = self.line("DEL *.XXX")
        self.assertEqual(rc, 1)
        self.assertEqual(err, "Access denied - RO.XXX\n")
        self.assertEqual(self.names(), ["D.XXX", "RO.XXX", "SONG.ROL", "song.xxx.bak", "song.xxxx", "xxx"])


class Programs(Base):
    def setUp(self):
        super().setUp()
        os.mkdir(self.path("bin"))
        self.write("bin/rol2cmf", ARGV_PROGRAM, mode=0o755)
        self.env = {"PATH": self.path("bin")}

    def test_arguments_reach_the_program_split_at_blanks_with_quotes_removed(self):
        rc, out, err = self.line('ROL2CMF SONG.XXX /B1238.BNK "two words" a"b c"d $(touch X) ;x %PATH%',
                                 env=self.env)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(json.loads(out),
                         ["SONG.XXX", "/B1238.BNK", "two words", "ab cd", "$(touch", "X)", ";x", "%PATH%"])
        self.assertFalse(os.path.exists(self.path("X")))

    def test_exit_status_and_signals_pass_through(self):
        for env, status in (({"STUB_STATUS": "3"}, 3), ({"STUB_STATUS": "0"}, 0),
                            ({"STUB_SIGNAL": str(int(signal.SIGTERM))}, 128 + signal.SIGTERM)):
            rc, _, _ = self.line("rol2cmf x", env={**self.env, **env})
            self.assertEqual(rc, status, env)

    def test_not_found(self):
        rc, out, err = self.line("NOSUCHPROG a b", env=self.env)
        self.assertEqual((rc, out, err), (127, "", "Bad command or file name\n"))
        self.write("plain", "#!/bin/true\n", mode=0o644)
        self.assertEqual(self.line("plain", env=self.env)[0], 127)

    def test_found_but_not_startable(self):
        self.write("bin/garbage", b"\x01\x02\x03 not a program", mode=0o755)
        rc, _, err = self.line("garbage", env=self.env)
        self.assertEqual(rc, 126)
        self.assertIn("garbage", err)

    def test_internal_commands_come_first_and_the_current_directory_only_when_path_names_it(self):
        self.write("dir", ARGV_PROGRAM, mode=0o755)
        self.write("ROL2CMF", ARGV_PROGRAM.replace("json.dumps(sys.argv[1:])", '"from cwd"'), mode=0o755)
        rc, out, _ = self.line("DIR /B", env=self.env)
        self.assertEqual((rc, out.split()), (0, ["bin", "dir", "ROL2CMF"]))
        bin_dir = self.env["PATH"]
        for path, ran in ((bin_dir, "[]\n"), ("/nonexistent", ""), ("." + ":" + bin_dir, "from cwd\n"),
                          (":" + bin_dir, "from cwd\n"), (bin_dir + ":", "[]\n"), ("", "")):
            _, out, _ = self.line("rol2cmf", env={"PATH": path})
            self.assertEqual(out, ran, path)

    def test_every_internal_name_in_any_case_runs_its_own_command_before_a_program_of_that_name(self):
        for name in ("cd", "chdir", "cls", "copy", "del", "dir", "echo", "erase", "exit", "type", "ver"):
            self.write("bin/" + name, ARGV_PROGRAM, mode=0o755)
        self.write("t.txt", "typed\n")
        self.write("gone.a")
        self.write("gone.b")
        # Each line shows what only its own command does.
        cases = (("Cd", 0, self.dir + "\n", ""), ("cHdIr", 0, self.dir + "\n", ""), ("Cls", 0, "", ""),
                 ("Copy none.x", 1, COPIED_0, "File not found\n"), ("Dir /b t.txt", 0, "t.txt\n", ""),
                 ("Echo  two  blanks", 0, " two  blanks\n", ""), ("Exit", 0, "", ""),
                 ("Type t.txt", 0, "typed\n", ""))
        for text, status, out, err in cases:
            self.assertEqual(self.line(text, env=self.env), (status, out, err), text)
        for text, gone in (("Del gone.a", "gone.a"), ("eRaSe gone.b", "gone.b")):
            self.assertEqual(self.line(text, env=self.env), (0, "", ""), text)
            self.assertFalse(os.path.exists(self.path(gone)), text)
        rc, out, err = self.line("vEr", env=self.env)
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.startswith("TAMBRILO command interpreter version "), out)

    def test_operators_are_refused_and_nothing_runs(self):
        self.write("SONG.ROL")
        for text in ("COPY SONG.ROL A>B.XXX", "rol2cmf a | rol2cmf b", "DEL SONG.ROL & rol2cmf",
                     "rol2cmf < SONG.ROL", "rol2cmf \"unbalanced"):
            rc, out, err = self.line(text, env=self.env)
            self.assertEqual((rc, out), (1, ""), text)
            self.assertEqual(err.count("\n"), 1, text)
            self.assertEqual(self.names(), ["SONG.ROL", "bin"], text)
        rc, out, _ = self.line('rol2cmf "a>b" "x|y&z<w"', env=self.env)
        self.assertEqual((rc, json.loads(out)), (0, ["a>b", "x|y&z<w"]))


class CommandLine(Base):
    def test_slash_c_forms(self):
        self.write("A.ROL", b"a")
        self.assertEqual(self.run_cmd("/c", "COPY", "A.ROL", "B.XXX")[:2], (0, COPIED_1))
        self.assertEqual(self.run_cmd("/C", "del *.XXX")[0], 0)
        self.assertEqual(self.names(), ["A.ROL"])
        self.assertEqual(self.run_cmd("/C"), (0, "", ""))
        self.assertEqual(self.run_cmd("/C", "   "), (0, "", ""))
        self.assertEqual(self.run_cmd("/C", "EXIT"), (0, "", ""))
        rc, _, err = self.run_cmd("/X", "DIR")
        self.assertEqual(rc, 1)
        self.assertTrue(err.startswith("Invalid switch - /X"))

    def test_control_characters_in_the_command_are_refused(self):
        self.write("A.ROL")
        rc, _, err = self.run_cmd("/C", "DIR\nDEL A.ROL")
        self.assertEqual((rc, err), (1, "Control character in command line\n"))
        self.assertEqual(self.names(), ["A.ROL"])

    def test_reading_lines_until_exit(self):
        self.write("A.ROL", b"a")
        script = b"COPY A.ROL B.XXX\r\ndir /b\nEXIT\nDEL A.ROL\n"
        rc, out, _ = self.run_cmd(stdin=script)
        self.assertEqual(rc, 0)
        self.assertEqual(self.names(), ["A.ROL", "B.XXX"])  # nothing after EXIT ran
        self.assertTrue(out.startswith(self.dir + ">COPY A.ROL B.XXX\n" + COPIED_1), out)
        self.assertIn("A.ROL\nB.XXX\n", out)
        self.assertIn(self.dir + ">EXIT\n", out)

    def test_the_prompt_shows_a_folder_name_without_control_characters(self):
        os.mkdir(self.path("d\x1b]0;t\x07"))
        p = subprocess.run([DOSCMD], cwd=self.path("d\x1b]0;t\x07"), input=b"EXIT\n", capture_output=True,
                           timeout=30)
        self.assertEqual(p.stdout, os.fsencode(self.dir) + b"/d?]0;t?>EXIT\n")

    def test_end_of_input_ends_with_the_last_status(self):
        rc, out, _ = self.run_cmd(stdin=b"DEL NOSUCH\n")
        self.assertEqual(rc, 1)
        self.assertEqual(out.count(self.dir + ">"), 2)

    def test_small_commands(self):
        os.mkdir(self.path("Sub"))
        self.write("Sub/Note.txt", b"hello\n")
        rc, out, _ = self.run_cmd(stdin=b"cd sub\nTYPE NOTE.TXT\ncd\ncd nosuch\n")
        self.assertEqual(rc, 1)
        self.assertIn("hello\n", out)
        self.assertIn("\n" + self.path("Sub") + "\n", out)
        self.assertEqual(self.line("ECHO  a  \"b\"  c")[1], " a  \"b\"  c\n")
        self.assertEqual(self.line("ver")[1].startswith("TAMBRILO command interpreter version"), True)
        self.assertEqual(self.line("CLS"), (0, "", ""))  # not a terminal: nothing to clear
        self.assertEqual(self.line("TYPE nosuch")[:3:2], (1, "File not found\n"))


if __name__ == "__main__":
    unittest.main()
