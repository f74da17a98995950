"""The whole program through a pseudo-terminal, as a user meets it.

A stand-in interpreter (fake_interpreter.py) logs every command line; the tests wait on
what the screen shows, never on fixed sleeps.
"""
import io
import json
import os
import shutil
import signal
import sys
import tempfile
import termios
import time
import unittest

import pexpect

TAMBRILO = os.environ["TAMBRILO"]
FAKE = os.environ["FAKE_INTERPRETER"]
HERE = os.path.dirname(os.path.abspath(__file__))

BANNER_END = "<Press Any Key to Begin>"
NAME_PROMPT = "ROL File to convert (DO NOT type extension .ROL) >"
DELETE_Q = "Delete the ROL file that was converted (Y/N)? "
MORE_Q = "Convert more files (Y/N)? "
CLEAR = "\x1b[2J"


def wait_stopped(pid):
    for _ in range(500):
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "T":
                return
        time.sleep(0.01)
    raise AssertionError("the program did not stop")


def stop_and_cook(session, pid, sig):
    """Stops the program with sig and, while it is stopped, puts the terminal in the
    cooked mode a job-control shell keeps for itself (echo, line editing)."""
    os.kill(pid, sig)
    wait_stopped(pid)
    attrs = termios.tcgetattr(session.child.child_fd)
    attrs[0] |= termios.ICRNL
    attrs[3] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
    termios.tcsetattr(session.child.child_fd, termios.TCSANOW, attrs)


