// What AdPlug plays: first proof that the recorder and comparator see what
// AdPlug does (its own reference logs), then our demo bank and songs, then the
// round trip ROL -> rol2cmf -> CMF, note by note.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "opl_notes.h"
#include "opl_record.h"
#include "bnk.h"
#include "platform/spawn.h"
#include "rol.h"


namespace {

const std::string kShared = TAMBRILO_SHARED_TESTDATA;
const std::string kDemo = TAMBRILO_DEMO_DIR;
const std::string kTestSongs = TAMBRILO_TEST_SONGS_DIR;
const std::string kRol2cmf = TAMBRILO_ROL2CMF;

bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

#define NEED_SHARED()                                                         \
  do {                                                                        \
    if (!exists(kShared + "/HIP_D.ROL")) GTEST_SKIP() << "no " << kShared; \
  } while (0)

oplnotes::Notes play(const std::string &file, const std::string &bank = "") {
  oplrecord::Options o;
  o.bank = bank;
  oplrecord::Recording r = oplrecord::load(file, o);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.ended) << file << " did not end";
  return oplnotes::reconstruct(r.log);
}

// --- the oracle against AdPlug's own reference logs

TEST(Recorder, WritesExactlyWhatAdPlugsReferenceLogsHold) {
  NEED_SHARED();
  for (const char *song : {"HIP_D.ROL", "2.CMF", "NECRONOM.CMF", "michaeld.cmf"}) {
    SCOPED_TRACE(song);
    std::string base = std::string(song).substr(0, std::strlen(song) - 4);
    oplrecord::Options o;
    o.ref_format = true;
    o.bank = kShared + "/standard.bnk";
    oplrecord::Recording r = oplrecord::record(kShared + "/" + song, o);
    ASSERT_TRUE(r.ok) << r.error;
    std::string want = slurp(kShared + "/" + base + ".ref");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.ref_text == want) << "recorded " << r.ref_text.size() << " bytes, reference " << want.size();
  }
}

TEST(Recorder, RefusalsAreErrorsNotSilence) {
  NEED_SHARED();
  oplrecord::Options o;
  o.bank = "/nonexistent/standard.bnk";
  EXPECT_FALSE(oplrecord::load(kShared + "/HIP_D.ROL", o).ok);
  o.bank.clear();
  o.player = "rol";  // a CMF is not a ROL, and no other player may step in
  oplrecord::Recording r = oplrecord::record(kShared + "/2.CMF", o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("could not load"), std::string::npos);
}

TEST(Oracle, RolPlaybackMatchesItsReferenceAndNotOtherMusic) {
  NEED_SHARED();
  oplnotes::Notes rol = play(kShared + "/HIP_D.ROL", kShared + "/standard.bnk");
  oplnotes::Notes ref = play(kShared + "/HIP_D.ref");
  int notes = 0, drums = 0;
  for (const auto &e : rol.events) (e.kind == oplnotes::Kind::Note ? notes : drums)++;
  EXPECT_EQ(notes, 940);
  EXPECT_EQ(drums, 744);
  oplnotes::Tolerance exact;
  exact.time_ms = 0.5;
  auto same = oplnotes::compare(rol, ref, exact);
  EXPECT_TRUE(same.ok()) << same.report();

  oplnotes::Notes other_bank = play(kShared + "/HIP_D.ROL", kShared + "/go-_-go.bnk");
  auto c = oplnotes::compare(rol, other_bank, exact);
  EXPECT_FALSE(c.ok());
  EXPECT_GT(c.instrument.size(), 1000u) << c.report(0);
  EXPECT_TRUE(c.missing.empty()) << c.report(3);

  oplnotes::Notes cmf = play(kShared + "/2.CMF");
  EXPECT_FALSE(oplnotes::compare(rol, cmf, exact).ok());
}

TEST(Oracle, CmfAgainstItselfMovedByOneTick) {
  NEED_SHARED();
  std::string file = kShared + "/2.CMF";
  double tick = oplrecord::cmf_tick_ms(file);
  ASSERT_NEAR(tick, 1000.0 / 96, 1e-9);
  oplnotes::Notes a = play(file);
  ASSERT_GT(a.events.size(), 100u);
  auto moved = [&](double ms) {
    oplnotes::Notes b = a;
    for (auto &e : b.events) e.ms += ms;
    return b;
  };
  oplnotes::Tolerance one_tick;
  one_tick.time_ms = tick;
  oplnotes::Notes late = moved(tick * 0.9), too_late = moved(tick * 1.1);
  EXPECT_TRUE(oplnotes::compare(a, late, one_tick).ok());
  EXPECT_FALSE(oplnotes::compare(a, too_late, one_tick).ok());
}

