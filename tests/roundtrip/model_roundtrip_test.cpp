// The round trip through the players' own arithmetic: each song converted for each
// driver family, its CMF replayed through the level and pitch model of that driver
// family and of AdPlug, and every note of the ROL found there at its level and pitch.
//
// The ROL side is computed here from the song and the bank directly (timbre, volume
// and bend in effect at each note); the CMF side only from the file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bnk.h"
#include "cmf_check.h"
#include "convert.h"
#include "levels.h"
#include "pitch.h"
#include "players.h"
#include "tempo.h"
#include "rol.h"

using namespace tambrilo;

using namespace rol2cmf;

namespace {

const std::string kShared = TAMBRILO_SHARED_DIR;
const std::string kDemo = TAMBRILO_DEMO_DIR;
const std::string kTestSongs = TAMBRILO_TEST_SONGS_DIR;

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::vector<uint8_t> BytesOf(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SongFile {
  std::string name, rol, bank;
};
void PrintTo(const SongFile& s, std::ostream* os) { *os << s.name; }

std::vector<SongFile> Songs() {
  std::vector<SongFile> v;
  for (const char* s : {"FRERE", "ODETOJOY", "SAINTS"}) v.push_back({s, kDemo + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  for (const char* s : {"EDGES", "LONG"}) v.push_back({s, kTestSongs + "/" + s + ".ROL", kDemo + "/1238.BNK"});
  v.push_back({"HIP_D", kShared + "/testdata/adplug/HIP_D.ROL", kShared + "/testdata/adplug/standard.bnk"});
  // The corpus pairs each song with a bank; its manifest is read at run time, but the
  // parameter list is fixed here so that the test names are stable.
  const char* corpus[][2] = {{"4JSTAMNT.ROL", "STANDARD.BNK"},         {"ims829c-4JSTAMNT.ROL", "STANDARD.BNK"},
                             {"CUTE-LV2.ROL", "STANDARD.BNK"},         {"FF5-LOGO.ROL", "STANDARD.BNK"},
                             {"NAUCIKA2.ROL", "STANDARD.BNK"},         {"SIDE-END.ROL", "STANDARD.BNK"},
                             {"VV.ROL", "STANDARD.BNK"},               {"ims829c-4JSTAMNT.ROL", "ims829c-STANDARD.BNK"},
                             {"CUTE-LV2.ROL", "ims829c-STANDARD.BNK"}, {"FF5-LOGO.ROL", "ims829c-STANDARD.BNK"},
                             {"NAUCIKA2.ROL", "ims829c-STANDARD.BNK"}, {"SIDE-END.ROL", "ims829c-STANDARD.BNK"},
                             {"america2.rol", "adplug-standard.bnk"}};
  for (const auto& c : corpus)
    v.push_back({std::string(c[0]) + "+" + c[1], kShared + "/testdata/corpus/" + c[0], kShared + "/testdata/corpus/" + c[1]});
  return v;
}

// The manifest's pairs, to prove the list above is the corpus.
std::vector<std::pair<std::string, std::string>> Manifest() {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(kShared + "/testdata/corpus/manifest.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

TEST(ModelRoundTrip, CoversTheWholeCorpus) {
  auto m = Manifest();
  if (m.empty()) GTEST_SKIP() << "no corpus under " << kShared;
  auto all = Songs();
  for (const auto& [rol, bank] : m) {
    std::string name = rol + "+" + bank;
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const SongFile& s) { return s.name == name; })) << name;
  }
}

// ---------------------------------------------------------------- the comparison

class ModelRoundTrip : public ::testing::TestWithParam<std::tuple<SongFile, DriverFamily>> {};

TEST_P(ModelRoundTrip, EveryNoteAtItsLevelAndPitchOnTheDriverAndInAdPlug) {
  const auto& [file, family] = GetParam();
  if (!Exists(file.rol) || !Exists(file.bank)) GTEST_SKIP() << "no " << file.rol << " or " << file.bank;
  auto song = ReadRol(BytesOf(file.rol));
  ASSERT_TRUE(song.Ok()) << song.Error();
  auto bank = ReadBnk(BytesOf(file.bank));
  ASSERT_TRUE(bank.Ok()) << bank.Error();
  Options opt;
  opt.driver = family;
  auto conv = Convert(song.Value(), bank.Value(), opt);
  ASSERT_TRUE(conv.Ok()) << conv.Error();
  cmfcheck::Parsed p;
  auto problems = cmfcheck::Check(conv->cmf, &p);
  ASSERT_TRUE(problems.empty()) << problems.front();
  const bool v13 = family == DriverFamily::V13;
  // Levels rounded to fit 128 records are allowed that much more.
  int step = 1;
  for (const auto& n : conv->notes)
    if (auto at = n.find("steps of "); at != std::string::npos) step = std::stoi(n.substr(at + 9));
  const int levelTol = 1 + step / 2;

  auto music = ReadCmfMusic(conv->cmf);
  ASSERT_TRUE(music.Ok()) << music.Error();
  Replay r = ReplayOf(music.Value());
  TempoMap tempo(song->basicTempo, song->tickBeat, song->tempo);
  const RolSong& s = song.Value();
  int notes = 0, driverOff = 0, adplugOff = 0, pitchOff = 0;
  std::ostringstream why;
  auto noteWhere = [&](size_t v, const RolNoteAt& n) {
    std::ostringstream o;
    o << "voice " << v << " tick " << n.start << " (" << tempo.Seconds(n.start) << " s) key " << n.key;
    return o.str();
  };
  for (size_t v = 0; v < std::min(s.PlayedVoices(), s.voices.size()); ++v) {
    const bool drum = !s.melodic && v >= 6;
    const int ch = drum ? static_cast<int>(5 + v) : static_cast<int>(v);
    const Sound sound = SoundOf(ch, !s.melodic);
    auto want = RolNotes(s, bank.Value(), v);
    const auto& got = r.notes[ch];
    ASSERT_EQ(got.size(), want.size()) << "voice " << v << ": every note present";
    for (size_t i = 0; i < want.size(); ++i) {
      const RolNoteAt& w = want[i];
      const CmfNote& g = got[i];
      ++notes;
      EXPECT_EQ(g.time, tempo.CmfTick(w.start, p.ticksPerSecond)) << noteWhere(v, w);
      // The level on the driver family, both halves of a drum record alike (1.11
      // reads the other half).
      int d = DriverLevel(family, sound, g.tl, g.velocity);
      if (!v13) {
        EXPECT_EQ(g.tl, g.tl11) << noteWhere(v, w);
      }
      if (std::abs(d - w.level) > levelTol && driverOff++ < 5)
        why << noteWhere(v, w) << ": driver level " << d << ", song " << int(w.level) << "\n";
      // AdPlug: melodic notes always; drums on 1.3, as near as its velocity formula
      // reaches (nothing quieter than 33).
      if (sound == Sound::Melodic || v13) {
        int allowed = levelTol;
        if (sound == Sound::BD || sound == Sound::TOM || sound == Sound::HH)
          allowed = std::max(allowed, std::abs(AdplugDrumLevel(AdplugDrumVelocity(w.level)) - w.level));
        if (std::abs(g.adplugLevel - w.level) > allowed && adplugOff++ < 5)
          why << noteWhere(v, w) << ": AdPlug level " << int(g.adplugLevel) << ", song " << int(w.level)
              << "\n";
      }
      if (drum) continue;
      // Pitch at the start and after each bend inside the note, within 10 cents in
      // AdPlug and 5 on the driver (its 1/64-semitone steps give 1-2). AdPlug adds
      // detune and pitch bend; the driver only detunes, by at most 31/64 semitone
      // around the key the note was given, which should be the key that keeps the
      // note's whole range nearest that reach.
      // The song's pitch is the ROL player's: its F-number table lies up to 8 cents
      // above the CMF players' equal steps from the same C.
      const double tuning = RolTuning(w.key);
      double lo = 1e9, hi = -1e9;
      for (const auto& [tick, off] : w.bends)
        lo = std::min(lo, w.key + off + tuning), hi = std::max(hi, w.key + off + tuning);
      double bestOverflow = 1e9;
      for (int k = static_cast<int>(std::floor(lo)) - 1; k <= static_cast<int>(std::ceil(hi)) + 1; ++k)
        bestOverflow = std::min(bestOverflow, std::max({0.0, hi - k - 31.0 / 64, k - 31.0 / 64 - lo}));
      for (const auto& [tick, off] : w.bends) {
        PitchState st = r.PitchAt(ch, tempo.CmfTick(tick, p.ticksPerSecond));
        double target = std::clamp(w.key + off + tuning, 12.0 - 1, 107.0 + 1);
        double adplug = st.key + st.detune + st.bend;
        double driver = st.key + st.detune;
        double reach = std::clamp(target, st.key - 31.0 / 64, st.key + 31.0 / 64);
        bool keyOk = std::max({0.0, hi - st.key - 31.0 / 64, st.key - 31.0 / 64 - lo}) <= bestOverflow + 1e-6;
        if ((st.key < 0 || std::fabs(adplug - target) * 100 > 10 || std::fabs(driver - reach) * 100 > 5 || !keyOk) &&
            pitchOff++ < 5)
          why << noteWhere(v, w) << " at tick " << tick << ": song " << target << ", AdPlug " << adplug
              << ", driver " << driver << " (key " << st.key << ", best reach " << bestOverflow << ")\n";
      }
    }
  }
  EXPECT_GT(notes, 0);
  EXPECT_EQ(driverOff, 0) << why.str();
  EXPECT_EQ(adplugOff, 0) << why.str();
  EXPECT_EQ(pitchOff, 0) << why.str();
}

INSTANTIATE_TEST_SUITE_P(Songs, ModelRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Songs()),
                                            ::testing::Values(DriverFamily::V13, DriverFamily::V11)),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name +
                                           (std::get<1>(info.param) == DriverFamily::V13 ? "_1_3" : "_1_1");
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