class Session:
    """One run of the program in a scratch folder, inside wrap.py."""

    def __init__(self, test, files=("SONG.ROL", "other.rol"), comspec=True, env=None, stdin=None, stdout=None,
                 columns=100):
        self.dir = tempfile.mkdtemp(prefix="tambrilo-e2e-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        for name in files:
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("song " + name)
        self.log = os.path.join(self.dir, "commands.log")
        self.result = os.path.join(self.dir, "result.json")
        environment = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
        environment.update(TERM="xterm", FAKE_LOG=self.log, WRAP_RESULT=self.result, LC_ALL="C.UTF-8")
        if comspec:
            environment["COMSPEC"] = FAKE
        if stdin:
            environment["WRAP_STDIN"] = stdin
        if stdout:
            environment["WRAP_STDOUT"] = os.path.join(self.dir, stdout)
        environment.update(env or {})
        self.child = pexpect.spawn(sys.executable, [os.path.join(HERE, "wrap.py"), TAMBRILO], cwd=self.dir,
                                   env=environment, encoding="utf-8", codec_errors="replace", timeout=20,
                                   dimensions=(30, columns))
        # Keys go at once: every wait is on what the screen shows, not on time.
        self.child.delaybeforesend = None
        self.transcript = io.StringIO()
        self.child.logfile_read = self.transcript
        test.addCleanup(self.child.close, True)

    def screen(self):
        """Everything the program has written so far, as it wrote it."""
        return self.transcript.getvalue().replace("\r\n", "\n")

    def expect(self, text):
        # The terminal turns each LF the program writes into CR LF.
        self.child.expect_exact(text.replace("\n", "\r\n"))

    def send(self, text):
        self.child.send(text)

    def answer(self, prompt, reply):
        self.expect(prompt)
        self.send(reply + "\r")

    def finish(self):
        self.child.expect_exact("WRAPPED-EXIT")
        self.child.expect(pexpect.EOF)
        with open(self.result) as f:
            return json.load(f)

    def hang_up(self):
        """Closes the terminal's master side, as a closed window does, and waits for the end."""
        self.child.ptyproc.fileobj.close()
        deadline = time.monotonic() + 20
        while not os.path.exists(self.result):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end after the hang-up")
            time.sleep(0.05)
        with open(self.result) as f:  # written whole, by a rename
            return json.load(f)

    def pid(self):
        for _ in range(100):
            if os.path.exists(self.result + ".pid"):
                with open(self.result + ".pid") as f:
                    return int(f.read())
            time.sleep(0.05)
        raise AssertionError("no pid")

    def commands(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [" ".join(json.loads(line)) for line in f]

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def start(self, key="x"):
        self.expect(BANNER_END)
        self.send(key)


class Dialogue(unittest.TestCase):
    def test_whole_cycle_runs_every_command_in_order(self):
        s = Session(self)
        s.start()
        s.expect("LISTING: SONG.ROL other.rol")
        s.answer(NAME_PROMPT, "SONG")
        s.answer(DELETE_Q, "N")
        s.expect("Conversion Complete -  SONG.CMF is ready for Sound Blaster")
        s.answer(MORE_Q, "N")
        end = s.finish()
        self.assertEqual(end, {"rc": 0, "same_terminal": True})
        self.assertEqual(s.commands(), ["/C CAPSON", "/C DIR .ROL /w", "/C COPY SONG.ROL SONG.XXX",
                                        "/C ROL2CMF SONG.XXX /B1238.BNK", "/C del *.XXX", "/C CAPSOFF"])
        self.assertTrue(s.exists("SONG.ROL") and s.exists("SONG.CMF"))
        self.assertFalse(s.exists("SONG.XXX"))
        screen = s.screen()
        # The reply is echoed right after the prompt, and output goes on at the start of
        # the next line with no blank line between.
        self.assertIn(DELETE_Q + "N\r\r\n\r\n\r\nConversion Complete", screen)
        self.assertIn(NAME_PROMPT + "SONG\r\r\n", screen)
        # The screen is cleared at the end, after the last reply.
        self.assertIn(CLEAR, screen[screen.rfind(MORE_Q):])

    def test_banner_then_a_waiting_key_is_discarded(self):
        s = Session(self)
        s.send("q")  # typed before the banner is even shown
        s.expect("=" * 58)
        s.expect("ROL2CMF and 1238.BNK are needed to use this program.")
        s.expect("They are not distributed *with* TAMBRILO")
        s.expect(BANNER_END)
        s.answer(NAME_PROMPT, "SONG")
        s.answer(DELETE_Q, "N")
        s.answer(MORE_Q, "N")
        self.assertEqual(s.finish()["rc"], 0)
        self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())

    def test_function_key_is_taken_whole(self):
        s = Session(self)
        s.start(key="\x1bOP")  # F1
        s.answer(NAME_PROMPT, "SONG")
        s.answer(DELETE_Q, "N")
        s.answer(MORE_Q, "N")
        s.finish()
        self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())

    def test_replies_only_an_exact_Y_counts(self):
        s = Session(self, files=("SONG.ROL", "TUNE.ROL"))
        s.start()
        s.answer(NAME_PROMPT, "SONG")
        s.answer(DELETE_Q, "y")
        s.answer(MORE_Q, "Y")
        s.expect(CLEAR)
        s.expect("LISTING:")
        s.answer(NAME_PROMPT, "  TUNE")  # leading blanks are dropped
        s.answer(DELETE_Q, "Y")
        s.answer(MORE_Q, "Yes")
        self.assertEqual(s.finish()["rc"], 0)
        cmds = s.commands()
        self.assertTrue(s.exists("SONG.ROL"), "a lower-case y must not delete")
        self.assertFalse(s.exists("TUNE.ROL"))
        self.assertIn("/C DEL TUNE.ROL", cmds)
        self.assertNotIn("/C DEL SONG.ROL", cmds)
        self.assertEqual(cmds.count("/C DIR .ROL /w"), 2)
        self.assertEqual(cmds[-1], "/C CAPSOFF")

    def test_missing_file_gives_the_notice_and_a_new_cycle(self):
        s = Session(self)
        s.start()
        s.answer(NAME_PROMPT, "NOPE")
        s.expect("\r\n" + " " * 28 + "Can't find that File!\r\n" + " " * 28 + "*" * 21 + "\r\n")
        s.expect("\a")
        s.expect(CLEAR)
        s.answer(NAME_PROMPT, "")
        self.assertEqual(s.finish()["rc"], 0)
        self.assertEqual(s.commands(), ["/C CAPSON", "/C DIR .ROL /w", "/C DIR .ROL /w", "/C CAPSOFF"])

    def test_a_name_that_would_change_the_command_runs_nothing(self):
        s = Session(self, files=("A B.ROL", "X;Y.ROL"))
        s.start()
        s.answer(NAME_PROMPT, "A B")
        s.expect(" " * 28 + "Can't use that Name!\r\n" + " " * 28 + "*" * 20 + "\r\n")
        s.answer(NAME_PROMPT, "X;Y")
        s.expect("Can't use that Name!")
        s.answer(NAME_PROMPT, "")
        s.finish()
        self.assertEqual([c for c in s.commands() if "DIR" not in c], ["/C CAPSON", "/C CAPSOFF"])
        self.assertTrue(s.exists("A B.ROL"))

    def test_failed_conversion_keeps_the_source(self):
        s = Session(self, env={"FAKE_CONVERT": "fail"})
        s.start()
        s.answer(NAME_PROMPT, "SONG")
        s.expect("\r\n\r\nConversion failed -  SONG.CMF was not made\r\n")
        s.expect("\a")
        s.answer(MORE_Q, "N")
        s.finish()
        self.assertNotIn(DELETE_Q, s.screen())
        self.assertTrue(s.exists("SONG.ROL"))
        self.assertNotIn("Conversion Complete", s.screen())

    def test_a_failed_conversion_says_why_and_keeps_the_song(self):
        # (what is wrong, extra files, environment, the cause line or None, whether the
        # converter may run)
        cases = [
            ("a stale read-only copy of another song", ("SONG.XXX", "SONG.CMF"), {"FAKE_COPY": "denied"},
             "The working copy SONG.XXX does not hold the song, so it was not converted.", False),
            ("no copy made", (), {"FAKE_COPY": "denied"}, "The working copy SONG.XXX could not be made.", False),
            ("a copy cut short", (), {"FAKE_COPY": "short"},
             "The working copy SONG.XXX does not hold the song, so it was not converted.", False),
            ("no converter", (), {"FAKE_CONVERT": "missing"}, "ROL2CMF was not found: it must be on PATH.", True),
            ("a converter error", (), {"FAKE_CONVERT": "fail"}, None, True),
            ("COMSPEC names nothing", (), {"COMSPEC": "/nonexistent/doscmd"},
             "The command interpreter named by COMSPEC could not be started.", False),
        ]
        for what, extra, env, cause, converts in cases:
            with self.subTest(what):
                s = Session(self, files=("SONG.ROL",) + extra, env=env)
                for name in extra:
                    os.chmod(os.path.join(s.dir, name), 0o444)
                s.start()
                s.answer(NAME_PROMPT, "SONG")
                s.expect("Conversion failed -  SONG.CMF was not made\r\n" + (cause + "\r\n" if cause else "") + "\a")
                s.answer(MORE_Q, "N")
                s.finish()
                self.assertNotIn(DELETE_Q, s.screen())
                self.assertTrue(s.exists("SONG.ROL"))
                cmds = s.commands()
                self.assertEqual("/C ROL2CMF SONG.XXX /B1238.BNK" in cmds, converts, cmds)
                if "SONG.CMF" in extra:
                    with open(os.path.join(s.dir, "SONG.CMF")) as f:
                        self.assertEqual(f.read(), "song SONG.CMF")
                if "COMSPEC" not in env:
                    self.assertIn("/C del *.XXX", cmds)

    def test_a_comspec_that_is_no_full_path_or_this_program_runs_nothing(self):
        # The relative name would run the song folder's own "doscmd"; the program itself
        # would start another dialogue for every command line.
        for comspec, cause in (("doscmd", "COMSPEC is not a full path, so no command could run."),
                               (TAMBRILO, "COMSPEC names TAMBRILO itself.")):
            with self.subTest(comspec=comspec):
                s = Session(self, env={"COMSPEC": comspec})
                ran = os.path.join(s.dir, "ran")
                planted = os.path.join(s.dir, "doscmd")
                with open(planted, "w") as f:
                    f.write('#!/bin/sh\necho "$*" >> %s\n' % ran)
                os.chmod(planted, 0o755)
                s.start()
                s.answer(NAME_PROMPT, "SONG")
                s.expect("Conversion failed -  SONG.CMF was not made\r\n" + cause + "\r\n\a")
                s.answer(MORE_Q, "N")
                self.assertEqual(s.finish()["rc"], 0)
                self.assertFalse(os.path.exists(ran), "the song folder's doscmd ran")
                self.assertNotIn(BANNER_END, s.screen()[s.screen().index(NAME_PROMPT):])
                self.assertTrue(s.exists("SONG.ROL"))

    def test_another_copy_of_the_program_as_comspec_starts_no_dialogue(self):
        # Another installation's front end is another file: it knows from the mark in
        # its environment that a dialogue runs it, and refuses in one line.
        other = tempfile.mkdtemp(prefix="tambrilo-other-")
        self.addCleanup(shutil.rmtree, other, True)
        shutil.copy(TAMBRILO, other)
        s = Session(self, files=("SONG.ROL",), env={"COMSPEC": os.path.join(other, os.path.basename(TAMBRILO))})
        s.start()
        s.answer(NAME_PROMPT, "SONG")
        s.expect("COMSPEC names TAMBRILO itself.")
        s.expect("Conversion failed -  SONG.CMF was not made")
        s.answer(MORE_Q, "N")
        self.assertEqual(s.finish()["rc"], 0)
        screen = s.screen()
        self.assertEqual(screen.count(BANNER_END), 1, screen)
        self.assertTrue(s.exists("SONG.ROL"))
        self.assertFalse(s.exists("SONG.XXX"))

    def test_a_front_end_run_by_a_dialogue_refuses_in_one_line(self):
        s = Session(self, env={"TAMBRILO_DIALOGUE": "1"})
        s.expect("COMSPEC names TAMBRILO itself.\n")
        self.assertEqual(s.finish(), {"rc": 1, "same_terminal": True})
        self.assertNotIn(BANNER_END, s.screen())
        self.assertEqual(s.commands(), [])

    def test_a_name_too_long_for_a_command_line_runs_nothing(self):
        name = "N" * 55  # the COPY line would be 124 bytes
        s = Session(self, files=(name + ".ROL",))
        s.start()
        s.answer(NAME_PROMPT, name)
        s.expect(" " * 28 + "Can't use that Name!\r\n")
        s.expect("\a")
        s.expect(CLEAR)
        s.answer(NAME_PROMPT, "")
        s.finish()
        self.assertFalse([c for c in s.commands() if "COPY" in c or "DEL" in c or "ROL2CMF" in c])

    def test_without_comspec_nothing_runs_and_the_dialogue_goes_on(self):
        s = Session(self, comspec=False)
        s.start()
        s.answer(NAME_PROMPT, "SONG")
        s.expect("Conversion failed -  SONG.CMF was not made\r\nCOMSPEC is not set, so no command could run.\r\n")
        s.answer(MORE_Q, "N")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
        self.assertEqual(s.commands(), [])

    def test_backspace_erases_a_whole_letter(self):
        s = Session(self)
        s.start()
        s.expect(NAME_PROMPT)
        s.send("SONG\u00e9")
        s.expect("\u00e9")
        s.send("\x7f\r")
        s.answer(DELETE_Q, "N")
        s.answer(MORE_Q, "N")
        s.finish()
        self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())


    def test_the_redraw_after_an_erase_starts_at_the_prompts_row(self):
        # Both wide letters wrap early at the margin: the reply ends four rows below the
        # prompt's, so the redraw goes up three rows, in any locale.
        reply = "a" * 29 + "\u6f22" + "b" * 79 + "\u5b57" + "c" * 78
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                s = Session(self, env={"LC_ALL": locale}, columns=80)
                s.start()
                s.expect(NAME_PROMPT)
                s.send(reply)
                s.expect("c" * 78)
                s.send("\x7f")
                s.expect("\r\x1b[3A\x1b[J" + NAME_PROMPT + reply[:-1])
                s.send("\x15\r")
                s.finish()


    def test_cr_lf_is_one_enter_when_it_comes_in_one_piece(self):
        # A paste of CR LF is one Enter; an LF typed later answers the next question.
        for later_lf, deleted in ((False, True), (True, False)):
            with self.subTest(later_lf=later_lf):
                s = Session(self)
                s.start()
                s.expect(NAME_PROMPT)
                s.send("SONG\r" if later_lf else "SONG\r\n")
                s.expect(DELETE_Q)
                s.send("\n" if later_lf else "Y\r\n")
                s.answer(MORE_Q, "N")
                s.finish()
                self.assertEqual("/C DEL SONG.ROL" in s.commands(), deleted)
                self.assertEqual(s.screen().count(NAME_PROMPT), 1)

    def test_a_control_byte_ends_a_broken_letter_and_acts_as_itself(self):
        # The broken bytes go neither into the reply nor onto the screen.
        for typed in (b"SONG\xc3\r", b"SONG\xe2\x82\r", b"SONGX\xc3\x7f\r", b"SO\xf0\x9f\x15SONG\r"):
            with self.subTest(typed=typed):
                s = Session(self)
                s.start()
                s.expect(NAME_PROMPT)
                os.write(s.child.child_fd, typed)
                s.answer(DELETE_Q, "N")
                s.answer(MORE_Q, "N")
                s.finish()
                self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())
                screen = s.screen()
                self.assertNotIn("\ufffd", screen)
                # The reply as last drawn, then the CR that echoes Enter and the line end.
                self.assertEqual(screen.rsplit(NAME_PROMPT, 1)[1].split("\n", 1)[0], "SONG\r\r")

    def test_a_terminal_without_screen_control_gets_no_escape_sequence(self):
        s = Session(self, env={"TERM": "dumb"})
        s.start()
        s.child.expect_exact("\r\n" * 30 + "LISTING")  # the clear is a screenful of blank lines
        s.expect(NAME_PROMPT)
        s.send("SONG\u6f22")
        s.expect("\u6f22")
        s.send("\x7f")
        s.expect("\b\b  \b\b")  # the wide letter blanked where it stood
        s.send("\r")
        s.answer(DELETE_Q, "N")
        s.answer(MORE_Q, "N")
        s.finish()
        self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())
        self.assertNotIn("\x1b", s.screen())


