// The players' models (rol2cmf/players/pitch.h, players.h) proved against the one player at
// hand, AdPlug 2.3.3 through libadplug: its CMF player's F-number for every key,
// detune and pitch bend; its ROL player's F-number for every key and bend; and every
// note and drum hit of every song of the tests and the corpus, converted for both
// driver families, at the pitch and level the model says AdPlug plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/cmf.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/players.h"
#include "rol2cmf/formats/rol.h"
#include "tests/roundtrip/opl_notes.h"
#include "tests/roundtrip/opl_record.h"
#include "tests/roundtrip/song_files.h"

using namespace tambrilo;
using namespace rol2cmf;

namespace {

const std::string kAdplugData = TAMBRILO_SHARED_TESTDATA;
const std::string kDemoDir = TAMBRILO_DEMO_DIR;
const std::string kSongsDir = TAMBRILO_TEST_SONGS_DIR;

using songfiles::BytesOf;
using songfiles::SongFile;

// mkstemp creates the bare name to reserve it, and the file the players read is that name plus the
// extension. The bare file stays until the destructor, so another TempFile cannot be given the
// same name meanwhile.
class TempFile {
 public:
  explicit TempFile(const std::string& ext) {
    char tmpl[] = "/tmp/modelproof.XXXXXX";
    int fd = ::mkstemp(tmpl);
    ::close(fd);
    base_ = tmpl;
    path_ = base_ + ext;
  }
  ~TempFile() {
    ::unlink(path_.c_str());
    ::unlink(base_.c_str());
  }
  // Each call replaces the previous contents, so one TempFile serves a whole loop of cases. The
  // stream is a temporary that closes at the end of its statement, so the bytes are on file before
  // the path is handed to the recorder.
  const std::string& Write(const std::vector<uint8_t>& b) const {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path_;
  }

