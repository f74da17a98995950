// The program as the command interpreter and a user run it: the DOS form in the song's
// folder, the Unix form, name resolution ignoring case, --info, and bad input that
// leaves nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/spawn.h"
#include "tests/rol2cmf/cli_run.h"
#include "tests/rol2cmf/test_util.h"
#include "tests/support/scratch_folder.h"

using namespace tambrilo;

namespace fs = std::filesystem;
using fixtures::Song;

using namespace clirun;

namespace {

// A missing file reads back as an empty string from Slurp, so the first assertion catches both a
// CMF that was not written and an empty one. ASSERT_FALSE leaves only this helper, not the test
// that called it, so the caller goes on after a failure here.
void ExpectSoundCmf(const fs::path& p) {
  std::string bytes = Slurp(p);
  ASSERT_FALSE(bytes.empty()) << p;
  auto problems = cmfcheck::Check(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(problems.empty()) << p << "\n" << Join(problems);
}

// Counts newline characters, so a last line that lacks its newline adds nothing: "a\nb" gives 1. A
// test that expects one line therefore also requires that the message ends with a newline.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(Cli, DosFormWritesTheCmfBesideTheSong) {
  Folder d;
  Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  // In the DOS form the bank's name is attached to the switch: /B followed by 1238.BNK.
  Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "SONG.CMF");
  // FLUTE9 is not in the bank: one warning naming it and the song, and the work goes on.
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("FLUTE9"), std::string::npos);
  EXPECT_NE(r.err.find("SONG.XXX"), std::string::npos);
  // Comparing the whole folder, not just looking for SONG.CMF, also makes the test fail if a
  // temporary or any other extra file is left behind.
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
}

// The output takes its base name from the file on disk, not from the word typed: SONG.XXX typed
// for song.xxx gives song.cmf. The letter case of the new extension follows the old one letter by
// letter, so .Xxx becomes .Cmf. Each row gets a folder of its own, so rows can be added in any
// order.
TEST(Cli, NamesResolveIgnoringCaseAndTheExtensionFollowsTheInput) {
  struct Case {
    std::vector<std::string> onDisk;  // song, bank, and perhaps an old CMF
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{"song.xxx", "1238.bnk"}, {"SONG.XXX", "/B1238.BNK"}, "song.cmf"},
      {{"Tune.Xxx", "1238.BNK"}, {"Tune.Xxx", "/b1238.bnk"}, "Tune.Cmf"},
      {{"SONG.XXX", "1238.BNK", "song.cmf"}, {"SONG.XXX", "/B1238.BNK"}, "song.cmf"},  // the old one replaced
      {{"noext", "1238.BNK"}, {"noext"}, "noext.cmf"},
      {{"a.rol", "1238.bnk"}, {"a.rol"}, "a.cmf"},
      // A name of nothing, without an extension, is that name with .ROL, as DOS users type it.
      {{"VV.ROL", "1238.BNK"}, {"VV"}, "VV.CMF"},
      {{"Tune.rol", "1238.BNK"}, {"TUNE"}, "Tune.cmf"},
      {{"FRERE.ROL", "1238.BNK"}, {"frere", "/B1238.BNK"}, "FRERE.CMF"},
  };
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / c.onDisk[0], fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / c.onDisk[1], TestBank());
    // The three bytes are no valid CMF, so ExpectSoundCmf fails if the old file is left as it was.
    // In that row the written name is already in onDisk, so the wanted set does not grow, and a
    // second file SONG.CMF beside song.cmf would fail the comparison of names.
    if (c.onDisk.size() > 2) Put(d.Path() / c.onDisk[2], {1, 2, 3});
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    std::set<std::string> want(c.onDisk.begin(), c.onDisk.end());
    want.insert(c.written);
    EXPECT_EQ(d.Names(), want) << c.args[0];
    ExpectSoundCmf(d.Path() / c.written);
  }
}