class Breaks(unittest.TestCase):
    def test_ctrl_c_at_a_prompt_ends_the_program_at_once(self):
        s = Session(self)
        s.start()
        s.expect(NAME_PROMPT)
        s.send("SO\x03")
        s.expect("^C")
        end = s.finish()
        self.assertEqual(end, {"rc": -signal.SIGINT, "same_terminal": True})
        self.assertNotIn("/C CAPSOFF", s.commands())
        screen = s.screen()
        self.assertNotIn(CLEAR, screen[screen.index("^C"):])

    def test_ctrl_c_during_a_command_stops_the_command_only(self):
        s = Session(self, env={"FAKE_CONVERT": "hang"})
        s.start()
        s.answer(NAME_PROMPT, "SONG")
        s.expect("converting")
        s.send("\x03")
        s.expect("Conversion failed -  SONG.CMF was not made")
        s.answer(MORE_Q, "N")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
        self.assertEqual(s.commands()[-1], "/C CAPSOFF")

    def test_a_termination_or_hang_up_during_a_command_reaches_it_and_is_waited_for(self):
        # Sent to the front end's pid alone, as kill does: the command shares its
        # process group but would not hear of it.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                s = Session(self, env={"FAKE_CONVERT": "hang"})
                s.start()
                s.answer(NAME_PROMPT, "SONG")
                s.expect("converting")
                os.kill(s.pid(), sig)
                s.expect("ROL2CMF got signal %d" % sig)
                end = s.finish()
                self.assertEqual(end, {"rc": -sig, "same_terminal": True})
                screen = s.screen()
                self.assertLess(screen.index("ROL2CMF ends"), screen.index("WRAPPED-EXIT"))
                self.assertNotIn("Conversion", screen)
                # The working copy is cleaned up once the converter has ended, and nothing
                # else runs.
                self.assertEqual(s.commands()[-2:], ["/C ROL2CMF SONG.XXX /B1238.BNK", "/C del *.XXX"])
                self.assertFalse(s.exists("SONG.XXX"))

    def test_ctrl_c_while_waiting_for_the_first_key_is_a_key(self):
        s = Session(self)
        s.start(key="\x03")
        s.answer(NAME_PROMPT, "")
        self.assertEqual(s.finish()["rc"], 0)

    def test_ctrl_z_stops_with_the_terminal_given_back(self):
        s = Session(self, env={"WRAP_JOB": "1"})
        s.start()
        s.expect(NAME_PROMPT)
        pid = s.pid()
        s.send("SO")
        s.expect("SO")
        s.send("\x1a")
        wait_stopped(pid)
        # While it is stopped the terminal echoes and edits lines as the user set it.
        lflag = termios.tcgetattr(s.child.child_fd)[3]
        self.assertTrue(lflag & termios.ICANON and lflag & termios.ECHO)
        os.kill(pid, signal.SIGCONT)
        s.expect(NAME_PROMPT + "SO")  # the reply so far is shown again
        s.send("NG\r")
        s.answer(DELETE_Q, "N")
        s.answer(MORE_Q, "N")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
        self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())

    def test_continued_after_a_stop_from_outside_the_prompt_is_whole_again(self):
        # SIGSTOP cannot be caught, and a job-control shell puts its own (cooked)
        # settings back when a job stops; SIGTSTP from outside comes by our own handler.
        for sig in (signal.SIGSTOP, signal.SIGTSTP):
            with self.subTest(signal=sig.name):
                s = Session(self, env={"WRAP_JOB": "1"})
                s.start()
                s.expect(NAME_PROMPT)
                pid = s.pid()
                s.send("SO")
                s.expect("SO")
                stop_and_cook(s, pid, sig)
                os.kill(pid, signal.SIGCONT)
                s.expect(NAME_PROMPT + "SO")  # the prompt line drawn again, reply and all
                s.send("N")
                s.expect("N")
                s.send("G\r")
                s.expect(DELETE_Q)
                after = s.screen().rsplit(NAME_PROMPT + "SO", 1)[1]
                self.assertTrue(after.startswith("NG\r\r\n"), repr(after))  # echoed once, by us
                s.send("N\r")
                s.answer(MORE_Q, "N")
                self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
                self.assertIn("/C COPY SONG.ROL SONG.XXX", s.commands())

    def test_continued_after_a_stop_the_key_wait_still_takes_one_key(self):
        s = Session(self, env={"WRAP_JOB": "1"})
        s.expect(BANNER_END)
        pid = s.pid()
        stop_and_cook(s, pid, signal.SIGSTOP)
        os.kill(pid, signal.SIGCONT)
        s.send("x")  # no Enter: one key, as before the stop
        s.answer(NAME_PROMPT, "")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})

    def test_the_end_gives_back_the_settings_saved_at_the_start(self):
        # The last command leaves the terminal raw; the user gets their own settings.
        s = Session(self, env={"FAKE_LEAVE_RAW": "CAPSOFF"})
        s.start()
        s.answer(NAME_PROMPT, "")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
        self.assertEqual(s.commands()[-1], "/C CAPSOFF")

    def test_a_hang_up_in_the_middle_of_a_reply_acts_on_nothing(self):
        # SIGHUP never arrives (another session, or ignored): the end of the terminal's
        # input is the hang-up, and the Y typed without Enter is no answer.
        for env in ({"WRAP_SETSID": "1"}, {"WRAP_IGNORE_HUP": "1"}):
            with self.subTest(env=env):
                s = Session(self, env=env)
                s.start()
                s.answer(NAME_PROMPT, "SONG")
                s.expect(DELETE_Q)
                s.send("Y")
                s.expect("Y")
                end = s.hang_up()
                self.assertTrue(s.exists("SONG.ROL"))
                self.assertEqual(end["rc"], -signal.SIGHUP)
                self.assertEqual(s.commands()[-1], "/C del *.XXX")

    def test_a_hang_up_during_the_key_wait_runs_nothing(self):
        s = Session(self, env={"WRAP_SETSID": "1"})
        s.expect(BANNER_END)
        end = s.hang_up()
        self.assertEqual(end["rc"], -signal.SIGHUP)
        self.assertEqual(s.commands(), [])

    def test_termination_gives_the_terminal_back(self):
        s = Session(self)
        s.start()
        s.expect(NAME_PROMPT)
        os.kill(s.pid(), signal.SIGTERM)
        self.assertEqual(s.finish(), {"rc": -signal.SIGTERM, "same_terminal": True})

    def test_every_signal_that_ends_the_program_gives_the_terminal_back_first(self):
        # Each ends the program by itself, at the key wait and at a prompt; a fault sent
        # from outside too (SIGTRAP: the sanitizers report a SIGSEGV themselves), which
        # has no instruction to fault again.
        for sig in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                    signal.SIGIO, signal.SIGPWR, signal.SIGRTMIN + 2, signal.SIGTRAP):
            for where in (BANNER_END, NAME_PROMPT):
                with self.subTest(signal=signal.Signals(sig).name if sig < signal.SIGRTMIN else "RTMIN+2",
                                  where=where):
                    s = Session(self)
                    if where == NAME_PROMPT:
                        s.start()
                    s.expect(where)
                    os.kill(s.pid(), sig)
                    self.assertEqual(s.finish(), {"rc": -sig, "same_terminal": True})
                    self.assertNotIn("/C CAPSOFF", s.commands())