// --- the demo bank and songs, read back byte by byte

struct Rol {
  bool ok = false;
  std::string error;
  bool melodic = false;
  unsigned tick_beat = 0;
  unsigned tempo_events = 0;
  std::vector<float> tempos;
  unsigned timbre_changes = 0, volume_changes = 0, bends = 0;  // events after a voice's first
  std::set<std::string> timbres;
  unsigned max_ticks = 0;
  unsigned notes = 0;
};

// A strict reading: everything the players rely on, and the limits we keep
// to so that AdPlug's ROL player and the converter see the same song. The file
// is laid out as the composer writes it, byte for byte.
Rol check_rol(const std::string &data) {
  Rol r;
  auto fail = [&](const std::string &why) {
    r.error = why;
    return r;
  };
  std::vector<uint8_t> bytes(data.begin(), data.end());
  auto read = rol2cmf::read_rol(bytes);
  if (!read) return fail(read.error());
  const rol2cmf::RolSong &song = read.value();
  if (rol2cmf::write_rol(song) != bytes) return fail("not laid out as the composer writes it");
  if (song.signature != "\\roll\\default") return fail("signature");
  if (song.voices.size() != 11) return fail("not 11 voices");
  r.tick_beat = song.tickBeat;
  r.melodic = song.melodic;
  r.tempo_events = unsigned(song.tempo.size());
  long last = -1;
  for (size_t i = 0; i < song.tempo.size(); ++i) {
    const auto &e = song.tempo[i];
    if (long(e.tick) <= last || !(e.value >= 0.01f && e.value <= 10.0f)) return fail("tempo event " + std::to_string(i));
    last = e.tick;
    r.tempos.push_back(song.basicTempo * e.value);
  }
  for (size_t v = 0; v < 11; ++v) {
    const rol2cmf::RolVoice &voice = song.voices[v];
    const std::string vs = std::to_string(v);
    const unsigned ticks = voice.declaredTicks;
    for (const auto &n : voice.notes) {
      if (n.duration == 0 || (n.key != 0 && (n.key < 12 || n.key > 107))) return fail("note in voice " + vs);
      if (n.key) ++r.notes;
    }
    if (voice.length() != ticks) return fail("voice " + vs + " durations overrun nTicks");
    r.max_ticks = std::max(r.max_ticks, ticks);
    auto times_ok = [&](const auto &events) {
      long prev = -1;
      for (const auto &e : events) {
        if (long(e.tick) <= prev || (ticks > 0 && e.tick >= ticks)) return false;
        prev = e.tick;
      }
      return true;
    };
    if (!times_ok(voice.timbres)) return fail("Timbre " + vs + " event times");
    if (!times_ok(voice.volumes)) return fail("Volume " + vs + " event times");
    if (!times_ok(voice.pitches)) return fail("Pitch " + vs + " event times");
    for (size_t i = 0; i < voice.timbres.size(); ++i) {
      const std::string &name = voice.timbres[i].name;
      if (name.empty() || name.size() > 8) return fail("timbre name");
      r.timbres.insert(name);
      r.timbre_changes += i > 0;
    }
    for (size_t i = 0; i < voice.volumes.size(); ++i) {
      float x = voice.volumes[i].value;
      if (!(x >= 0 && x <= 1)) return fail("volume out of 0..1");
      r.volume_changes += i > 0;
    }
    for (const auto &e : voice.pitches) {
      float x = e.value;
      // Half a semitone each way: what every CMF player can bend.
      if (!(x >= 0.5f && x <= 1.5f)) return fail("bend beyond half a semitone");
      // The ROL player ignores them there; keep the songs unambiguous.
      if (!r.melodic && v >= 6 && x != 1.0f) return fail("bend on a drum voice");
      r.bends += x != 1.0f;
    }
  }
  r.ok = true;
  return r;
}

