// The program as the command interpreter and a user run it: the DOS form in the song's
// folder, the Unix form, name resolution ignoring case, --info, and bad input that
// leaves nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/spawn.h"
#include "test_util.h"

using namespace tambrilo;

namespace fs = std::filesystem;
using fixtures::Song;


namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/rol2cmf_cli_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  std::set<std::string> Names() const {
    std::set<std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(path_))
      s.insert(fs::relative(e.path(), path_).string());
    return s;
  }

 private:
  fs::path path_;
};

// Runs the built program in dir, the way a shell would: argv, no shell in between. A
// program that hangs is stopped after 30 s (status 124).
Outcome RunRol2cmf(const fs::path& dir, std::vector<std::string> args) {
  fs::path out = fs::temp_directory_path() / ("rol2cmf_out_" + std::to_string(::getpid()));
  fs::path err = fs::temp_directory_path() / ("rol2cmf_err_" + std::to_string(::getpid()));
  platform::SpawnOptions o;
  // A converter that hangs must fail the test, not stall it.
  o.argv = {"/usr/bin/timeout", "30", ROL2CMF_PROGRAM};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.directory = dir.string();
  o.output = out.string();
  o.error = err.string();
  Outcome r;
  const platform::SpawnResult s = platform::SpawnAndWait(o);
  if (s.startError == 0) r.status = s.status;
  r.out = Slurp(out), r.err = Slurp(err);
  fs::remove(out), fs::remove(err);
  return r;
}

Song SongWithTwoVoices() {
  Song s;
  s.tempo = {{0, 1.0f}, {4, 2.0f}};
  s.voices[0].notes = {{60, 4}, {64, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[2].notes = {{0, 2}, {48, 6}};
  s.voices[2].timbres = {{0, "BASS1"}, {1, "FLUTE9"}};
  return s;
}

void ExpectSoundCmf(const fs::path& p) {
  std::string bytes = Slurp(p);
  ASSERT_FALSE(bytes.empty()) << p;
  auto problems = cmfcheck::Check(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(problems.empty()) << p << "\n" << Join(problems);
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(Cli, DosFormWritesTheCmfBesideTheSong) {
  Folder d;
  Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "SONG.CMF");
  // FLUTE9 is not in the bank: one warning naming it and the song, and the work goes on.
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("FLUTE9"), std::string::npos);
  EXPECT_NE(r.err.find("SONG.XXX"), std::string::npos);
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
}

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
  };
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / c.onDisk[0], fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / c.onDisk[1], TestBank());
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
  Outcome r = RunRol2cmf(d.Path(), {"-b", "banks/my.bnk", "-o", "out.cmf", "--driver=1.1", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "out.cmf");
  r = RunRol2cmf(d.Path(), {"--bank=banks/MY.BNK", "songs/one.rol", "songs/two.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "songs/one.cmf");
  ExpectSoundCmf(d.Path() / "songs/two.cmf");
  // The two targets differ (volume and bends are carried differently).
  EXPECT_NE(Slurp(d.Path() / "out.cmf"), Slurp(d.Path() / "songs/one.cmf"));
  // Without a bank option: 1238.BNK beside the song, then in the current folder.
  fs::copy_file(d.Path() / "banks/my.bnk", d.Path() / "1238.BNK");
  r = RunRol2cmf(d.Path(), {"-o", "here.cmf", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSoundCmf(d.Path() / "here.cmf");
}

TEST(Cli, BadInputGivesOneLineStatusOneAndLeavesNothing) {
  auto good = fixtures::Rol(SongWithTwoVoices());
  auto truncated = good;
  truncated.resize(good.size() / 2);
  auto version = good;
  version[2] = 5;
  auto hugeCount = good;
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
    for (bool oldOutput : {false, true}) {
      Folder d;
      Put(d.Path() / "SONG.XXX", c.song);
      Put(d.Path() / "1238.BNK", c.bank);
      if (oldOutput) Put(d.Path() / "SONG.CMF", {9, 9, 9});
      Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.rfind("rol2cmf: " + c.blamed + ": ", 0), 0u) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
      std::set<std::string> want{"SONG.XXX", "1238.BNK"};
      if (oldOutput) want.insert("SONG.CMF");
      EXPECT_EQ(d.Names(), want) << c.name;
      if (oldOutput) {
        EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), std::string("\x09\x09\x09")) << c.name;
      }
    }
  }
}