TEST(Cli, UnixFormWithBankOutputAndTargets) {
  Folder d;
  fs::create_directories(d.Path() / "songs");
  fs::create_directories(d.Path() / "banks");
  Put(d.Path() / "songs/one.rol", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "songs/two.rol", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "banks/my.bnk", TestBank());
  // The bank and the output are given relative to the folder the program runs in, not to the
  // song's folder, and the output goes where -o says instead of beside the song.
  Outcome r = RunRol2cmf(d.Path(), {"-b", "banks/my.bnk", "-o", "out.cmf", "--driver=1.1", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "out.cmf");
  // The bank on disk is my.bnk, so MY.BNK shows that a name given with --bank is also resolved
  // ignoring case. With two songs and no -o, each CMF goes beside its own song.
  r = RunRol2cmf(d.Path(), {"--bank=banks/MY.BNK", "songs/one.rol", "songs/two.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "songs/one.cmf");
  ExpectSoundCmf(d.Path() / "songs/two.cmf");
  // The two targets differ (volume and bends are carried differently).
  EXPECT_NE(Slurp(d.Path() / "out.cmf"), Slurp(d.Path() / "songs/one.cmf"));
  // Without a bank option: 1238.BNK beside the song, then in the current folder.
  fs::copy_file(d.Path() / "banks/my.bnk", d.Path() / "1238.BNK");
  // Neither songs/ nor this command line offers a bank, so only the copy just made in the current
  // folder can satisfy this run.
  r = RunRol2cmf(d.Path(), {"-o", "here.cmf", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "here.cmf");
}

TEST(Cli, BadInputGivesOneLineStatusOneAndLeavesNothing) {
  // The bad songs are edited copies of one good file, so each differs from a working input in a
  // single respect and the message can be tied to that fault.
  auto good = fixtures::Rol(SongWithTwoVoices());
  auto truncated = good;
  truncated.resize(good.size() / 2);
  auto version = good;
  version[2] = 5;
  auto hugeCount = good;
  // Both bytes of the count become 0xFF, which reads as 65535 in either byte order, far more
  // entries than the file holds. The reader has to notice this against the file's size instead of
  // reading on.
  hugeCount[182 + 15 + 4] = 0xFF, hugeCount[182 + 15 + 5] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> song, bank;
    std::string blamed;  // the file the message names
    const char* says;
  } cases[] = {
      {"truncated", truncated, TestBank(), "SONG.XXX", "truncated in the timbre track of voice 3"},
      {"bad version", version, TestBank(), "SONG.XXX", "version 0.4"},
      {"huge count", hugeCount, TestBank(), "SONG.XXX", "run past the end"},
      {"empty", {}, TestBank(), "SONG.XXX", "not a ROL song"},
      {"bank not a bank", good, good, "1238.BNK", "not an instrument bank"},
      {"bank truncated", good, std::vector<uint8_t>(TestBank().begin(), TestBank().begin() + 40), "1238.BNK",
       "runs past the end"},
  };
  for (const Case& c : cases) {
    // Each fault runs twice, without and with an earlier SONG.CMF. The first run shows that no
    // output appears, the second that a failed conversion does not touch the CMF that was there.
    for (bool oldOutput : {false, true}) {
      Folder d;
      Put(d.Path() / "SONG.XXX", c.song);
      Put(d.Path() / "1238.BNK", c.bank);
      if (oldOutput) Put(d.Path() / "SONG.CMF", {9, 9, 9});
      Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
      // With a start position of 0, rfind can match only at index 0, so this asks whether the
      // message begins with the program's name and the blamed file. The other tests use the same
      // idiom.
      EXPECT_EQ(r.err.rfind("rol2cmf: " + c.blamed + ": ", 0), 0u) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
      std::set<std::string> want{"SONG.XXX", "1238.BNK"};
      if (oldOutput) want.insert("SONG.CMF");
      EXPECT_EQ(d.Names(), want) << c.name;
      if (oldOutput) {
        // The old CMF must still hold its three bytes of 9; the check on names alone would not
        // notice a file that was emptied or rewritten.
        EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), std::string("\x09\x09\x09")) << c.name;
      }
    }
  }
}

TEST(Cli, SongCutAtAnySectionBoundaryFailsCleanly) {
  Song s = SongWithTwoVoices();
  s.melodic = false;  // a percussive song needs all 11 voices, so every cut is short
  // Rol fills this with the offsets at which the sections of the song end, so the cuts follow the
  // fixture if the song changes and need no offsets written by hand.
  std::vector<size_t> ends;
  auto full = fixtures::Rol(s, &ends);
  // A cut at the last offset would leave the song whole, and the conversion would succeed. It
  // would also make cut + 1 run past the end of full in the loop below.
  ends.pop_back();  // the end of the file
  Folder d;
  Put(d.Path() / "1238.BNK", TestBank());
  Put(d.Path() / "SONG.CMF", {7});
  for (size_t cut : ends) {
    // The three lengths stop one byte before the boundary, exactly on it, and one byte into the
    // next section. A reader that checks only within a section would miss the middle one.
    for (size_t n : {cut - 1, cut, cut + 1}) {
      Put(d.Path() / "SONG.XXX", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
      Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << n;
      EXPECT_EQ(Lines(r.err), 1) << n << ": " << r.err;
      EXPECT_EQ(r.err.rfind("rol2cmf: SONG.XXX: ", 0), 0u) << r.err;
    }
  }
  // All cuts share one folder and SONG.XXX is rewritten for each, so one look at the end covers
  // every run: a leftover from any of them would still be here, and the old CMF must still hold
  // its single byte 7.
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
  EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), std::string("\x07"));
}