// The bank's names in the order stored, after a check that the file is laid out as
// the demo writes banks: the name list right after the header, sorted, each name
// pointing at a data record of its own.
std::vector<rol2cmf::BankEntry> read_bank(const std::string &data, std::string &error) {
  std::vector<uint8_t> bytes(data.begin(), data.end());
  std::vector<uint16_t> records;
  auto entries = rol2cmf::read_bnk_entries(bytes, &records);
  if (!entries) {
    error = entries.error();
    return {};
  }
  std::vector<rol2cmf::BankEntry> by_record(entries->size());
  std::vector<bool> taken(entries->size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] >= by_record.size() || taken[records[i]]) {
      error = "name record " + entries.value()[i].name;
      return {};
    }
    taken[records[i]] = true;
    by_record[records[i]] = entries.value()[i];
  }
  if (rol2cmf::write_bnk(by_record) != bytes) error = "header counts and offsets";
  return entries.value();
}

std::vector<std::string> demo_songs() {
  std::vector<std::string> songs;
  if (DIR *d = ::opendir(kDemo.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".ROL") == 0) songs.push_back(n.substr(0, n.size() - 4));
    }
    ::closedir(d);
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

TEST(DemoFiles, TheBankIsSortedNamedAndComplete) {
  std::string error;
  std::vector<rol2cmf::BankEntry> bank = read_bank(slurp(kDemo + "/1238.BNK"), error);
  ASSERT_EQ(error, "");
  ASSERT_GE(bank.size(), 17u);
  for (std::size_t i = 1; i < bank.size(); ++i)
    EXPECT_LT(strcasecmp(bank[i - 1].name.c_str(), bank[i].name.c_str()), 0) << "not sorted at " << bank[i].name;
  std::map<std::string, rol2cmf::BankEntry> by_name;
  for (const auto &e : bank) {
    EXPECT_LE(e.name.size(), 8u);
    EXPECT_EQ(e.name, [&] {
      std::string u = e.name;
      for (char &c : u) c = char(std::toupper(uint8_t(c)));
      return u;
    }());
    by_name[e.name] = e;
  }
  const std::pair<const char *, int> drums[] = {{"BDRUM", 6}, {"SNARE", 7}, {"TOM", 8}, {"CYMBAL", 9}, {"HIHAT", 10}};
  for (const auto &[name, voice] : drums) {
    ASSERT_TRUE(by_name.count(name)) << name;
    EXPECT_EQ(by_name[name].instrument.mode, 1);
    EXPECT_EQ(by_name[name].instrument.voice, voice);
  }
  int melodic = 0;
  for (const auto &e : bank) melodic += e.instrument.mode == 0;
  EXPECT_GE(melodic, 12);
  for (const char *name : {"PIANO1", "BASS1"}) EXPECT_TRUE(by_name.count(name)) << name;
}

