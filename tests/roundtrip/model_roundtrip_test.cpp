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

// ---------------------------------------------------------------- the ROL side

struct RolNoteAt {
  uint32_t start, end;
  int key;
  uint8_t level;  // the level the ROL driver gives the sounding slot
  // (tick, bend offset in semitones) at the start and at each change inside the note
  std::vector<std::pair<uint32_t, double>> bends;
};

template <class E>
const E* LastAt(const std::vector<E>& sorted, uint32_t tick) {
  const E* found = nullptr;
  for (const E& e : sorted) {
    if (e.tick > tick) break;
    found = &e;
  }
  return found;
}

template <class E>
std::vector<E> ByTime(std::vector<E> v) {
  std::stable_sort(v.begin(), v.end(), [](const E& a, const E& b) { return a.tick < b.tick; });
  return v;
}

double BendOffset(float variation) { return (RolBend(variation) - 0x2000) / 8192.0; }

std::vector<RolNoteAt> RolNotes(const RolSong& song, const Bank& bank, size_t v) {
  const RolVoice& rv = song.voices[v];
  const bool drum = !song.melodic && v >= 6;
  const bool oneSlot = drum && v != 6;
  auto timbres = ByTime(rv.timbres);
  auto volumes = ByTime(rv.volumes);
  auto pitches = ByTime(rv.pitches);
  std::vector<RolNoteAt> out;
  uint32_t t = 0;
  size_t pi = 0;
  for (const RolNote& n : rv.notes) {
    uint32_t start = t;
    t += n.duration;
    if (n.key == 0 || n.duration == 0) continue;
    const RolTimbreEvent* te = LastAt(timbres, start);
    const BnkInstrument* in = te ? bank.Find(te->name) : nullptr;
    uint8_t tl = in ? ((oneSlot ? in->mod.tl : in->car.tl) & 63) : 0;
    const RolValueEvent* ve = LastAt(volumes, start);
    RolNoteAt note{
        start, t, std::clamp(n.key, 12, 107), RolTotalLevel(tl, ve ? RolVolume(ve->value) : 127), {}};
    if (!drum) {
      const RolValueEvent* pe = LastAt(pitches, start);
      note.bends.push_back({start, pe ? BendOffset(pe->value) : 0.0});
      while (pi < pitches.size() && pitches[pi].tick <= start) ++pi;
      for (size_t p = pi; p < pitches.size() && pitches[p].tick < t; ++p) {
        if (p + 1 < pitches.size() && pitches[p + 1].tick == pitches[p].tick) continue;  // the last of a tick
        note.bends.push_back({pitches[p].tick, BendOffset(pitches[p].value)});
      }
    }
    out.push_back(std::move(note));
  }
  return out;
}

// ---------------------------------------------------------------- the CMF side

struct CmfNote {
  uint64_t time;
  int key;
  uint8_t tl;       // the slot level of the program's record (as the driver reads it)
  uint8_t tl11;     // what driver 1.11 reads for a single-slot drum (the carrier half)
  uint8_t velocity;
  uint8_t adplugLevel;  // at the end of the note-on's tick, AdPlug's slot mix-up included
};

// One channel's pitch state at a time: key sounding, detune and pitch bend in semitones.
struct PitchState {
  int key = -1;
  double detune = 0, bend = 0;
};

struct Replay {
  std::map<int, std::vector<CmfNote>> notes;  // by channel
  // Per channel, the pitch state after each event, with the event's time.
  std::map<int, std::vector<std::pair<uint64_t, PitchState>>> pitch;
  // State of a channel after every event up to and including time.
  PitchState PitchAt(int channel, uint64_t time) const {
    auto it = pitch.find(channel);
    if (it == pitch.end()) return {};
    const auto& v = it->second;
    auto after = std::upper_bound(v.begin(), v.end(), time, [](uint64_t t, const auto& e) { return t < e.first; });
    return after == v.begin() ? PitchState{} : (after - 1)->second;
  }
};

Sound SoundOf(int channel, bool rhythm) {
  return rhythm && channel >= 11 ? static_cast<Sound>(static_cast<int>(Sound::BD) + (channel - 11)) : Sound::Melodic;
}

Replay ReplayOf(const cmfcheck::Parsed& p) {
  Replay r;
  std::array<int, 16> program{};
  bool rhythm = false;
  // AdPlug's level in each drum slot, by the channel whose slot it is.
  std::array<int, 16> slot{};
  std::vector<std::pair<int, size_t>> pending;  // note-ons of the current time
  uint64_t now = 0;
  auto settle = [&] {
    for (auto [ch, i] : pending)
      if (ch >= 11 && rhythm && SoundOf(ch, true) != Sound::SD && SoundOf(ch, true) != Sound::CYM)
        r.notes[ch][i].adplugLevel = static_cast<uint8_t>(slot[ch]);
    pending.clear();
  };
  std::array<PitchState, 16> pitch{};
  for (const auto& e : p.events) {
    if (e.time != now) settle(), now = e.time;
    int ch = e.status & 15;
    PitchState& ps = pitch[ch];
    switch (e.status & 0xF0) {
      case 0x90: ps.key = e.b ? e.a : (ps.key == e.a ? -1 : ps.key); break;
      case 0xB0:
        if (e.a == 0x68) ps.detune = (e.b >> 2) / 64.0;
        if (e.a == 0x69) ps.detune = -(e.b >> 2) / 64.0;
        break;
      case 0xE0: ps.bend = ((e.a | e.b << 7) - 8192) / 8192.0; break;
    }
    r.pitch[ch].push_back({e.time, ps});
    switch (e.status & 0xF0) {
      case 0xB0:
        if (e.a == 0x67) rhythm = e.b != 0, program.fill(0);
        break;
      case 0xC0: program[ch] = e.a; break;
      case 0x90: {
        if (e.b == 0) break;
        const auto& rec = p.instruments.at(static_cast<size_t>(program[ch]) % p.instruments.size());
        Sound s = SoundOf(ch, rhythm);
        bool oneSlot = s == Sound::SD || s == Sound::TOM || s == Sound::CYM || s == Sound::HH;
        CmfNote n{e.time,
                  e.a,
                  static_cast<uint8_t>((oneSlot ? rec[2] : rec[3]) & 63),
                  static_cast<uint8_t>(rec[3] & 63),
                  e.b,
                  AdplugLevel(s, static_cast<uint8_t>((oneSlot ? rec[2] : rec[3]) & 63), e.b)};
        if (s != Sound::Melodic) {
          // The snare's velocity lands in the hi-hat's slot, the cymbal's in the tom-tom's.
          int target = s == Sound::SD ? 15 : s == Sound::CYM ? 13 : ch;
          slot[target] = AdplugDrumLevel(e.b);
        }
        r.notes[ch].push_back(n);
        pending.push_back({ch, r.notes[ch].size() - 1});
        break;
      }
    }
  }
  settle();
  return r;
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

  Replay r = ReplayOf(p);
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
