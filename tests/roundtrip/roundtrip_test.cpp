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

#include "platform/spawn.h"
#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"
#include "tests/roundtrip/opl_notes.h"
#include "tests/roundtrip/opl_record.h"
#include "tests/support/scratch_folder.h"


using namespace tambrilo;

namespace {

const std::string kShared = TAMBRILO_SHARED_TESTDATA;
const std::string kDemo = TAMBRILO_DEMO_DIR;
const std::string kTestSongs = TAMBRILO_TEST_SONGS_DIR;
const std::string kRol2cmf = TAMBRILO_ROL2CMF;

bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

#define NEED_SHARED()                                                         \
  do {                                                                        \
    if (!exists(kShared + "/HIP_D.ROL")) GTEST_SKIP() << "no " << kShared; \
  } while (0)

oplnotes::Notes Play(const std::string& file, const std::string& bank = "") {
  oplrecord::Options o;
  o.bank = bank;
  oplrecord::Recording r = oplrecord::Load(file, o);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.ended) << file << " did not end";
  return oplnotes::Reconstruct(r.log);
}

// --- the oracle against AdPlug's own reference logs

TEST(Recorder, WritesExactlyWhatAdPlugsReferenceLogsHold) {
  NEED_SHARED();
  for (const char *song : {"HIP_D.ROL", "2.CMF", "NECRONOM.CMF", "michaeld.cmf"}) {
    SCOPED_TRACE(song);
    std::string base = std::string(song).substr(0, std::strlen(song) - 4);
    oplrecord::Options o;
    o.refFormat = true;
    o.bank = kShared + "/standard.bnk";
    oplrecord::Recording r = oplrecord::Record(kShared + "/" + song, o);
    ASSERT_TRUE(r.ok) << r.error;
    std::string want = Slurp(kShared + "/" + base + ".ref");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.refText == want) << "recorded " << r.refText.size() << " bytes, reference " << want.size();
  }
}

TEST(Recorder, RefusalsAreErrorsNotSilence) {
  NEED_SHARED();
  oplrecord::Options o;
  o.bank = "/nonexistent/standard.bnk";
  EXPECT_FALSE(oplrecord::Load(kShared + "/HIP_D.ROL", o).ok);
  o.bank.clear();
  o.player = "rol";  // a CMF is not a ROL, and no other player may step in
  oplrecord::Recording r = oplrecord::Record(kShared + "/2.CMF", o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("could not load"), std::string::npos);
}

TEST(Oracle, RolPlaybackMatchesItsReferenceAndNotOtherMusic) {
  NEED_SHARED();
  oplnotes::Notes rol = Play(kShared + "/HIP_D.ROL", kShared + "/standard.bnk");
  oplnotes::Notes ref = Play(kShared + "/HIP_D.ref");
  int notes = 0, drums = 0;
  for (const auto &e : rol.events) (e.kind == oplnotes::Kind::Note ? notes : drums)++;
  EXPECT_EQ(notes, 940);
  EXPECT_EQ(drums, 744);
  oplnotes::Tolerance exact;
  exact.timeMs = 0.5;
  auto same = oplnotes::Compare(rol, ref, exact);
  EXPECT_TRUE(same.Ok()) << same.Report();

  oplnotes::Notes otherBank = Play(kShared + "/HIP_D.ROL", kShared + "/go-_-go.bnk");
  auto c = oplnotes::Compare(rol, otherBank, exact);
  EXPECT_FALSE(c.Ok());
  EXPECT_GT(c.instrument.size(), 1000u) << c.Report(0);
  EXPECT_TRUE(c.missing.empty()) << c.Report(3);

  oplnotes::Notes cmf = Play(kShared + "/2.CMF");
  EXPECT_FALSE(oplnotes::Compare(rol, cmf, exact).Ok());
}

TEST(Oracle, CmfAgainstItselfMovedByOneTick) {
  NEED_SHARED();
  std::string file = kShared + "/2.CMF";
  double tick = oplrecord::CmfTickMs(file);
  ASSERT_NEAR(tick, 1000.0 / 96, 1e-9);
  oplnotes::Notes a = Play(file);
  ASSERT_GT(a.events.size(), 100u);
  auto moved = [&](double ms) {
    oplnotes::Notes b = a;
    for (auto &e : b.events) e.ms += ms;
    return b;
  };
  oplnotes::Tolerance oneTick;
  oneTick.timeMs = tick;
  oplnotes::Notes late = moved(tick * 0.9), tooLate = moved(tick * 1.1);
  EXPECT_TRUE(oplnotes::Compare(a, late, oneTick).Ok());
  EXPECT_FALSE(oplnotes::Compare(a, tooLate, oneTick).Ok());
}