TEST(DemoFiles, SongsAreValidAndTogetherUseEveryKindOfEvent) {
  std::vector<std::string> songs = demo_songs();
  ASSERT_GE(songs.size(), 2u) << "no demo songs in " << kDemo;
  std::string error;
  std::set<std::string> bank;
  for (const auto &e : read_bank(slurp(kDemo + "/1238.BNK"), error)) bank.insert(e.name);
  unsigned melodic = 0, percussive = 0, tempo_changes = 0, timbre = 0, volume = 0, bends = 0;
  std::set<std::string> heard;
  for (const std::string &song : songs) {
    SCOPED_TRACE(song);
    EXPECT_LE(song.size(), 8u);
    EXPECT_EQ(song.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"), std::string::npos);
    Rol r = check_rol(slurp(kDemo + "/" + song + ".ROL"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.notes, 20u);
    EXPECT_LE(r.tick_beat, 60u);      // AdPlug's ROL player slows down above 60
    EXPECT_LE(r.max_ticks, 32767u);   // and counts ticks in 16 signed bits
    for (const std::string &t : r.timbres) EXPECT_TRUE(bank.count(t)) << t << " not in the bank";
    heard.insert(r.timbres.begin(), r.timbres.end());
    (r.melodic ? melodic : percussive)++;
    tempo_changes += std::set<float>(r.tempos.begin(), r.tempos.end()).size() > 1;
    timbre += r.timbre_changes;
    volume += r.volume_changes;
    bends += r.bends;
  }
  EXPECT_GE(melodic, 1u);
  EXPECT_GE(percussive, 1u);
  EXPECT_GE(tempo_changes, 1u);
  EXPECT_GE(timbre, 1u);
  EXPECT_GE(volume, 1u);
  EXPECT_GE(bends, 1u);
  // Every instrument of the bank is heard in some song, so the round trip covers them all.
  EXPECT_EQ(heard, bank);
}

// AdPlug plays every demo song to its end with our bank, and no note gets the
// all-zero instrument it substitutes for a name the bank lookup misses.
TEST(DemoFiles, AdPlugPlaysEverySongWithTheBank) {
  std::vector<std::string> songs = demo_songs();
  ASSERT_FALSE(songs.empty());
  for (const std::string &song : songs) {
    SCOPED_TRACE(song);
    oplnotes::Notes n = play(kDemo + "/" + song + ".ROL", kDemo + "/1238.BNK");
    ASSERT_GT(n.events.size(), 20u);
    for (const auto &e : n.events) {
      bool silent = std::all_of(e.instrument.begin(), e.instrument.end(), [](int v) { return v <= 0; });
      EXPECT_FALSE(silent) << e.describe();
    }
  }
}

// --- the round trip through the converter

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult run(const std::vector<std::string> &args, const std::string &log) {
  platform::SpawnOptions o;
  o.argv = args;
  o.output = log;
  o.errorToOutput = true;
  RunResult r;
  const platform::SpawnResult s = platform::SpawnAndWait(o);
  if (s.startError == 0) r.status = s.status;
  r.output = slurp(log);
  return r;
}

struct Song {
  std::string name, rol, bank;
};
void PrintTo(const Song &s, std::ostream *os) { *os << s.name; }

std::vector<Song> round_trip_songs() {
  std::vector<Song> v;
  for (const std::string &s : demo_songs()) v.push_back({s, kDemo + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  for (const char *s : {"EDGES", "LONG"})
    v.push_back({s, kTestSongs + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  v.push_back({"HIP_D", kShared + "/HIP_D.ROL", kShared + "/standard.bnk"});
  return v;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Song, std::string>> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/roundtrip.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const char *f : {"/song.cmf", "/rol2cmf.log"}) ::unlink((dir_ + f).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_P(RoundTrip, AdPlugPlaysTheSameNotesFromTheCmf) {
  const auto &[song, driver] = GetParam();
  if (kRol2cmf.empty() || !exists(kRol2cmf)) GTEST_SKIP() << "rol2cmf is not built";
  if (!exists(song.rol)) GTEST_SKIP() << "no " << song.rol;
  std::string cmf = dir_ + "/song.cmf";
  RunResult conv = run({kRol2cmf, "-b", song.bank, "-o", cmf, "--driver=" + driver, song.rol}, dir_ + "/rol2cmf.log");
  ASSERT_EQ(conv.status, 0) << conv.output;
  double tick = oplrecord::cmf_tick_ms(cmf);
  ASSERT_GT(tick, 0) << "no CMF header in " << cmf;

  oplnotes::Notes rol = play(song.rol, song.bank);
  oplnotes::Notes out = play(cmf);
  oplnotes::Tolerance tol;
  tol.time_ms = tick;       // one CMF tick
  tol.pitch_cents = 10;     // the CMF player computes its F-numbers, the ROL player uses a table
  tol.level_steps = 1;
  // Both outputs carry melodic levels in the instrument copies, which is what AdPlug
  // plays; drum levels are made for AdPlug only by --driver=1.3, and AdPlug's drum
  // formula goes no quieter than 33.
  tol.compare_level = true;
  tol.compare_drum_level = driver == "1.3";
  tol.drum_level_floor = 33;
  // Bends while a note sounds: AdPlug's ROL player renders them on its own
  // coarse steps, up to about 11 cents off the nominal bend (seen on HIP_D).
  tol.bend_cents = 15;
  tol.compare_bends = true;  // detune and pitch-bend events add up to the bend in AdPlug
  auto c = oplnotes::compare(rol, out, tol);
  EXPECT_TRUE(c.ok()) << song.name << " --driver=" << driver << " (A = the ROL, B = the CMF; times in ms)\n"
                      << c.report(15);
}

INSTANTIATE_TEST_SUITE_P(Songs, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(round_trip_songs()),
                                            ::testing::Values(std::string("1.3"), std::string("1.1"))),
                         [](const auto &info) {
                           std::string n = std::get<0>(info.param).name + "_" + std::get<1>(info.param);
                           for (char &ch : n)
                             if (!std::isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

}  // namespace