TEST(Cli, PlayersFuzzingRegressionsFailCleanly) {
  auto dir = fs::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug/fuzzing";
  // The sample files are looked for outside the source folder. A checkout without them reports the
  // test as skipped, not failed.
  if (!fs::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  for (const auto& e : fs::directory_iterator(dir)) {
    Folder d;
    // The sample is copied under a fixed name, so the set of names expected below is the same for
    // each sample and the original is not at risk from the run.
    fs::copy_file(e.path(), d.Path() / "BAD.XXX");
    Put(d.Path() / "1238.BNK", TestBank());
    Outcome r = RunRol2cmf(d.Path(), {"BAD.XXX", "/B1238.BNK"});
    EXPECT_EQ(r.status, 1) << e.path();
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(d.Names(), (std::set<std::string>{"BAD.XXX", "1238.BNK"})) << e.path();
  }
}

// Two exit statuses are kept apart here: 1 when the command line is understood but the work fails,
// such as a missing bank or song, and 2 when the command line itself is wrong.
TEST(Cli, MissingBankAndMisuse) {
  Folder d;
  Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
  Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no instrument bank"), std::string::npos) << r.err;
  r = RunRol2cmf(d.Path(), {"SONG.XXX", "/BNOSUCH.BNK"});
  EXPECT_EQ(r.status, 1);
  // The message names the bank without its switch: /BNOSUCH.BNK is reported as NOSUCH.BNK.
  EXPECT_EQ(r.err.rfind("rol2cmf: NOSUCH.BNK: ", 0), 0u) << r.err;
  r = RunRol2cmf(d.Path(), {"NOSUCH.XXX", "/B1238.BNK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("rol2cmf: NOSUCH.XXX: cannot open", 0), 0u) << r.err;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
  } cases[] = {
      {{"--help"}, 0, "Usage: rol2cmf"},     {{"/?"}, 0, "--target=adplug"}, {{"--version"}, 0, "rol2cmf 1."},
      {{"--frobnicate", "SONG.XXX"}, 2, ""}, {{"--target=opl3", "SONG.XXX"}, 2, ""}, {{}, 2, ""},
      {{"-o", "x.cmf", "a.rol", "b.rol"}, 2, ""},
  };
  for (const Case& c : cases) {
    Outcome m = RunRol2cmf(d.Path(), c.args);
    // One case has no arguments at all, so args[0] must not be read for it even to build the
    // failure message.
    EXPECT_EQ(m.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    // Searching for an empty string succeeds at position 0, so for the misuse cases this line
    // accepts any output and the status alone decides.
    EXPECT_NE(m.out.find(c.out), std::string::npos) << m.out;
  }
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX"}));
}

// Options alone do not make a command: naming an output, asking for quiet or giving a bank with /B
// still leaves no song. The usage text is compared whole and must go to standard error, with
// standard output empty, so that a pipe does not receive it as data.
TEST(Cli, NoSongNamedGivesTheUsageLineAndWhereHelpIs) {
  Folder d;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-o", "-"}, {"-q", "--"}, {"/B1238.BNK"}}) {
    Outcome r = RunRol2cmf(d.Path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Usage: rol2cmf [OPTION]... FILE...\nTry 'rol2cmf --help' for more information.\n");
  }
}

TEST(Cli, ACmfNamedAsASongSaysHowToNameTheOutput) {
  const std::string hint = "; to name the output, use -o\n";
  struct Case {
    std::string second;  // the word after SONG.ROL
    std::string err;     // the one line, "" for no hint
  } cases[] = {
      {"SONG.CMF", "rol2cmf: SONG.CMF: not a ROL song"},  // written a moment ago from SONG.ROL
      {"OUT.CMF", "rol2cmf: OUT.CMF: cannot open: No such file or directory" + hint},
      {"out.cmf", "rol2cmf: out.cmf: cannot open: No such file or directory" + hint},
      {"NOSUCH.ROL", "rol2cmf: NOSUCH.ROL: cannot open: No such file or directory\n"},
      {"JUNK.CMF", "rol2cmf: JUNK.CMF: not a ROL song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    Folder d;
    Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / "1238.BNK", TestBank());
    // 300 bytes of x make a file that opens but is not a song, so its message must come without
    // the hint. SONG.CMF also opens and is not a song, yet gets the hint because this same run
    // wrote it.
    Put(d.Path() / "JUNK.CMF", std::vector<uint8_t>(300, 'x'));
    // -q silences the warning about FLUTE9, so the one line left on standard error is the error
    // being tested.
    Outcome r = RunRol2cmf(d.Path(), {"-q", "SONG.ROL", c.second});
    EXPECT_EQ(r.status, 1);
    // The first song is converted although the second word fails, so status 1 does not mean that
    // nothing was written.
    ExpectSoundCmf(d.Path() / "SONG.CMF");
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    // The comparison above checks only how the line begins; this one checks the ending. The hint
    // must be there for SONG.CMF, OUT.CMF and out.cmf and absent for the other two.
    EXPECT_EQ(r.err.ends_with(hint), c.second != "NOSUCH.ROL" && c.second != "JUNK.CMF") << r.err;
  }
}

TEST(Cli, RefusesToReplaceTheSongItself) {
  Folder d;
  // The song carries the extension that the output would get, so the derived output name is the
  // input itself.
  Put(d.Path() / "SONG.CMF", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.CMF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the song"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(d.Path() / "SONG.CMF").size(), fixtures::Rol(SongWithTwoVoices()).size());
  // Named by a link, whose derived name is the link itself.
  fs::create_symlink("SONG.CMF", d.Path() / "TUNE.CMF");
  r = RunRol2cmf(d.Path(), {"TUNE.CMF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the song"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(d.Path() / "TUNE.CMF"));
}

TEST(Cli, InfoDescribesTheSongAndWritesNothing) {
  Folder d;
  Song s = SongWithTwoVoices();
  s.melodic = false;
  // In a percussive song voice 7 is reported as SD. Its timbre is written in lower case below and
  // expected as SNARE in the report.
  s.voices[7].notes = {{60, 2}};
  s.voices[7].timbres = {{0, "snare"}};
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  Put(d.Path() / "1238.BNK", TestBank());
  // The first four ticks take 4/8 = 0.5 s and the last four 4/16 = 0.25 s, and the total of 0.75 s
  // is printed as 0.8. Voice 2 counts one note, not two, because its first entry, with pitch 0, is
  // a rest. The tempo entry at tick 0 is not counted as a change, hence "tempo changes: 1".
  Outcome r = RunRol2cmf(d.Path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  // At 120 bpm, 4 ticks a beat: 4 ticks of 1/8 s, then 4 of 1/16 s.
  for (const char* want : {"mode: percussive", "120.00 beats a minute", "tempo changes: 1", "tick 4 (0.50 s): x2.00",
                           "length: 0.8 s (8 ticks)", "voice 0: 2 notes", "voice 2: 1 notes", "SD (voice 7): 1 notes",
                           "FLUTE9 (voice 2)", "SNARE (SD (voice 7))", "missing from 1238.BNK: FLUTE9"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << " in:\n" << r.out;
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK"}));
  // Without a bank it still describes the song.
  fs::remove(d.Path() / "1238.BNK");
  r = RunRol2cmf(d.Path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("bank: 1238.BNK not found"), std::string::npos) << r.out;
}

// Bytes that a terminal takes as controls: C0, DEL, C1 as UTF-8 and as Latin-1 bytes.
bool HasControlBytes(const std::string& s) {
  // The loop variable is unsigned so that bytes above 0x7F keep their values; as a signed char,
  // 0xC3 would be negative and would pass for a value below 0x20. Only the newline is let through:
  // a tab or a carriage return counts as a control too.
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

TEST(Cli, TextFromTheFilesReachesTheTerminalWithoutControlBytes) {
  Folder d;
  Song s = SongWithTwoVoices();
  s.voices[0].timbres = {{0, "\x1b[?1000h"}};     // mouse reporting on
  // The literals are split because a hex escape takes as many hex digits as follow: "\x9b2J" would
  // read 9b2 as one value. The compiler joins the pieces after the escapes are read.
  s.voices[2].timbres = {{0, "\xc2\x9b" "2J"}, {1, "\x9d" "0;x\x07"}};  // C1 CSI as UTF-8, OSC as Latin-1
  auto bytes = fixtures::Rol(s);
  const std::string signature = "\x1b]0;owned\x07\x7f";
  // The 11 bytes are written over bytes 4 to 14 of the finished song, so its length and the
  // offsets of what follows stay the same. --info prints this field as the comment.
  std::copy(signature.begin(), signature.end(), bytes.begin() + 4);
  Put(d.Path() / "SONG.ROL", bytes);
  Put(d.Path() / "1238.BNK", TestBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One line for the two missing instruments that notes play (the third sets only a rest).
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  // Each control becomes one question mark and the printable rest stays, so a name can still be
  // recognised. The second ? in "?[?1000h" belongs to the name itself. The newline at the end of
  // the sought text shows that no third instrument is listed.
  EXPECT_NE(r.err.find("1238.BNK lacks 2 instruments: ?[?1000h, ?0;x?\n"), std::string::npos) << r.err;
  r = RunRol2cmf(d.Path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
  EXPECT_NE(r.out.find("comment: ?]0;owned??"), std::string::npos) << r.out;
  // The same name is sought with a capital X here, as --info prints timbre names in upper case
  // while the warning keeps them as the song has them.
  EXPECT_NE(r.out.find("?0;X?"), std::string::npos) << r.out;
  // A file name, as the converter reports it.
  const std::string name = "bad\x1b[2J\xc2\x85.rol";
  // Three bytes are not a song, so the run fails and must print the file's name. The two bytes C2
  // 85 are one control in UTF-8 and become one question mark, not two.
  Put(d.Path() / name, {1, 2, 3});
  r = RunRol2cmf(d.Path(), {name});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("rol2cmf: bad?[2J?.rol: ", 0), 0u) << r.err;
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// so here. A program that opened it that way would be stopped by the time limit and give status
// 124 instead of 1.
TEST(Cli, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  struct Case {
    const char* fifo;  // the one input that is a FIFO, or a directory
    bool directory;
  } cases[] = {{"SONG.XXX", false}, {"1238.BNK", false}, {"SONG.XXX", true}, {"1238.BNK", true}};
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / "1238.BNK", TestBank());
    // The good file is made first and then replaced, so the other input stays valid and the
    // message can only be about this one.
    fs::remove(d.Path() / c.fifo);
    if (c.directory) fs::create_directory(d.Path() / c.fifo);
    else ASSERT_EQ(::mkfifo((d.Path() / c.fifo).c_str(), 0600), 0);
    Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
    EXPECT_EQ(r.status, 1) << c.fifo << " (124: it hung)";
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err, std::string("rol2cmf: ") + c.fifo + ": not a regular file\n");
    EXPECT_FALSE(fs::exists(d.Path() / "SONG.CMF")) << c.fifo;
  }
}

TEST(Cli, AReadOnlyCmfIsKeptUnlessForced) {
  Folder d;
  Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  Put(d.Path() / "SONG.CMF", {7});
  fs::permissions(d.Path() / "SONG.CMF", fs::perms(0444));  // refused for root too, as doscmd's COPY does
  // The two command lines reach the same file by different routes, first by the name derived from
  // the song and then by -o. Both must refuse with the same message.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"SONG.XXX", "/B1238.BNK"},
                                               {"-o", "SONG.CMF", "SONG.XXX"}}) {
    Outcome r = RunRol2cmf(d.Path(), args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "rol2cmf: SONG.CMF: read-only; not replaced (--force replaces it)\n");
    EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), std::string("\x07"));
  }
  Outcome r =
      RunRol2cmf(d.Path(), {"--force", "SONG.XXX"});  // a Unix option: the DOS form has no switch for it
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "SONG.CMF");
  // The forced replacement is a new CMF with the old permissions, so the file is still read-only
  // and the next plain run would be refused again. The mask drops bits outside the ordinary
  // permission bits.
  EXPECT_EQ(fs::status(d.Path() / "SONG.CMF").permissions() & fs::perms::all, fs::perms(0444));
}

TEST(Cli, NamesThatLookLikeOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{"-intro.XXX", "/B1238.BNK"}, "-intro.CMF"},        // the DOS form: every word but a / switch is a file
      {{"/b1238.bnk", "-intro.XXX"}, "-intro.CMF"},
      {{"-b", "1238.BNK", "--", "-intro.XXX"}, "-intro.CMF"},  // the Unix form: -- ends the options
      {{"-oout.cmf", "-b1238.BNK", "--", "-intro.XXX"}, "out.cmf"},
      {{"--output", "out.cmf", "--bank", "1238.BNK", "--", "-intro.XXX"}, "out.cmf"},
      {{"--", "-intro.XXX"}, "-intro.CMF"},
  };
  // The DOS form is recognised by a / switch anywhere in the line, before or after the song, which
  // is why the first two rows differ only in order. In the Unix form, the words after -- are files
  // even when they begin with a dash.
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / "-intro.XXX", fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / "1238.BNK", TestBank());
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << ": " << r.err;
    ExpectSoundCmf(d.Path() / c.written);
  }
  // Without either, a word with a dash stays an option.
  Folder d;
  Put(d.Path() / "-intro.XXX", fixtures::Rol(SongWithTwoVoices()));
  Outcome r = RunRol2cmf(d.Path(), {"-intro.XXX"});
  // Status 2 shows that the word was refused as options, although a file of that name exists.
  // There is no bank in this folder, but that would have given status 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(d.Names(), (std::set<std::string>{"-intro.XXX"}));
}

