// The program as the command interpreter and a user run it: the DOS form in the song's
// folder, the Unix form, name resolution ignoring case, --info, and bad input that
// leaves nothing behind.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "test_util.h"

namespace fs = std::filesystem;
using fixtures::Song;

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& p, const std::vector<uint8_t>& bytes) {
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
  const fs::path& path() const { return path_; }
  std::set<std::string> names() const {
    std::set<std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(path_))
      s.insert(fs::relative(e.path(), path_).string());
    return s;
  }

 private:
  fs::path path_;
};

// Runs the built program in dir, the way a shell would: argv, no shell in between.
Outcome run(const fs::path& dir, std::vector<std::string> args) {
  fs::path out = fs::temp_directory_path() / ("rol2cmf_out_" + std::to_string(::getpid()));
  fs::path err = fs::temp_directory_path() / ("rol2cmf_err_" + std::to_string(::getpid()));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = ROL2CMF_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  Outcome r;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = slurp(out), r.err = slurp(err);
  fs::remove(out), fs::remove(err);
  return r;
}

Song song_with_two_voices() {
  Song s;
  s.tempo = {{0, 1.0f}, {4, 2.0f}};
  s.voices[0].notes = {{60, 4}, {64, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[2].notes = {{0, 2}, {48, 6}};
  s.voices[2].timbres = {{0, "BASS1"}, {1, "FLUTE9"}};
  return s;
}

void expect_sound_cmf(const fs::path& p) {
  std::string bytes = slurp(p);
  ASSERT_FALSE(bytes.empty()) << p;
  auto problems = cmfcheck::check(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(problems.empty()) << p << "\n" << join(problems);
}

int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(Cli, DosFormWritesTheCmfBesideTheSong) {
  Folder d;
  put(d.path() / "SONG.XXX", fixtures::rol(song_with_two_voices()));
  put(d.path() / "1238.BNK", test_bank());
  Outcome r = run(d.path(), {"SONG.XXX", "/B1238.BNK"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound_cmf(d.path() / "SONG.CMF");
  // FLUTE9 is not in the bank: one warning naming it and the song, and the work goes on.
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("FLUTE9"), std::string::npos);
  EXPECT_NE(r.err.find("SONG.XXX"), std::string::npos);
  EXPECT_EQ(d.names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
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
    put(d.path() / c.onDisk[0], fixtures::rol(song_with_two_voices()));
    put(d.path() / c.onDisk[1], test_bank());
    if (c.onDisk.size() > 2) put(d.path() / c.onDisk[2], {1, 2, 3});
    Outcome r = run(d.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    std::set<std::string> want(c.onDisk.begin(), c.onDisk.end());
    want.insert(c.written);
    EXPECT_EQ(d.names(), want) << c.args[0];
    expect_sound_cmf(d.path() / c.written);
  }
}

TEST(Cli, UnixFormWithBankOutputAndTargets) {
  Folder d;
  fs::create_directories(d.path() / "songs");
  fs::create_directories(d.path() / "banks");
  put(d.path() / "songs/one.rol", fixtures::rol(song_with_two_voices()));
  put(d.path() / "songs/two.rol", fixtures::rol(song_with_two_voices()));
  put(d.path() / "banks/my.bnk", test_bank());
  Outcome r = run(d.path(), {"-b", "banks/my.bnk", "-o", "out.cmf", "--driver=1.1", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound_cmf(d.path() / "out.cmf");
  r = run(d.path(), {"--bank=banks/MY.BNK", "songs/one.rol", "songs/two.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound_cmf(d.path() / "songs/one.cmf");
  expect_sound_cmf(d.path() / "songs/two.cmf");
  // The two targets differ (volume and bends are carried differently).
  EXPECT_NE(slurp(d.path() / "out.cmf"), slurp(d.path() / "songs/one.cmf"));
  // Without a bank option: 1238.BNK beside the song, then in the current folder.
  fs::copy_file(d.path() / "banks/my.bnk", d.path() / "1238.BNK");
  r = run(d.path(), {"-o", "here.cmf", "songs/one.rol"});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound_cmf(d.path() / "here.cmf");
}

TEST(Cli, BadInputGivesOneLineStatusOneAndLeavesNothing) {
  auto good = fixtures::rol(song_with_two_voices());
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
      {"truncated", truncated, test_bank(), "SONG.XXX", "truncated in the timbre track of voice 3"},
      {"bad version", version, test_bank(), "SONG.XXX", "version 0.4"},
      {"huge count", hugeCount, test_bank(), "SONG.XXX", "run past the end"},
      {"empty", {}, test_bank(), "SONG.XXX", "not a ROL song"},
      {"bank not a bank", good, good, "1238.BNK", "not an instrument bank"},
      {"bank truncated", good, std::vector<uint8_t>(test_bank().begin(), test_bank().begin() + 40), "1238.BNK",
       "runs past the end"},
  };
  for (const Case& c : cases) {
    for (bool oldOutput : {false, true}) {
      Folder d;
      put(d.path() / "SONG.XXX", c.song);
      put(d.path() / "1238.BNK", c.bank);
      if (oldOutput) put(d.path() / "SONG.CMF", {9, 9, 9});
      Outcome r = run(d.path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(lines(r.err), 1) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.rfind("rol2cmf: " + c.blamed + ": ", 0), 0u) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
      std::set<std::string> want{"SONG.XXX", "1238.BNK"};
      if (oldOutput) want.insert("SONG.CMF");
      EXPECT_EQ(d.names(), want) << c.name;
      if (oldOutput) {
        EXPECT_EQ(slurp(d.path() / "SONG.CMF"), std::string("\x09\x09\x09")) << c.name;
      }
    }
  }
}

TEST(Cli, SongCutAtAnySectionBoundaryFailsCleanly) {
  Song s = song_with_two_voices();
  s.melodic = false;  // a percussive song needs all 11 voices, so every cut is short
  std::vector<size_t> ends;
  auto full = fixtures::rol(s, &ends);
  ends.pop_back();  // the end of the file
  Folder d;
  put(d.path() / "1238.BNK", test_bank());
  put(d.path() / "SONG.CMF", {7});
  for (size_t cut : ends) {
    for (size_t n : {cut - 1, cut, cut + 1}) {
      put(d.path() / "SONG.XXX", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
      Outcome r = run(d.path(), {"SONG.XXX", "/B1238.BNK"});
      EXPECT_EQ(r.status, 1) << n;
      EXPECT_EQ(lines(r.err), 1) << n << ": " << r.err;
      EXPECT_EQ(r.err.rfind("rol2cmf: SONG.XXX: ", 0), 0u) << r.err;
    }
  }
  EXPECT_EQ(d.names(), (std::set<std::string>{"SONG.XXX", "1238.BNK", "SONG.CMF"}));
  EXPECT_EQ(slurp(d.path() / "SONG.CMF"), std::string("\x07"));
}

TEST(Cli, PlayersFuzzingRegressionsFailCleanly) {
  auto dir = fs::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug/fuzzing";
  if (!fs::exists(dir)) GTEST_SKIP() << "no sample data at " << dir;
  for (const auto& e : fs::directory_iterator(dir)) {
    Folder d;
    fs::copy_file(e.path(), d.path() / "BAD.XXX");
    put(d.path() / "1238.BNK", test_bank());
    Outcome r = run(d.path(), {"BAD.XXX", "/B1238.BNK"});
    EXPECT_EQ(r.status, 1) << e.path();
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(d.names(), (std::set<std::string>{"BAD.XXX", "1238.BNK"})) << e.path();
  }
}

TEST(Cli, MissingBankAndMisuse) {
  Folder d;
  put(d.path() / "SONG.XXX", fixtures::rol(song_with_two_voices()));
  Outcome r = run(d.path(), {"SONG.XXX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no instrument bank"), std::string::npos) << r.err;
  r = run(d.path(), {"SONG.XXX", "/BNOSUCH.BNK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("rol2cmf: NOSUCH.BNK: ", 0), 0u) << r.err;
  r = run(d.path(), {"NOSUCH.XXX", "/B1238.BNK"});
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
    Outcome m = run(d.path(), c.args);
    EXPECT_EQ(m.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(m.out.find(c.out), std::string::npos) << m.out;
  }
  EXPECT_EQ(d.names(), (std::set<std::string>{"SONG.XXX"}));
}

TEST(Cli, RefusesToReplaceTheSongItself) {
  Folder d;
  put(d.path() / "SONG.CMF", fixtures::rol(song_with_two_voices()));
  put(d.path() / "1238.BNK", test_bank());
  Outcome r = run(d.path(), {"SONG.CMF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the song"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(d.path() / "SONG.CMF").size(), fixtures::rol(song_with_two_voices()).size());
}

TEST(Cli, InfoDescribesTheSongAndWritesNothing) {
  Folder d;
  Song s = song_with_two_voices();
  s.melodic = false;
  s.voices[7].notes = {{60, 2}};
  s.voices[7].timbres = {{0, "snare"}};
  put(d.path() / "SONG.ROL", fixtures::rol(s));
  put(d.path() / "1238.BNK", test_bank());
  Outcome r = run(d.path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  // At 120 bpm, 4 ticks a beat: 4 ticks of 1/8 s, then 4 of 1/16 s.
  for (const char* want : {"mode: percussive", "120.00 beats a minute", "tempo changes: 1", "tick 4 (0.50 s): x2.00",
                           "length: 0.8 s (8 ticks)", "voice 0: 2 notes", "voice 2: 1 notes", "SD (voice 7): 1 notes",
                           "FLUTE9 (voice 2)", "SNARE (SD (voice 7))", "missing from 1238.BNK: FLUTE9"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << " in:\n" << r.out;
  EXPECT_EQ(d.names(), (std::set<std::string>{"SONG.ROL", "1238.BNK"}));
  // Without a bank it still describes the song.
  fs::remove(d.path() / "1238.BNK");
  r = run(d.path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("bank: 1238.BNK not found"), std::string::npos) << r.out;
}