// --- the demo bank and songs, read back byte by byte

struct Rol {
  bool ok = false;
  std::string error;
  bool melodic = false;
  unsigned tickBeat = 0;
  unsigned tempoEvents = 0;
  std::vector<float> tempos;
  unsigned timbreChanges = 0, volumeChanges = 0, bends = 0;  // events after a voice's first
  std::set<std::string> timbres;
  unsigned maxTicks = 0;
  unsigned notes = 0;
};

// A strict reading: everything the players rely on, and the limits we keep
// to so that AdPlug's ROL player and the converter see the same song. The file
// is laid out as the composer writes it, byte for byte.
Rol CheckRol(const std::string& data) {
  Rol r;
  auto fail = [&](const std::string &why) {
    r.error = why;
    return r;
  };
  std::vector<uint8_t> bytes(data.begin(), data.end());
  auto read = rol2cmf::ReadRol(bytes);
  if (!read) return fail(read.Error());
  const rol2cmf::RolSong& song = read.Value();
  if (rol2cmf::WriteRol(song) != bytes) return fail("not laid out as the composer writes it");
  if (song.signature != "\\roll\\default") return fail("signature");
  if (song.voices.size() != 11) return fail("not 11 voices");
  r.tickBeat = song.tickBeat;
  r.melodic = song.melodic;
  r.tempoEvents = unsigned(song.tempo.size());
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
    if (voice.Length() != ticks) return fail("voice " + vs + " durations overrun nTicks");
    r.maxTicks = std::max(r.maxTicks, ticks);
    auto timesOk = [&](const auto& events) {
      long prev = -1;
      for (const auto &e : events) {
        if (long(e.tick) <= prev || (ticks > 0 && e.tick >= ticks)) return false;
        prev = e.tick;
      }
      return true;
    };
    if (!timesOk(voice.timbres)) return fail("Timbre " + vs + " event times");
    if (!timesOk(voice.volumes)) return fail("Volume " + vs + " event times");
    if (!timesOk(voice.pitches)) return fail("Pitch " + vs + " event times");
    for (size_t i = 0; i < voice.timbres.size(); ++i) {
      const std::string &name = voice.timbres[i].name;
      if (name.empty() || name.size() > 8) return fail("timbre name");
      r.timbres.insert(name);
      r.timbreChanges += i > 0;
    }
    for (size_t i = 0; i < voice.volumes.size(); ++i) {
      float x = voice.volumes[i].value;
      if (!(x >= 0 && x <= 1)) return fail("volume out of 0..1");
      r.volumeChanges += i > 0;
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
std::vector<rol2cmf::BankEntry> ReadBank(const std::string& data, std::string& error) {
  std::vector<uint8_t> bytes(data.begin(), data.end());
  std::vector<uint16_t> records;
  auto entries = rol2cmf::ReadBnkEntries(bytes, &records);
  if (!entries) {
    error = entries.Error();
    return {};
  }
  std::vector<rol2cmf::BankEntry> byRecord(entries->size());
  std::vector<bool> taken(entries->size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] >= byRecord.size() || taken[records[i]]) {
      error = "name record " + entries.Value()[i].name;
      return {};
    }
    taken[records[i]] = true;
    byRecord[records[i]] = entries.Value()[i];
  }
  if (rol2cmf::WriteBnk(byRecord) != bytes) error = "header counts and offsets";
  return entries.Value();
}

std::vector<std::string> DemoSongs() {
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
  std::vector<rol2cmf::BankEntry> bank = ReadBank(Slurp(kDemo + "/1238.BNK"), error);
  ASSERT_EQ(error, "");
  ASSERT_GE(bank.size(), 17u);
  for (std::size_t i = 1; i < bank.size(); ++i)
    EXPECT_LT(strcasecmp(bank[i - 1].name.c_str(), bank[i].name.c_str()), 0) << "not sorted at " << bank[i].name;
  std::map<std::string, rol2cmf::BankEntry> byName;
  for (const auto &e : bank) {
    EXPECT_LE(e.name.size(), 8u);
    EXPECT_EQ(e.name, [&] {
      std::string u = e.name;
      for (char &c : u) c = char(std::toupper(uint8_t(c)));
      return u;
    }());
    byName[e.name] = e;
  }
  const std::pair<const char *, int> drums[] = {{"BDRUM", 6}, {"SNARE", 7}, {"TOM", 8}, {"CYMBAL", 9}, {"HIHAT", 10}};
  for (const auto &[name, voice] : drums) {
    ASSERT_TRUE(byName.count(name)) << name;
    EXPECT_EQ(byName[name].instrument.mode, 1);
    EXPECT_EQ(byName[name].instrument.voice, voice);
  }
  int melodic = 0;
  for (const auto &e : bank) melodic += e.instrument.mode == 0;
  EXPECT_GE(melodic, 12);
  for (const char* name : {"PIANO1", "BASS1"}) EXPECT_TRUE(byName.count(name)) << name;
}