class Redirection(unittest.TestCase):
    def test_without_a_controlling_terminal_the_standard_streams_terminal_is_used(self):
        s = Session(self, env={"WRAP_SETSID": "1"})
        s.expect(CLEAR)
        s.start()
        s.expect(NAME_PROMPT)
        s.send("NOPE")
        s.expect("NOPE")  # the reply is echoed as it is typed
        s.send("\r")
        s.expect("Can't find that File!")
        s.expect("\a")
        s.expect(CLEAR)
        s.answer(NAME_PROMPT, "")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})

    def test_output_to_a_file_keeps_screen_control_on_the_terminal(self):
        s = Session(self, stdout="out.txt")
        s.expect(CLEAR)
        # Nothing but the clearing reaches the screen; keys typed ahead are read in turn.
        s.send("x")
        s.send("SONG\r")
        s.expect("SONG")
        s.send("N\r")
        s.expect("N")
        s.send("N\r")
        self.assertEqual(s.finish()["rc"], 0)
        with open(os.path.join(s.dir, "out.txt"), "rb") as f:
            out = f.read()
        self.assertTrue(out.startswith(b" " * 11 + b"=" * 58 + b"\r\n\r\n\r\n"))
        self.assertIn(NAME_PROMPT.encode() + b"\r\n", out)
        self.assertIn(b"Conversion Complete -  SONG.CMF is ready for Sound Blaster\r\n", out)
        self.assertNotIn(b"\x1b", out)
        self.assertNotIn(b"\a", out)
        self.assertGreaterEqual(s.screen().count(CLEAR) + 1, 2)

    def test_input_from_dev_null_ends_the_run(self):
        s = Session(self, stdin="/dev/null")
        self.assertEqual(s.finish(), {"rc": 0, "same_terminal": True})
        self.assertEqual(s.commands(), ["/C CAPSON", "/C DIR .ROL /w", "/C CAPSOFF"])

    def test_replies_from_a_file(self):
        # The first byte ends the key wait, whatever it is: the documented form starts
        # with a blank for it, and without one the name loses its first letter.
        for replies, copied in (("\nSONG\r\nN\nN\n", "SONG"), (" SONG\nN\nN\n", "SONG"), ("SONG\n\n", None)):
            with self.subTest(replies=replies):
                answers = tempfile.NamedTemporaryFile("w", delete=False, suffix=".txt")
                self.addCleanup(os.unlink, answers.name)
                answers.write(replies)
                answers.close()
                s = Session(self, stdin=answers.name)
                self.assertEqual(s.finish()["rc"], 0)
                copies = [c for c in s.commands() if c.startswith("/C COPY")]
                self.assertEqual(copies, [f"/C COPY {copied}.ROL {copied}.XXX"] if copied else [])
                if not copied:
                    self.assertIn("Can't find that File!", s.screen())


if __name__ == "__main__":
    unittest.main()