 private:
  std::string base_, path_;
};

// Melodic notes as AdPlug plays them: (CMF tick or ROL note index, F-number, block).
std::vector<std::tuple<long, int, int>> Pitches(const oplnotes::Notes& n, double tickMs) {
  std::vector<std::tuple<long, int, int>> out;
  // Drum hits are left out. Rounding absorbs the error in the update times: at 96 ticks per second
  // a tick is 10.417 ms, so an event at 52.08 ms is tick 5.
  for (const auto& e : n.events)
    if (e.kind == oplnotes::Kind::Note) out.emplace_back(std::lround(e.ms / tickMs), e.fnum, e.block);
  return out;
}

// One CMF: every key 12..107 in turn with the same detune and pitch bend.
std::vector<uint8_t> EveryKey(Detune d, uint16_t bend) {
  CmfTrack t;
  // Rhythm mode off, so that channel 0 plays as a melodic voice.
  t.Channel(0, 0xB0, 0x67, 0);
  t.Channel(0, 0xC0, 0);
  uint64_t now = 0;
  // Each key takes five ticks: on at 0, 5, 10 and so on up to 475, off four ticks later. The free
  // tick between them makes every key-on a fresh 0 to 1 change, which Reconstruct needs to see a
  // new note. Detune and bend come before the key-on of the same tick, so they are in force when
  // it sounds.
  for (int key = 12; key <= 107; ++key) {
    t.Channel(now, 0xB0, d.controller, d.value);
    // The 14-bit bend goes out low seven bits first: the centre, 0x2000, becomes 0x00 and 0x40.
    t.Channel(now, 0xE0, bend & 0x7F, bend >> 7);
    t.Channel(now, 0x90, static_cast<uint8_t>(key), 127);
    // A note-on with velocity 0 is the key-off.
    t.Channel(now + 4, 0x90, static_cast<uint8_t>(key), 0);
    now += 5;
  }
  t.End(now + 1);
  CmfHeaderFields h;
  // The callers' tick length of 1000.0 / 96 ms must follow this rate. The other two fields agree
  // with it: 48 ticks per quarter at 96 per second is 120 quarters a minute.
  h.ticksPerSecond = 96;
  h.ticksPerQuarter = 48;
  h.basicTempo = 120;
  h.channelInUse[0] = true;
  CmfInstrument organ{0x01, 0x01, 0x10, 0x00, 0xF0, 0xF0, 0x77, 0x77, 0, 0, 0};
  return BuildCmf(h, {organ}, t.Bytes());
}

// The model of the player installed (Debian's AdPlug), from the table of families.
const PlayerFamily& InstalledAdplug() {
  for (const PlayerFamily* f : CmfPlayers())
    if (std::string_view(f->name) == "AdPlug up to 2.4") return *f;
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and the first family is returned to give the caller a valid reference.
  ADD_FAILURE() << "no AdPlug up to 2.4 in the table";
  return *CmfPlayers().front();
}

TEST(AdplugModel, EveryKeyDetuneAndPitchBendAsLibadplugPlaysThem) {
  TempFile file(".cmf");
  std::vector<std::pair<Detune, uint16_t>> cases;
  // All 256 detune settings with the bend at its centre.
  for (int v = 0; v < 128; ++v)
    for (uint8_t c : {0x68, 0x69}) cases.push_back({{c, static_cast<uint8_t>(v)}, 0x2000});
  // The bend alone, in 169 steps from 0 to 16296. The step is no multiple of 128, so both
  // seven-bit halves vary.
  for (int b = 0; b < 0x4000; b += 97) cases.push_back({{0x68, 0}, static_cast<uint16_t>(b)});
  // Detune and bend together at both ends of their reach; the loops above move only one of them at
  // a time.
  cases.push_back({{0x69, 0x7F}, 0});
  cases.push_back({{0x68, 0x7F}, 0x3FFF});
  int off = 0;
  for (const auto& [d, bend] : cases) {
    oplrecord::Options o;
    o.player = "cmf";
    auto rec = oplrecord::Record(file.Write(EveryKey(d, bend)), o);
    ASSERT_TRUE(rec.ok) << rec.error;
    auto played = Pitches(oplnotes::Reconstruct(rec.log), 1000.0 / 96);
    // The notes are matched to keys by position alone, so one lost or added note would shift all
    // after it. Keys 12 to 107 make 96.
    ASSERT_EQ(played.size(), 96u);
    for (int key = 12; key <= 107; ++key) {
      const auto& [tick, fnum, block] = played[static_cast<size_t>(key - 12)];
      ChipPitch want = InstalledAdplug().pitch(key, d, bend);
      // The counter moves only on a mismatch, so it holds the full number of them while just the
      // first ten are printed.
      if ((fnum != want.fnum || block != want.block) && off++ < 10)
        ADD_FAILURE() << "key " << key << " detune " << std::hex << int(d.controller) << " " << int(d.value)
                      << " bend " << bend << std::dec << ": AdPlug " << fnum << "/" << block << ", model "
                      << want.fnum << "/" << want.block;
    }
  }
  EXPECT_EQ(off, 0);
}

TEST(RolPlayerModel, EveryKeyAndBendAsLibadplugPlaysThem) {
  BankEntry organ{"ORGAN", {}};
  organ.instrument.mod.mult = 1;
  organ.instrument.car.mult = 1;
  organ.instrument.mod.ar = organ.instrument.car.ar = 15;
  TempFile bankFile(".bnk");
  const std::string bank = bankFile.Write(WriteBnk(std::span(&organ, 1)));
  TempFile file(".rol");
  int off = 0;
  // Variations 0.00 to 2.00 in hundredths, with 1.00, no bend, in the middle.
  for (int i = 0; i <= 200; ++i) {
    const float variation = i / 100.0f;
    RolSong s;
    s.tickBeat = 4;
    s.beatMeasure = 4;
    s.basicTempo = 120;
    s.voices.resize(11);
    for (int key = 12; key <= 107; ++key) s.voices[0].notes.push_back({key, 2});
    s.voices[0].timbres = {{0, "ORGAN"}};
    // Key k starts at tick 2 * (k - 12), and a pitch event falls on each of those starts.
    for (uint32_t n = 0; n < 96; ++n) s.voices[0].pitches.push_back({2 * n, variation});
    oplrecord::Options o;
    o.bank = bank;
    o.player = "rol";
    auto rec = oplrecord::Record(file.Write(WriteRol(s)), o);
    ASSERT_TRUE(rec.ok) << rec.error;
    // Key-ons of the final update are kept here: the loop back to the start, for which they are
    // dropped by default, is the CMF player's.
    auto notes = oplnotes::Reconstruct(rec.log, true);
    std::vector<std::pair<int, int>> played;
    for (const auto& e : notes.events) played.push_back({e.fnum, e.block});
    ASSERT_EQ(played.size(), 96u) << variation;
    for (int key = 12; key <= 107; ++key) {
      // A ROL has no detune controllers, hence the empty detune.
      ChipPitch want = RolPlayer().pitch(key, {}, RolBend(variation));
      auto [fnum, block] = played[static_cast<size_t>(key - 12)];
      if ((fnum != want.fnum || block != want.block) && off++ < 10)
        ADD_FAILURE() << "key " << key << " variation " << variation << ": AdPlug " << fnum << "/" << block
                      << ", model " << want.fnum << "/" << want.block;
    }
  }
  EXPECT_EQ(off, 0);
}

std::vector<SongFile> ProofSongs() { return songfiles::ModelSongs(kDemoDir, kSongsDir, kAdplugData + "/../.."); }

class ModelProof : public ::testing::TestWithParam<std::tuple<SongFile, const DriverTarget*>> {};

TEST_P(ModelProof, AdplugPlaysEveryNoteAsTheModelSays) {
  const auto& [song, family] = GetParam();
  if (!songfiles::Exists(song.rol) || !songfiles::Exists(song.bank)) GTEST_SKIP() << "no " << song.rol << " or " << song.bank;
  auto rol = ReadRol(BytesOf(song.rol));
  ASSERT_TRUE(rol.Ok()) << rol.Error();
  auto bank = ReadBnk(BytesOf(song.bank));
  ASSERT_TRUE(bank.Ok()) << bank.Error();
  Options opt;
  opt.driver = family;
  auto conv = Convert(rol.Value(), bank.Value(), opt);
  ASSERT_TRUE(conv.Ok()) << conv.Error();
  auto music = ReadCmfMusic(conv->cmf);
  ASSERT_TRUE(music.Ok()) << music.Error();
  // The model works from the CMF read back from its bytes, as AdPlug does, not from what the
  // converter knew.
  const Replay model = ReplayOf(music.Value());

  TempFile file(".cmf");
  oplrecord::Options o;
  o.player = "cmf";
  auto rec = oplrecord::Record(file.Write(conv->cmf), o);
  ASSERT_TRUE(rec.ok) << rec.error;
  const double tickMs = 1000.0 / music->ticksPerSecond;
  auto played = oplnotes::Reconstruct(rec.log);
  // (CMF tick, what sounds, F-number, block, level); Sound and oplnotes::Kind list the
  // drums in one order.
  using Heard = std::tuple<long, int, int, int, int>;
  std::vector<Heard> got, want;
  for (const auto& e : played.events) {
    // The carrier's level is the last entry, also for additive voices, which list both operators.
    got.emplace_back(std::lround(e.ms / tickMs), static_cast<int>(e.kind), e.fnum, e.block, e.level.back());
  }
  // Events are in time order, so the last one gives the latest tick heard. If nothing was played
  // this is 0, and the checks at the end still fail: either nothing is modelled, or what is
  // modelled has no partner.
  const long last = played.events.empty() ? 0 : std::get<0>(got.back());
  const PlayerFamily& adplug = InstalledAdplug();
  // Asking for all notes in order makes levels[i] belong to model.Note(i).
  std::vector<uint32_t> every(model.NoteCount());
  std::iota(every.begin(), every.end(), 0u);
  const std::vector<LevelSpan> levels = LevelsOn(adplug, music.Value(), model, every);
  for (size_t i = 0; i < model.NoteCount(); ++i) {
    const CmfNote n = model.Note(i);
    if (static_cast<long>(n.time) > last) continue;  // AdPlug drops the key-ons of its last update
    const PitchState st = model.PitchAt(n.channel, n.time);
    const ChipPitch p = adplug.pitch(n.key, st.detune, st.bend);
    want.emplace_back(static_cast<long>(n.time), static_cast<int>(n.sound), p.fnum, p.block, levels[i].low);
  }
  // set_difference needs sorted input, and sorting also makes the order of notes within one tick
  // irrelevant. Repeats count: a hit played twice but modelled once leaves one in onlyGot. A note
  // with only its level wrong appears in both lists.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  std::vector<Heard> onlyGot, onlyWant;
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(onlyGot));
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(onlyWant));
  auto show = [](const std::vector<Heard>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 8; ++i)
      s += " (tick " + std::to_string(std::get<0>(v[i])) + " kind " + std::to_string(std::get<1>(v[i])) + " fnum " +
           std::to_string(std::get<2>(v[i])) + " block " + std::to_string(std::get<3>(v[i])) + " level " +
           std::to_string(std::get<4>(v[i])) + ")";
    return s;
  };
  EXPECT_GT(want.size(), 0u);
  EXPECT_TRUE(onlyGot.empty() && onlyWant.empty())
      << got.size() << " played, " << want.size() << " modelled; AdPlug only:" << show(onlyGot)
      << "\nmodel only:" << show(onlyWant);
}

// googletest needs a distinct name of letters, digits and underscores for each pair of song and
// target.
INSTANTIATE_TEST_SUITE_P(Songs, ModelProof,
                         ::testing::Combine(::testing::ValuesIn(ProofSongs()),
                                            ::testing::ValuesIn(songfiles::Targets())),
                         [](const auto& info) { return songfiles::SongAndFamilyName(info); });

}  // namespace