TEST(DemoFiles, SongsAreValidAndTogetherUseEveryKindOfEvent) {
  std::vector<std::string> songs = DemoSongs();
  ASSERT_GE(songs.size(), 2u) << "no demo songs in " << kDemo;
  std::string error;
  std::set<std::string> bank;
  for (const auto& e : ReadBank(Slurp(kDemo + "/1238.BNK"), error)) bank.insert(e.name);
  unsigned melodic = 0, percussive = 0, tempoChanges = 0, timbre = 0, volume = 0, bends = 0;
  std::set<std::string> heard;
  for (const std::string &song : songs) {
    SCOPED_TRACE(song);
    EXPECT_LE(song.size(), 8u);
    EXPECT_EQ(song.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"), std::string::npos);
    Rol r = CheckRol(Slurp(kDemo + "/" + song + ".ROL"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.notes, 20u);
    EXPECT_LE(r.tickBeat, 60u);     // AdPlug's ROL player slows down above 60
    EXPECT_LE(r.maxTicks, 32767u);  // and counts ticks in 16 signed bits
    for (const std::string &t : r.timbres) EXPECT_TRUE(bank.count(t)) << t << " not in the bank";
    heard.insert(r.timbres.begin(), r.timbres.end());
    (r.melodic ? melodic : percussive)++;
    tempoChanges += std::set<float>(r.tempos.begin(), r.tempos.end()).size() > 1;
    timbre += r.timbreChanges;
    volume += r.volumeChanges;
    bends += r.bends;
  }
  EXPECT_GE(melodic, 1u);
  EXPECT_GE(percussive, 1u);
  EXPECT_GE(tempoChanges, 1u);
  EXPECT_GE(timbre, 1u);
  EXPECT_GE(volume, 1u);
  EXPECT_GE(bends, 1u);
  // Every instrument of the bank is heard in some song, so the round trip covers them all.
  EXPECT_EQ(heard, bank);
}

// AdPlug plays every demo song to its end with our bank, and no note gets the
// all-zero instrument it substitutes for a name the bank lookup misses.
TEST(DemoFiles, AdPlugPlaysEverySongWithTheBank) {
  std::vector<std::string> songs = DemoSongs();
  ASSERT_FALSE(songs.empty());
  for (const std::string &song : songs) {
    SCOPED_TRACE(song);
    oplnotes::Notes n = Play(kDemo + "/" + song + ".ROL", kDemo + "/1238.BNK");
    ASSERT_GT(n.events.size(), 20u);
    for (const auto &e : n.events) {
      bool silent = std::all_of(e.instrument.begin(), e.instrument.end(), [](int v) { return v <= 0; });
      EXPECT_FALSE(silent) << e.Describe();
    }
  }
}

// --- the round trip through the converter

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult RunProgram(const std::vector<std::string>& args, const std::string& log) {
  platform::SpawnOptions o;
  o.argv = args;
  o.output = log;
  o.errorToOutput = true;
  RunResult r;
  const platform::SpawnResult s = platform::SpawnAndWait(o);
  if (s.startError == 0) r.status = s.status;
  r.output = Slurp(log);
  return r;
}

struct Song {
  std::string name, rol, bank;
};
void PrintTo(const Song &s, std::ostream *os) { *os << s.name; }

std::vector<Song> RoundTripSongs() {
  std::vector<Song> v;
  for (const std::string& s : DemoSongs()) v.push_back({s, kDemo + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  for (const char *s : {"EDGES", "LONG"})
    v.push_back({s, kTestSongs + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  v.push_back({"HIP_D", kShared + "/HIP_D.ROL", kShared + "/standard.bnk"});
  // Records with fields beyond their widths: the registers must be the ROL player's.
  v.push_back({"WIDE", kTestSongs + "/WIDE.ROL", kTestSongs + "/WIDE.BNK"});
  return v;
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Song, std::string>> {
 protected:
  support::ScratchFolder folder_;
  const std::string dir_ = folder_.Path().string();
};

TEST_P(RoundTrip, AdPlugPlaysTheSameNotesFromTheCmf) {
  const auto &[song, driver] = GetParam();
  if (kRol2cmf.empty() || !exists(kRol2cmf)) GTEST_SKIP() << "rol2cmf is not built";
  if (!exists(song.rol)) GTEST_SKIP() << "no " << song.rol;
  std::string cmf = dir_ + "/song.cmf";
  RunResult conv = RunProgram({kRol2cmf, "-b", song.bank, "-o", cmf, "--driver=" + driver, song.rol},
                              dir_ + "/rol2cmf.log");
  ASSERT_EQ(conv.status, 0) << conv.output;
  double tick = oplrecord::CmfTickMs(cmf);
  ASSERT_GT(tick, 0) << "no CMF header in " << cmf;

  oplnotes::Notes rol = Play(song.rol, song.bank);
  oplnotes::Notes out = Play(cmf);
  oplnotes::Tolerance tol;
  tol.timeMs = tick;    // one CMF tick
  tol.pitchCents = 10;  // the CMF player computes its F-numbers, the ROL player uses a table
  tol.levelSteps = 1;
  // Both outputs carry melodic levels in the instrument copies, which is what AdPlug
  // plays; drum levels are made for AdPlug only by --driver=1.3, and AdPlug's drum
  // formula goes no quieter than 33.
  tol.compareLevel = true;
  tol.compareDrumLevel = driver == "1.3";
  tol.drumLevelFloor = 33;
  // Bends while a note sounds: AdPlug's ROL player renders them on its own
  // coarse steps, up to about 11 cents off the nominal bend (seen on HIP_D).
  tol.bendCents = 15;
  tol.compareBends = true;  // detune and pitch-bend events add up to the bend in AdPlug
  auto c = oplnotes::Compare(rol, out, tol);
  EXPECT_TRUE(c.Ok()) << song.name << " --driver=" << driver << " (A = the ROL, B = the CMF; times in ms)\n"
                      << c.Report(15);
}

// The header's texts as AdPlug's CMF player reads them, and the music it plays with
// them the same as without.
TEST_F(RoundTrip, AdPlugReadsTheHeaderTextsAndPlaysTheSameNotes) {
  if (kRol2cmf.empty() || !exists(kRol2cmf)) GTEST_SKIP() << "rol2cmf is not built";
  const std::vector<std::string> songs = DemoSongs();
  if (songs.empty()) GTEST_SKIP() << "no demo songs";
  const std::string rol = kDemo + "/" + songs.front() + ".ROL", bank = kDemo + "/1238.BNK";
  const std::string plain = dir_ + "/song.cmf", texts = dir_ + "/texts.cmf";
  ASSERT_EQ(RunProgram({kRol2cmf, "-b", bank, "-o", plain, rol}, dir_ + "/rol2cmf.log").status, 0);
  const std::string remarks(31, 'r');
  RunResult conv = RunProgram({kRol2cmf, "-b", bank, "-o", texts, "--title=" + songs.front(),
                               "--composer=The Composer", "--remarks=" + remarks, rol},
                              dir_ + "/rol2cmf.log");
  ASSERT_EQ(conv.status, 0) << conv.output;
  oplrecord::Options o;
  o.player = "cmf";
  oplrecord::Recording r = oplrecord::Load(texts, o);
  ::unlink(texts.c_str());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.title, songs.front());
  EXPECT_EQ(r.author, "The Composer");
  EXPECT_EQ(r.description, remarks);
  oplnotes::Tolerance exact;
  exact.timeMs = 0.001, exact.pitchCents = 0.01, exact.bendCents = 0.01;
  auto c = oplnotes::Compare(Play(plain), oplnotes::Reconstruct(r.log), exact);
  EXPECT_TRUE(c.Ok()) << c.Report(15);
}

INSTANTIATE_TEST_SUITE_P(Songs, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(RoundTripSongs()),
                                            ::testing::Values(std::string("1.3"), std::string("1.1"))),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name + "_" + std::get<1>(info.param);
                           for (char &ch : n)
                             if (!std::isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

}  // namespace