TEST(Cli, CheckOfACmfThatCannotBeReadIsOneLineAndStatusOne) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  // The bad files below are cut from a CMF the program made itself. If that conversion failed,
  // cutting would work on an empty string, so the test stops here.
  ASSERT_EQ(RunRol2cmf(d.Path(), {"-o", "GOOD.CMF", "SONG.ROL"}).status, 0);
  const std::string good = Slurp(d.Path() / "GOOD.CMF");
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The last row keeps only what comes before the music. Bytes 8 and 9 hold the music's offset,
  // low byte first: 0x34 and 0x01 give 0x0134, or 308 bytes kept. The casts to uint8_t prevent a
  // byte above 0x7F from being sign-extended where char is signed.
  struct Case {
    const char* what;
    std::string file;
    const char* why;
  } cases[] = {
      {"empty", "", "not a CMF"},
      {"not a CMF", "MThd and something else", "not a CMF"},
      {"a header cut short", good.substr(0, 30), "header cut short"},
      {"cut in its music", good.substr(0, good.size() - 4), "cut before its end"},
      {"no music",
       good.substr(0,
                   static_cast<size_t>(static_cast<uint8_t>(good[8]) | static_cast<uint8_t>(good[9]) << 8)),
       "without music"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(d.Path() / "BAD.CMF", bytes(c.file));
    Outcome r = RunRol2cmf(d.Path(), {"--check", "SONG.ROL", "BAD.CMF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The bank's warning first, then the one line about the CMF.
    const std::string last = r.err.substr(r.err.rfind("rol2cmf: BAD.CMF: "));
    // rfind takes the last message about BAD.CMF, and the text from there to the end must be a
    // single line. If no such message exists, substr throws and the test fails with that
    // exception.
    EXPECT_EQ(Lines(last), 1) << r.err;
    EXPECT_NE(last.find(c.why), std::string::npos) << r.err;
  }
  // No such CMF, and a command line --check cannot take.
  EXPECT_EQ(RunRol2cmf(d.Path(), {"--check", "SONG.ROL", "NONE.CMF"}).status, 1);
  // Three misuses follow: two CMFs to check against, --check together with -o, and no song at all.
  // They give 2, while a CMF that does not exist gives 1, being a failure of the work.
  for (auto args :
       {std::vector<std::string>{"--check", "SONG.ROL", "GOOD.CMF", "GOOD.CMF"},
        std::vector<std::string>{"--check", "-o", "X.CMF", "SONG.ROL"}, std::vector<std::string>{"--check"}})
    EXPECT_EQ(RunRol2cmf(d.Path(), args).status, 2) << args.size();
}

TEST(Cli, OptionErrorsNameTheOptionAsTyped) {
  struct Case {
    std::vector<std::string> args;
    const char* line;  // after "rol2cmf: ", before " (try --help)"
  } cases[] = {
      {{"--force=1", "S.ROL"}, "option '--force' doesn't allow an argument"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--he=x"}, "option '--help' doesn't allow an argument"},  // a prefix, named in full
      {{"--info=\x1b[2J", "S.ROL"}, "option '--info' doesn't allow an argument"},
      {{"--frob=\x1b[2J"}, "unrecognized option '--frob=?[2J'"},
      {{"--bank"}, "option '--bank' requires an argument"},
      {{"-b"}, "option requires an argument -- 'b'"},
      {{"-x", "S.ROL"}, "invalid option -- 'x'"},
      {{"-\x07", "S.ROL"}, "invalid option -- '?'"},
  };
  // The folder stays empty and S.ROL does not exist, so status 2 also shows that a bad option is
  // reported before any song is opened.
  Folder d;
  for (const Case& c : cases) {
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, std::string("rol2cmf: ") + c.line + " (try --help)\n");
  }
}

// The lines that are not warnings (every song here lacks FLUTE9 in the bank).
int ErrorLines(const std::string& err) {
  // Reading by lines counts a last line even without its newline, unlike Lines. A warning is told
  // by ": warning: " anywhere in the line, so a change to that wording would make warnings count
  // as errors.
  std::istringstream in(err);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(": warning: ") == std::string::npos;
  return n;
}

// The CMF that the plain conversion of SongWithTwoVoices() makes with TestBank().
std::string ReferenceCmf() {
  // The conversion runs once, on the first call, and the bytes are kept for the rest of the
  // process. The status is not checked here: a failed run leaves no CMF, so the result is an empty
  // string. A test that compares against it must know that it is not empty, or two failures could
  // look equal.
  static const std::string bytes = [] {
    Folder d;
    Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / "1238.BNK", TestBank());
    RunRol2cmf(d.Path(), {"SONG.ROL"});
    return Slurp(d.Path() / "SONG.CMF");
  }();
  return bytes;
}

unsigned Mode(const fs::path& p) {
  // lstat does not follow links, so for a link this gives the mode of the link itself. On failure
  // the result has all bits set, which no real mode masked with 07777 can equal.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

unsigned DefaultMode() {
  // The mask can be read this way only by setting it, so it is set to 0 and put back at once. With
  // a mask of 022 the result is 0666 & ~022 = 0644. For a moment the whole process has no mask, so
  // no other thread should create files meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A song folder: SONG.ROL and 1238.BNK, and beside it "elsewhere/" for link targets.
struct SongFolder : Folder {
  SongFolder() {
    Put(Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
    Put(Path() / "1238.BNK", TestBank());
    fs::create_directory(Path() / "elsewhere");
  }
};

TEST(Cli, AnOutputNamedWithOIsFollowedThroughItsLinks) {
  ASSERT_FALSE(ReferenceCmf().empty());
  {  // A regular file at the end is replaced in its own folder and keeps its permissions.
    SongFolder d;
    Put(d.Path() / "elsewhere/real.cmf", {1, 2});
    // 0640 differs from the 0644 that a new file gets under the common mask of 022, so the check
    // below can tell kept permissions from default ones.
    fs::permissions(d.Path() / "elsewhere/real.cmf", fs::perms(0640));
    // The link's target is relative to the folder that holds the link, so the scratch folder's own
    // path does not matter.
    fs::create_symlink("elsewhere/real.cmf", d.Path() / "link.cmf");
    Outcome r = RunRol2cmf(d.Path(), {"-o", "link.cmf", "SONG.ROL"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d.Path() / "link.cmf"));
    EXPECT_EQ(Slurp(d.Path() / "elsewhere/real.cmf"), ReferenceCmf());
    EXPECT_EQ(Mode(d.Path() / "elsewhere/real.cmf"), 0640u);
    EXPECT_EQ(d.Names(),
              (std::set<std::string>{"SONG.ROL", "1238.BNK", "elsewhere", "elsewhere/real.cmf", "link.cmf"}));
  }
  {  // A device at the end is written, never replaced.
    SongFolder d;
    fs::create_symlink("/dev/null", d.Path() / "null");
    Outcome r = RunRol2cmf(d.Path(), {"-o", "null", "SONG.ROL"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d.Path() / "null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  {  // A FIFO takes the bytes in place, with no temporary beside it.
    SongFolder d;
    ASSERT_EQ(::mkfifo((d.Path() / "pipe").c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO neither blocks the program's open nor
    // the test when the program never writes to it.
    const int fd = ::open((d.Path() / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    Outcome r = RunRol2cmf(d.Path(), {"-o", "pipe", "SONG.ROL"});
    std::string got;
    char buf[4096];
    // The test's own descriptor keeps a writer open, so there is no end of file; once the FIFO is
    // empty, O_NONBLOCK makes read return -1 and the loop ends. Reading starts only after the
    // program has finished, so the whole CMF must fit in the FIFO's buffer.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, ReferenceCmf());
    EXPECT_TRUE(fs::is_fifo(d.Path() / "pipe"));
    EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK", "elsewhere", "pipe"}));
  }
  {  // Nothing is written through a link that leads nowhere.
    SongFolder d;
    fs::create_symlink("elsewhere/none.cmf", d.Path() / "dangling");
    Outcome r = RunRol2cmf(d.Path(), {"-o", "dangling", "SONG.ROL"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ErrorLines(r.err), 1) << r.err;
    EXPECT_TRUE(fs::is_symlink(d.Path() / "dangling"));
    // The set has no elsewhere/none.cmf, so the missing target was not created through the link
    // either.
    EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK", "elsewhere", "dangling"}));
  }
}

// A derived name behaves unlike one given with -o: the link itself is replaced and its target left
// alone. The target's mode must not carry over, neither 0640 nor, with --force, the read-only
// 0444.
TEST(Cli, ACmfBesideTheSongReplacesALinkThereWithAFileOfDefaultPermissions) {
  for (bool force : {false, true}) {
    SongFolder d;
    Put(d.Path() / "elsewhere/target", {5});
    fs::permissions(d.Path() / "elsewhere/target", fs::perms(force ? 0444 : 0640));
    fs::create_symlink("elsewhere/target", d.Path() / "SONG.CMF");
    std::vector<std::string> args{"SONG.ROL"};
    if (force) args.insert(args.begin(), "--force");
    Outcome r = RunRol2cmf(d.Path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(d.Path() / "SONG.CMF")) << force;
    EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), ReferenceCmf()) << force;
    EXPECT_EQ(Mode(d.Path() / "SONG.CMF"), DefaultMode()) << force;
    EXPECT_EQ(Slurp(d.Path() / "elsewhere/target"), std::string("\x05")) << force;
    // The next plain conversion replaces it again.
    r = RunRol2cmf(d.Path(), {"SONG.ROL"});
    // This run has no --force even after the forced one. It succeeds because the new file has
    // default permissions; had it taken 0444 from the old target, it would be refused as
    // read-only.
    EXPECT_EQ(r.status, 0) << force << ": " << r.err;
  }
}

TEST(Cli, AnExistingFolderGivenToOTakesEachSongsCmf) {
  SongFolder d;
  fs::create_directory(d.Path() / "songs");
  Put(d.Path() / "songs/Two.rol", fixtures::Rol(SongWithTwoVoices()));
  fs::create_directory(d.Path() / "out");
  fs::create_directory_symlink("out", d.Path() / "outlink");
  Outcome r = RunRol2cmf(d.Path(), {"-o", "out", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(d.Path() / "out/SONG.CMF"), ReferenceCmf());
  // A link to a folder counts as a folder. SONG.CMF from the first run is replaced without
  // complaint, and Two.cmf lands directly in out, without the songs/ part of its path and with an
  // extension in the case of Two.rol.
  r = RunRol2cmf(d.Path(), {"--output=outlink", "SONG.ROL", "songs/Two.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(d.Path() / "out/Two.cmf"), ReferenceCmf());
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK", "elsewhere", "songs", "songs/Two.rol",
                                              "out", "out/SONG.CMF", "out/Two.cmf", "outlink"}));
  // Several songs need a folder that is there.
  for (const char* notAFolder : {"nosuch", "SONG.ROL", "-"}) {
    // A missing name, a regular file and standard output can each hold at most one CMF, so with
    // two songs they are misuse, status 2, not a failed conversion.
    r = RunRol2cmf(d.Path(), {"-o", notAFolder, "SONG.ROL", "songs/Two.rol"});
    EXPECT_EQ(r.status, 2) << notAFolder;
    EXPECT_EQ(ErrorLines(r.err), 1) << r.err;
  }
}

TEST(Cli, AnOutputEndingInASeparatorIsAFolderMadeWhenMissing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::set<std::string> made;  // besides the song, its bank and songs/
    std::string err;
  } cases[] = {
      {{"-o", "out/", "SONG.ROL", "songs/Two.rol"}, 0, {"out", "out/SONG.CMF", "out/Two.cmf"}, ""},
      {{"-o", "newdir/", "SONG.ROL"}, 0, {"newdir", "newdir/SONG.CMF"}, ""},
      {{"--output=songs/", "SONG.ROL"}, 0, {"songs/SONG.CMF"}, ""},  // one that is there
      // One level only: a missing parent is more likely a slip.
      {{"-o", "no/such/", "SONG.ROL"},
       1,
       {},
       "rol2cmf: cannot make the folder no/such/: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SongFolder d;
    // These rows list the exact contents of the folder, so the one that SongFolder adds is taken
    // away first. In the row for songs/, that folder is there beforehand and only the CMF counts
    // as made.
    fs::remove_all(d.Path() / "elsewhere");
    fs::create_directory(d.Path() / "songs");
    Put(d.Path() / "songs/Two.rol", fixtures::Rol(SongWithTwoVoices()));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-q");  // FLUTE9's warning
    Outcome r = RunRol2cmf(d.Path(), args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err, c.err);
    std::set<std::string> names{"SONG.ROL", "1238.BNK", "songs", "songs/Two.rol"};
    names.insert(c.made.begin(), c.made.end());
    EXPECT_EQ(d.Names(), names) << c.args[1];
    for (const std::string& n : c.made) {
      // made holds folders as well as files, and only the files, told by their ending, have bytes
      // to compare.
      if (n.ends_with("CMF") || n.ends_with("cmf")) {
        EXPECT_EQ(Slurp(d.Path() / n), ReferenceCmf()) << n;
      }
    }
  }
}

TEST(Cli, StandardInputAndOutputAsDash) {
  SongFolder d;
  Put(d.Path() / "elsewhere/SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
  struct Case {
    std::vector<std::string> args;
    bool fromInput;
    const char* file;  // the CMF written, or "" for standard output
  } cases[] = {
      {{"-o", "-", "SONG.ROL"}, false, ""},
      // No bank beside this one: the current folder's.
      {{"-o", "-", "elsewhere/SONG.ROL"}, false, ""},
      {{"-"}, true, ""},
      {{"-o", "in.cmf", "-"}, true, "in.cmf"},
      {{"-b", "1238.BNK", "--", "-"}, true, ""},
  };
  for (const Case& c : cases) {
    // All rows share one folder, so the output of an earlier row must not pass for the result of a
    // later one.
    fs::remove(d.Path() / "in.cmf");
    const std::string in = c.fromInput ? (d.Path() / "SONG.ROL").string() : "";
    Outcome r = RunRol2cmf(d.Path(), c.args, in);
    EXPECT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
    if (*c.file) {
      EXPECT_EQ(Slurp(d.Path() / c.file), ReferenceCmf());
      EXPECT_TRUE(r.out.empty());
    } else {
      // Standard output must equal the CMF byte for byte, so any message printed there would spoil
      // it. The warning about FLUTE9 has to go to standard error.
      EXPECT_EQ(r.out, ReferenceCmf()) << c.args.back();
    }
    EXPECT_FALSE(fs::exists(d.Path() / "-"));
    EXPECT_FALSE(fs::exists(d.Path() / "SONG.CMF"));
  }
  // The DOS form has no such name: "-" is a file.
  Put(d.Path() / "-", fixtures::Rol(SongWithTwoVoices()));
  // The /B switch makes this the DOS form, so the song is the file named - made just above, and
  // its CMF gets a name derived as for other songs.
  Outcome r = RunRol2cmf(d.Path(), {"-", "/B1238.BNK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(d.Path() / "-.CMF"), ReferenceCmf());

  // --check reads "-" as the song on standard input too, against its conversion or a CMF.
  fs::remove(d.Path() / "-");
  const std::string reference = ReferenceCmf();
  Put(d.Path() / "SONG.CMF", std::vector<uint8_t>(reference.begin(), reference.end()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", "-"}, std::vector<std::string>{"--check", "-", "SONG.CMF"}}) {
    std::vector<std::string> named = args;
    named[1] = "SONG.ROL";
    // The same check is first run with the song named as a file, and its output serves as the
    // model. The run on standard input may differ from it only in what the song is called.
    const Outcome expected = RunRol2cmf(d.Path(), named);
    ASSERT_EQ(expected.status, 0) << expected.err;
    r = RunRol2cmf(d.Path(), args, (d.Path() / "SONG.ROL").string());
    EXPECT_EQ(r.status, 0) << r.err;
    // The verdict names the song as where it came from.
    std::string out = expected.out;
    // The 8 is the length of "SONG.ROL". Only the first occurrence is changed, so the comparison
    // holds as long as the verdict names the song once.
    out.replace(out.find("SONG.ROL"), 8, "the song on standard input");
    EXPECT_EQ(r.out, out);
  }
}

TEST(Cli, TheOutputIsNeverOneOfTheInputs) {
  struct Case {
    std::vector<std::string> args;
    const char* link;  // made first: a hard link "SONG.CMF" to this input, or "" for none
    const char* says;
  } cases[] = {
      {{"-o", "1238.BNK", "SONG.ROL"}, "", "would replace the instrument bank 1238.BNK"},
      {{"-o", "./1238.bnk", "-b", "1238.BNK", "SONG.ROL"}, "", ""},  // another file: a new one
      {{"-o", "SONG.ROL", "SONG.ROL"}, "", "would replace the song itself"},
      {{"SONG.ROL"}, "1238.BNK", "would replace the instrument bank"},
      {{"SONG.ROL"}, "SONG.ROL", "would replace the song itself"},
      {{"-o", "elsewhere/../1238.BNK", "SONG.ROL"}, "", "would replace the instrument bank"},
  };
  for (const Case& c : cases) {
    SongFolder d;
    // A hard link gives the input a second name, SONG.CMF, which is also the derived output. The
    // two names have nothing in common, so the program has to compare the files themselves, not
    // their paths.
    if (*c.link) fs::create_hard_link(d.Path() / c.link, d.Path() / "SONG.CMF");
    Outcome r = RunRol2cmf(d.Path(), c.args);
    // The row with no message is the one that must succeed: unlike input names, an output name is
    // not matched ignoring case, so ./1238.bnk is a new file beside 1238.BNK. This needs a file
    // system that tells the two apart.
    if (!*c.says) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.args.front();
    EXPECT_EQ(ErrorLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(d.Path() / "1238.BNK").size(), TestBank().size()) << c.args.front();
    EXPECT_EQ(Slurp(d.Path() / "SONG.ROL").size(), fixtures::Rol(SongWithTwoVoices()).size())
        << c.args.front();
  }
  // Standard output that is the bank, opened for appending.
  SongFolder d;
  platform::SpawnOptions o;
  // The shell receives the program's path as $0, and exec puts the program in the shell's place,
  // so the status is the program's own. With >> the bank is still whole when the program reads it;
  // > would have emptied it first. RunRol2cmf cannot serve here, as it sends standard output to a
  // file of its own.
  o.argv = {"/bin/sh", "-c", "exec \"$0\" -o - SONG.ROL >> 1238.BNK", ROL2CMF_PROGRAM};
  o.directory = d.Path().string();
  o.error = "/dev/null";
  EXPECT_EQ(platform::SpawnAndWait(o).status, 1);
  EXPECT_EQ(Slurp(d.Path() / "1238.BNK").size(), TestBank().size());
}

TEST(Cli, TwoSongsOfOneBatchNeverShareAnOutput) {
  struct Case {
    std::vector<std::string> songs;  // each written with a different first voice
    std::vector<std::string> args;
    const char* cmf;     // the one output, from the first song
    const char* blamed;  // the line: "rol2cmf: LATER: ... CMF ... FIRST"
    const char* first;
  } cases[] = {
      {{"song.rol", "SONG.ROL"}, {"song.rol", "SONG.ROL"}, "song.cmf", "SONG.ROL", "song.rol"},
      {{"TUNE.ROL", "TUNE.XXX"}, {"TUNE.ROL", "TUNE.XXX"}, "TUNE.CMF", "TUNE.XXX", "TUNE.ROL"},
      {{"a/X.ROL", "b/X.ROL"}, {"-o", "out", "a/X.ROL", "b/X.ROL"}, "out/X.CMF", "b/X.ROL", "a/X.ROL"},
      {{"A.ROL"}, {"A.ROL", "A.ROL"}, "A.CMF", "A.ROL", "A.ROL"},
  };
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / "1238.BNK", TestBank());
    fs::create_directories(d.Path() / "a");
    fs::create_directories(d.Path() / "b");
    fs::create_directories(d.Path() / "out");
    Song first = SongWithTwoVoices();
    Song later = first;
    // One note of 8 ticks replaces two of 4, so the later song is as long as the first but gives
    // other bytes. The output then shows which of the two songs it came from.
    later.voices[0].notes = {{50, 8}};
    for (size_t i = 0; i < c.songs.size(); ++i)
      Put(d.Path() / c.songs[i], fixtures::Rol(i == 0 ? first : later));
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 1) << c.cmf;
    EXPECT_EQ(ErrorLines(r.err), 1) << r.err;
    // The newline before the name requires that the error is not the first line: the first song's
    // warning about FLUTE9 comes before it, which shows that the songs are handled in the order
    // given.
    EXPECT_NE(r.err.find(std::string("\nrol2cmf: ") + c.blamed + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("several songs onto one file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("written from ") + c.first), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(d.Path() / c.cmf), ReferenceCmf()) << c.cmf;  // the first song's
  }
}

// A signal that ends the program while it writes takes the temporary with it; the
// file-size limit raises SIGXFSZ in the middle of the write itself.
TEST(Cli, ASignalDuringTheWriteLeavesNoTemporary) {
  Folder d;
  Song s = SongWithTwoVoices();
  // 3000 notes make a CMF well above the limit set below, so the write cannot finish. A shorter
  // song might fit, and the signal would not be raised.
  s.voices[0].notes.assign(3000, {60, 1});
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  Put(d.Path() / "1238.BNK", TestBank());
  platform::SpawnOptions o;
  // The limit is set in the shell and passes to the program through exec; the song and the bank
  // are written beforehand by the test, outside it. POSIX counts it in blocks of 512 bytes, so 4
  // means 2048 bytes, though some shells use larger blocks.
  o.argv = {"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" SONG.ROL", ROL2CMF_PROGRAM};
  o.directory = d.Path().string();
  o.error = "/dev/null";
  const platform::SpawnResult res = platform::SpawnAndWait(o);
  // A death by signal is expected as 128 plus its number. An ordinary failure status would mean
  // that the program had handled the failed write itself, which is not the case under test.
  EXPECT_EQ(res.status, 128 + SIGXFSZ);
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK"}));
}