TEST(Cli, SongCutAtAnySectionBoundaryFailsCleanly) {
  Song s = SongWithTwoVoices();
  s.melodic = false;  // a percussive song needs all 11 voices, so every cut is short
  std::vector<size_t> ends;
  auto full = fixtures::Rol(s, &ends);
  ends.pop_back();  // the end of the file
  Folder d;
  Put(d.Path() / "1238.BNK", TestBank());
  Put(d.Path() / "SONG.CMF", {7});
  for (size_t cut : ends) {
    for (size_t n : {cut - 1, cut, cut + 1}) {
      Put(d.Path() / "SONG.XXX", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
      Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << n;
      EXPECT_EQ(Lines(r.err), 1) << n << ": " << r.err;
      EXPECT_EQ(r.err.rfind("rol2cmf: SONG.XXX: ", 0), 0u) << r.err;
    }
  }
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
  EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), std::string("\x07"));
}

TEST(Cli, PlayersFuzzingRegressionsFailCleanly) {
  auto dir = fs::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug/fuzzing";
  if (!fs::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  for (const auto& e : fs::directory_iterator(dir)) {
    Folder d;
    fs::copy_file(e.path(), d.Path() / "BAD.XXX");
    Put(d.Path() / "1238.BNK", TestBank());
    Outcome r = RunRol2cmf(d.Path(), {"BAD.XXX", "/B1238.BNK"});
    EXPECT_EQ(r.status, 1) << e.path();
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(d.Names(), (std::set<std::string>{"BAD.XXX", "1238.BNK"})) << e.path();
  }
}

TEST(Cli, MissingBankAndMisuse) {
  Folder d;
  Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
  Outcome r = RunRol2cmf(d.Path(), {"SONG.XXX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no instrument bank"), std::string::npos) << r.err;
  r = RunRol2cmf(d.Path(), {"SONG.XXX", "/BNOSUCH.BNK"});
  EXPECT_EQ(r.status, 1);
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
    EXPECT_EQ(m.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(m.out.find(c.out), std::string::npos) << m.out;
  }
  EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.XXX"}));
}

TEST(Cli, RefusesToReplaceTheSongItself) {
  Folder d;
  Put(d.Path() / "SONG.CMF", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.CMF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the song"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(d.Path() / "SONG.CMF").size(), fixtures::Rol(SongWithTwoVoices()).size());
}

TEST(Cli, InfoDescribesTheSongAndWritesNothing) {
  Folder d;
  Song s = SongWithTwoVoices();
  s.melodic = false;
  s.voices[7].notes = {{60, 2}};
  s.voices[7].timbres = {{0, "snare"}};
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  Put(d.Path() / "1238.BNK", TestBank());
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
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

TEST(Cli, TextFromTheFilesReachesTheTerminalWithoutControlBytes) {
  Folder d;
  Song s = SongWithTwoVoices();
  s.voices[0].timbres = {{0, "\x1b[?1000h"}};     // mouse reporting on
  s.voices[2].timbres = {{0, "\xc2\x9b" "2J"}, {1, "\x9d" "0;x\x07"}};  // C1 CSI as UTF-8, OSC as Latin-1
  auto bytes = fixtures::Rol(s);
  const std::string signature = "\x1b]0;owned\x07\x7f";
  std::copy(signature.begin(), signature.end(), bytes.begin() + 4);
  Put(d.Path() / "SONG.ROL", bytes);
  Put(d.Path() / "1238.BNK", TestBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.err), 3) << r.err;  // the three missing instruments
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  EXPECT_NE(r.err.find("instrument ?[?1000h is not in"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("instrument ?2J is not in"), std::string::npos) << r.err;
  r = RunRol2cmf(d.Path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
  EXPECT_NE(r.out.find("comment: ?]0;owned??"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("?0;X?"), std::string::npos) << r.out;
  // A file name, as the converter reports it.
  const std::string name = "bad\x1b[2J\xc2\x85.rol";
  Put(d.Path() / name, {1, 2, 3});
  r = RunRol2cmf(d.Path(), {name});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("rol2cmf: bad?[2J?.rol: ", 0), 0u) << r.err;
  EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
}

TEST(Cli, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  struct Case {
    const char* fifo;  // the one input that is a FIFO, or a directory
    bool directory;
  } cases[] = {{"SONG.XXX", false}, {"1238.BNK", false}, {"SONG.XXX", true}, {"1238.BNK", true}};
  for (const Case& c : cases) {
    Folder d;
    Put(d.Path() / "SONG.XXX", fixtures::Rol(SongWithTwoVoices()));
    Put(d.Path() / "1238.BNK", TestBank());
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
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(d.Names(), (std::set<std::string>{"-intro.XXX"}));
}

// The lines --check prints for a family: "NAME: N of M notes and drum hits ...".
std::string FamilyLine(const std::string& out, const std::string& family) {
  auto at = out.find(family + ": ");
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

TEST(Cli, CheckTellsHowEachPlayerFamilyPlaysTheCmf) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));  // FLUTE9 is not in the bank
  Put(d.Path() / "1238.BNK", TestBank());
  const char* families[] = {"drivers 1.11-1.22", "drivers 1.30-1.34", "AdPlug up to 2.4",
                            "AdPlug with pull request 268"};
  // Its own conversion, made in memory: the default is exact on 1.30-1.34 and AdPlug
  // up to 2.4, --driver=1.1 on 1.11-1.22 and the rewritten AdPlug (and, for melodic
  // notes, AdPlug up to 2.4); the DOS form too.
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> exact;
  } cases[] = {
      {{"--check", "SONG.ROL"}, {families[1], families[2]}},
      {{"--check", "--driver=1.1", "-b", "1238.BNK", "SONG.ROL"}, {families[0], families[2], families[3]}},
      {{"--check", "SONG.ROL", "/B1238.BNK"}, {families[1], families[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 5) << r.out;
    for (const char* f : families) {
      const std::string line = FamilyLine(r.out, f);
      EXPECT_NE(line.find("notes and drum hits within 1 tick, 10 cents and 1 level step; 0 missing, 0 extra"),
                std::string::npos)
          << line;
      EXPECT_EQ(line.find(": 3 of 3 notes") != std::string::npos, c.exact.count(f) > 0) << line;
    }
    EXPECT_NE(r.out.find("no CMF carries: "), std::string::npos) << r.out;
    // The conversion's warning for the timbre the bank lacks, and nothing written.
    EXPECT_NE(r.err.find("instrument FLUTE9 is not in 1238.BNK"), std::string::npos) << r.err;
    EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK"}));
  }

  // Someone else's CMF: here one made of the song without its last note, and one of a
  // song with an extra note: the check counts what is missing and what is extra.
  Song shorter = SongWithTwoVoices();
  shorter.voices[0].notes = {{60, 4}};
  Put(d.Path() / "SHORT.ROL", fixtures::Rol(shorter));
  Song longer = SongWithTwoVoices();
  longer.voices[1].notes = {{72, 2}};
  longer.voices[1].timbres = {{0, "PIANO1"}};
  Put(d.Path() / "LONG.ROL", fixtures::Rol(longer));
  ASSERT_EQ(RunRol2cmf(d.Path(), {"SHORT.ROL", "LONG.ROL"}).status, 0);
  Outcome r = RunRol2cmf(d.Path(), {"--check", "SONG.ROL", "SHORT.CMF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(FamilyLine(r.out, families[1]).find(": 2 of 3 notes and drum hits"), std::string::npos) << r.out;
  EXPECT_NE(FamilyLine(r.out, families[1]).find("1 missing, 0 extra"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("instrument FLUTE9 is not in 1238.BNK"), std::string::npos) << r.err;
  r = RunRol2cmf(d.Path(), {"--check", "SONG.ROL", "LONG.CMF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(FamilyLine(r.out, families[2]).find(": 3 of 3 notes and drum hits"), std::string::npos) << r.out;
  EXPECT_NE(FamilyLine(r.out, families[2]).find("0 missing, 1 extra"), std::string::npos) << r.out;
}

TEST(Cli, CheckOfACmfThatCannotBeReadIsOneLineAndStatusOne) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  ASSERT_EQ(RunRol2cmf(d.Path(), {"-o", "GOOD.CMF", "SONG.ROL"}).status, 0);
  const std::string good = Slurp(d.Path() / "GOOD.CMF");
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* what;
    std::string file;
    const char* why;
  } cases[] = {
      {"empty", "", "not a CMF"},
      {"not a CMF", "MThd and something else", "not a CMF"},
      {"a header cut short", good.substr(0, 30), "header cut short"},
      {"cut in its music", good.substr(0, good.size() - 4), "cut before its end"},
      {"no music", good.substr(0, static_cast<size_t>(static_cast<uint8_t>(good[8]) | static_cast<uint8_t>(good[9]) << 8)),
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
    EXPECT_EQ(Lines(last), 1) << r.err;
    EXPECT_NE(last.find(c.why), std::string::npos) << r.err;
  }
  // No such CMF, and a command line --check cannot take.
  EXPECT_EQ(RunRol2cmf(d.Path(), {"--check", "SONG.ROL", "NONE.CMF"}).status, 1);
  for (auto args : {std::vector<std::string>{"--check", "SONG.ROL", "GOOD.CMF", "GOOD.CMF"},
                    std::vector<std::string>{"--check", "-o", "X.CMF", "SONG.ROL"}, std::vector<std::string>{"--check"}})
    EXPECT_EQ(RunRol2cmf(d.Path(), args).status, 2) << args.size();
}
