// The conversion, through the structural checker: channels, times, notes, instruments,
// volume and pitch for both driver families.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "rol2cmf/players/families/adplug.h"
#include "rol2cmf/players/families/adplug268.h"
#include "rol2cmf/players/families/driver11.h"
#include "rol2cmf/players/families/driver13.h"
#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/formats/tempo.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using namespace rol2cmf;
using fixtures::Song;

namespace {

Song MelodicSong() {
  Song s;
  s.voices[0].notes = {{60, 4}, {0, 2}, {62, 4}, {62, 4}};
  s.voices[0].timbres = {{0, "piano1"}};
  s.voices[1].notes = {{0, 8}, {36, 8}};
  s.voices[1].timbres = {{0, "BASS1"}, {8, "PIANO1"}};
  return s;
}

Song PercussiveSong() {
  Song s;
  s.melodic = false;
  s.voices[0].notes = {{72, 8}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[6].notes = {{48, 2}, {0, 2}, {48, 2}};
  s.voices[6].timbres = {{0, "BDRUM"}};
  s.voices[7].notes = {{60, 2}, {0, 4}, {60, 2}};
  s.voices[7].timbres = {{0, "SNARE"}};
  s.voices[8].notes = {{0, 4}, {50, 2}};
  s.voices[8].timbres = {{0, "TOM"}};
  s.voices[9].notes = {{0, 6}, {99, 2}};
  s.voices[9].timbres = {{0, "CYMBAL"}};
  s.voices[10].notes = {{70, 1}, {0, 3}, {70, 1}};
  s.voices[10].timbres = {{0, "HIHAT"}};
  return s;
}

std::vector<uint8_t> File(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path SharedTestdata() {
  return std::filesystem::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug";
}

// Cross-check a CMF against its ROL: one note-on per sounding ROL note on the voice's
// channel, each at the rounded absolute time of its start.
void ExpectNotesMatch(const RolSong& song, const cmfcheck::Parsed& cmf) {
  TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  for (size_t v = 0; v < song.PlayedVoices() && v < song.voices.size(); ++v) {
    int ch = song.melodic || v < 6 ? static_cast<int>(v) : static_cast<int>(5 + v);
    std::vector<uint64_t> want;
    uint32_t t = 0;
    for (const RolNote& n : song.voices[v].notes) {
      if (n.key != 0 && n.duration > 0) want.push_back(std::llround(tempo.Seconds(t) * cmf.ticksPerSecond));
      t += n.duration;
    }
    auto ons = NoteOns(cmf, ch);
    ASSERT_EQ(ons.size(), want.size()) << "voice " << v;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ons[i].time, want[i]) << "voice " << v << " note " << i;
  }
}

}  // namespace

TEST(Convert, MelodicSongHeaderChannelsAndNotes) {
  Song s = MelodicSong();
  s.basicTempo = 130;
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  const auto& p = c.cmf;
  EXPECT_EQ(p.ticksPerSecond, 96);
  EXPECT_EQ(p.basicTempo, 130);
  EXPECT_EQ(p.ticksPerQuarter, 44);
  EXPECT_EQ(p.offInstruments, 0x28);
  EXPECT_EQ(p.offMusic, 0x28 + 16 * p.numInstruments);
  EXPECT_EQ(p.numInstruments, 2);  // PIANO1 and BASS1, each once whatever its spelling
  std::array<uint8_t, 16> inUse{1, 1};
  EXPECT_EQ(p.channelInUse, inUse);
  // The mode first, then the programs, then notes; offs as 9n kk 00.
  ASSERT_GE(p.events.size(), 3u);
  EXPECT_EQ(p.events[0].status, 0xB0);
  EXPECT_EQ(p.events[0].a, 0x67);
  EXPECT_EQ(p.events[0].b, 0);
  // At 130 bpm and 4 ticks a beat, a tick is 60/520 s = 11.08 CMF ticks.
  auto ons = NoteOns(p, 0);
  ASSERT_EQ(ons.size(), 3u);
  EXPECT_EQ(ons[0].time, 0u);
  EXPECT_EQ(ons[1].time, std::llround(6 * 96 * 60.0 / 520));
  EXPECT_EQ(ons[2].a, 62);
  // The repeated 62 is struck again: an off, then an on, at the same time.
  int offsAt10 = 0;
  for (const auto& e : p.events)
    if (e.status == 0x90 && e.b == 0 && e.time == static_cast<uint64_t>(std::llround(10 * 96 * 60.0 / 520))) ++offsAt10;
  EXPECT_EQ(offsAt10, 1);
  EXPECT_EQ(p.end, static_cast<uint64_t>(std::llround(16 * 96 * 60.0 / 520)));
  // The timbre change at tick 8 comes before the note there.
  auto ons1 = NoteOns(p, 1);
  ASSERT_EQ(ons1.size(), 1u);
  int lastProgram = -1;
  for (const auto& e : p.events) {
    if (e.status == 0xC1) lastProgram = e.a;
    if (e.status == 0x91 && e.b > 0) break;
  }
  EXPECT_EQ(p.instruments.at(lastProgram), CmfRecordTwoOp(*ReadBnk(TestBank())->Find("PIANO1")));
}

TEST(Convert, PercussiveSongUsesRhythmChannelsAndRolDrumPitch) {
  for (const DriverTarget& family : DriverTargets()) {
    auto c = ConvertChecked(fixtures::Rol(PercussiveSong()), TestBank(), family);
    const auto& p = c.cmf;
    EXPECT_EQ(p.events.at(0).a, 0x67);
    EXPECT_EQ(p.events.at(0).b, 1);
    std::array<uint8_t, 16> inUse{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    EXPECT_EQ(p.channelInUse, inUse);
    // BD and TOM keep their keys; SD and HH sound 7 semitones above the last tom-tom
    // note (43 before any), the cymbal at it (36 before any).
    struct Want {
      int channel;
      std::vector<int> keys;
    } wants[] = {{11, {48, 48}}, {13, {50}}, {12, {43, 57}}, {15, {43, 57}}, {14, {50}}};
    for (const Want& w : wants) {
      std::vector<int> keys;
      for (const auto& e : NoteOns(p, w.channel)) keys.push_back(e.a);
      EXPECT_EQ(keys, w.keys) << "channel " << w.channel;
    }
    // Single-slot drums carry no feedback byte; the bass drum is a full two-operator record.
    for (const auto& e : p.events) {
      if ((e.status & 0xF0) == 0xC0 && (e.status & 15) >= 12) {
        EXPECT_EQ(p.instruments.at(e.a)[10], 0);
      }
    }
    ExpectNotesMatch(ReadRol(fixtures::Rol(PercussiveSong())).Value(), p);
  }
}

TEST(Convert, TempoChangesGiveAbsoluteRoundedTimes) {
  Song s;
  s.basicTempo = 93;
  s.tickBeat = 7;
  s.tempo = {{0, 1.0f}, {30, 1.37f}, {300, 0.61f}, {2000, 2.9f}};
  for (int i = 0; i < 1500; ++i) s.voices[0].notes.push_back({60 + i % 12, 1 + i % 5});
  s.voices[0].timbres = {{0, "PIANO1"}};
  auto bytes = fixtures::Rol(s);
  auto c = ConvertChecked(bytes, TestBank());
  ExpectNotesMatch(ReadRol(bytes).Value(), c.cmf);
}

TEST(Convert, CmfClockKeepsEverySongTickApart) {
  // 120 ticks a beat at 60 beats a minute: 120 song ticks a second need a CMF clock of
  // at least 120, or one-tick notes would start and end in one CMF tick and vanish. A
  // tempo change to x0.9875 (118.5 a second) needs 119 at least; slow songs keep 96.
  struct Case {
    float tempo, multiplier;
    uint16_t clock;
  } cases[] = {{60, 1.0f, 120}, {120, 0.9875f, 119}, {60, 0.5f, 96}};
  for (const Case& c : cases) {
    Song s;
    s.basicTempo = c.tempo;
    s.tickBeat = static_cast<uint16_t>(120 * 60 / c.tempo);
    s.tempo = {{0, c.multiplier}};
    for (int i = 0; i < 50; ++i) s.voices[0].notes.push_back({60 + i % 2, 1});
    s.voices[0].timbres = {{0, "PIANO1"}};
    auto r = ConvertChecked(fixtures::Rol(s), TestBank());
    EXPECT_EQ(r.cmf.ticksPerSecond, c.clock) << c.tempo << " x" << c.multiplier;
    uint64_t last = UINT64_MAX;
    for (const auto& e : r.cmf.events)
      if ((e.status & 0xF0) == 0x90 && e.b > 0) {
        EXPECT_NE(e.time, last) << "two song ticks in one CMF tick";
        last = e.time;
      }
    ExpectNotesMatch(ReadRol(fixtures::Rol(s)).Value(), r.cmf);
  }
}

// Each note as the players play it: the key, the instrument copy's level and the
// velocity, with the detune and pitch bend in effect at its start.
struct Played {
  int key, velocity, tl, detune, bend;
};
std::vector<Played> PlayedOn(const cmfcheck::Parsed& p, int channel) {
  std::vector<Played> out;
  int program = -1, detune = 0, bend = 0x2000;
  for (const auto& e : p.events) {
    if ((e.status & 15) != channel) continue;
    if ((e.status & 0xF0) == 0xC0) program = e.a;
    if ((e.status & 0xF0) == 0xB0 && (e.a == 0x68 || e.a == 0x69)) detune = e.a == 0x68 ? e.b : -e.b;
    if ((e.status & 0xF0) == 0xE0) bend = e.a | e.b << 7;
    if ((e.status & 0xF0) == 0x90 && e.b > 0)
      out.push_back({e.a, e.b, p.instruments.at(program)[channel >= 12 ? 2 : 3] & 63, detune, bend});
  }
  return out;
}

TEST(Convert, VolumeIsInTheInstrumentCopyAndExactOnEachDriverFamily) {
  Song s;
  s.voices[0].notes = {{60, 2}, {60, 2}, {60, 2}, {64, 2}};
  s.voices[0].timbres = {{0, "PIANO1"}};  // carrier level 4
  s.voices[0].volumes = {{0, 0.5f}, {2, 1.0f}, {4, 0.0f}, {6, 0.98f}};
  for (const DriverTarget& f : DriverTargets()) {
    SCOPED_TRACE(IsTarget(f, "1.3") ? "1.3" : "1.1");
    auto c = ConvertChecked(fixtures::Rol(s), TestBank(), f);
    auto notes = PlayedOn(c.cmf, 0);
    ASSERT_EQ(notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); ++i) {
      int want = RolTotalLevel(4, RolVolume(s.voices[0].volumes[i].second));
      // AdPlug plays the copy's level, whatever the velocity.
      EXPECT_LE(std::abs(notes[i].tl - want), IsTarget(f, "1.3") ? 0 : 1) << i;
      EXPECT_LE(
          std::abs(LevelOn(*f.family, Sound::Melodic, static_cast<uint8_t>(notes[i].tl), notes[i].velocity) -
                   want),
          0)
          << i;
      if (IsTarget(f, "1.3")) {
        EXPECT_EQ(Driver13Offset(notes[i].velocity), 0) << i;
      }
    }
  }
}

Detune AsDetune(int signedValue) {
  return signedValue >= 0 ? Detune{0x68, static_cast<uint8_t>(signedValue)}
                          : Detune{0x69, static_cast<uint8_t>(-signedValue)};
}

// How far (cents) a note's pitch is from the ROL player's on the driver and on the
// worse of the two AdPlugs.
std::pair<double, double> CentsOff(int key, int detune, int bend, int songKey, float variation) {
  const double target = RolSemitones(songKey, RolBend(variation));
  const Detune d = AsDetune(detune);
  const uint16_t b = static_cast<uint16_t>(bend);
  return {100 * std::fabs(Semitones(DriverPitch(key, d)) - target),
          100 * std::max(std::fabs(Semitones(AdplugPitch(key, d, b)) - target),
                         std::fabs(Semitones(RewrittenAdplugPitch(key, d, b)) - target))};
}

TEST(Convert, BendsAsDetuneWithinHalfASemitoneAndPitchBendBeyond) {
  Song s;
  s.voices[0].notes = {{60, 4}, {60, 4}, {60, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  // Note 1: +0.25, then -0.8 inside it. Note 2: -0.5 -> +0.5 inside it, which the
  // detune alone nearly carries. Note 3: +0.75 -> +1, its key one up.
  s.voices[0].pitches = {{0, 1.25f}, {2, 0.2f}, {4, 0.5f}, {6, 1.5f}, {8, 1.75f}, {10, 2.0f}};
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  auto notes = PlayedOn(c.cmf, 0);
  ASSERT_EQ(notes.size(), 3u);
  const int keys[] = {60, 60, 61};
  const float starts[] = {1.25f, 0.5f, 1.75f};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].key, keys[i]);
    EXPECT_EQ(notes[i].bend, 0x2000);  // the detune reaches: no pitch bend
    auto [driver, adplug] = CentsOff(notes[i].key, notes[i].detune, notes[i].bend, 60, starts[i]);
    EXPECT_LE(driver, 3);
    EXPECT_LE(adplug, 3);
  }
  // At -0.8 the detune goes as far as the drivers go (-32/64) and a pitch-bend event
  // adds the rest for AdPlug.
  int detune = 0, bend = 0x2000;
  const uint64_t second = NoteOns(c.cmf, 0).at(1).time;
  for (const auto& e : c.cmf.events) {
    if (e.time >= second) break;
    if (e.status == 0xB0 && (e.a == 0x68 || e.a == 0x69)) detune = e.a == 0x68 ? e.b : -e.b;
    if (e.status == 0xE0) bend = e.a | e.b << 7;
  }
  EXPECT_EQ(DriverDetuneSteps(AsDetune(detune)), -32);
  EXPECT_LE(CentsOff(60, detune, bend, 60, 0.2f).second, 3);
}

TEST(Convert, DetuneMakesUpForTheRolPlayersTuning) {
  // The ROL player's A# lies 8 cents above the drivers' table, its C on it; every
  // player is to be within 3 cents of the ROL player.
  Song s;
  s.voices[0].notes = {{70, 2}, {72, 2}, {70, 2}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[0].pitches = {{4, 1.25f}};
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  auto notes = PlayedOn(c.cmf, 0);
  ASSERT_EQ(notes.size(), 3u);
  const float variations[] = {1.0f, 1.0f, 1.25f};
  for (size_t i = 0; i < 3; ++i) {
    auto [driver, adplug] =
        CentsOff(notes[i].key, notes[i].detune, notes[i].bend, s.voices[0].notes[i].first, variations[i]);
    EXPECT_LE(driver, 3) << i;
    EXPECT_LE(adplug, 3) << i;
  }
  EXPECT_GT(notes[0].detune, 0);  // A# raised
  EXPECT_EQ(notes[1].detune, 0);
  // Drum hits too: the hi-hat at 43 (G) and 57 (A), the cymbal at 50 (D, the last tom-tom).
  auto p = ConvertChecked(fixtures::Rol(PercussiveSong()), TestBank());
  std::vector<int> hh, cym;
  for (const auto& n : PlayedOn(p.cmf, 15)) hh.push_back(n.key);
  for (const auto& n : PlayedOn(p.cmf, 14)) cym.push_back(n.key);
  EXPECT_EQ(hh, (std::vector<int>{43, 57}));
  EXPECT_EQ(cym, std::vector<int>{50});
  for (int ch : {14, 15})
    for (const auto& n : PlayedOn(p.cmf, ch))
      EXPECT_LE(CentsOff(n.key, n.detune, 0x2000, n.key, 1.0f).first, 3) << n.key;
}

TEST(Convert, DrumLevelsFromVelocityInAdPlugAndFromTheCopyOnTheDriver) {
  Song s = PercussiveSong();
  s.voices[6].volumes = {{0, 0.8f}};
  s.voices[10].volumes = {{0, 0.75f}};
  s.voices[10].notes = {{70, 8}};  // a hi-hat sounding through the second snare hit
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  // (channel, instrument level, volume)
  struct Want {
    int channel;
    uint8_t tl;
    float volume;
  } wants[] = {{11, 9, 0.8f}, {12, 8, 1.0f}, {13, 5, 1.0f}, {14, 2, 1.0f}, {15, 12, 0.75f}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.channel);
    int want = RolTotalLevel(w.tl, RolVolume(w.volume));
    Sound sound = static_cast<Sound>(static_cast<int>(Sound::BD) + (w.channel - 11));
    auto notes = PlayedOn(c.cmf, w.channel);
    ASSERT_FALSE(notes.empty());
    for (const auto& n : notes) {
      EXPECT_EQ(LevelOn(*Target("1.3").family, sound, static_cast<uint8_t>(n.tl), n.velocity), want);
      EXPECT_EQ(AdplugLevel(sound, static_cast<uint8_t>(n.tl), n.velocity), want);
    }
  }
  // The second snare hit falls inside the hi-hat's note: AdPlug writes its velocity's
  // level into the hi-hat's slot, so it is the one of 52..59 nearest the hi-hat's.
  auto sd = PlayedOn(c.cmf, 12);
  ASSERT_EQ(sd.size(), 2u);
  EXPECT_EQ(AdplugPartnerLevel(sd[1].velocity), AdplugPartnerLevel(52));
}

TEST(Convert, MissingInstrumentIsNamedAndPlaysSilent) {
  Song s = MelodicSong();
  s.voices[0].timbres = {{0, "nosuch"}};
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  EXPECT_EQ(c.conversion.missing, std::vector<std::string>{"nosuch"});
  // Voice 0 still plays its notes, with every register 0 (also the connection bit,
  // which a record of zero BNK fields would set).
  auto ons = NoteOns(c.cmf, 0);
  EXPECT_EQ(ons.size(), 3u);
  int program = -1;
  for (const auto& e : c.cmf.events)
    if (e.status == 0xC0) program = e.a;
  EXPECT_EQ(c.cmf.instruments.at(program), CmfInstrument{});
}

TEST(Convert, EventsAfterAVoicesEndAndOddTimesChangeNothingAudible) {
  Song s;
  s.voices[0].notes = {{60, 4}, {61, 0}, {62, 4}};  // a zero-length note sounds nothing
  s.voices[0].timbres = {{0, "BASS1"}, {0, "PIANO1"}, {100, "BASS1"}};  // last of a tick wins
  s.voices[0].volumes = {{4, 0.5f}, {0, 1.0f}};  // out of order: sorted
  s.voices[0].pitches = {{0, 5.0f}};             // beyond 0..2: clamped to +1 semitone
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  auto ons = NoteOns(c.cmf, 0);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].a, 61);  // 60 moved up by the full semitone
  auto notes = PlayedOn(c.cmf, 0);
  EXPECT_EQ(notes[0].tl, 4);
  EXPECT_EQ(notes[1].tl, RolTotalLevel(4, RolVolume(0.5f)));
  EXPECT_EQ(c.cmf.numInstruments, 2);  // PIANO1 at two levels
}

TEST(Convert, EventListsInAnyOrderConvertAsTheirOrderedForm) {
  // Each list as written, and as the player takes it: in time order, the last event of
  // a tick, none from the voice's end (tick 12) on.
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> written, ordered;
  };
  const Case cases[] = {
      {"ordered already", {{0, 0.2f}, {5, 0.9f}}, {{0, 0.2f}, {5, 0.9f}}},
      {"one past the end", {{0, 0.2f}, {12, 0.9f}}, {{0, 0.2f}}},
      {"an earlier one after one past the end", {{5, 0.9f}, {20, 0.4f}, {0, 0.2f}}, {{0, 0.2f}, {5, 0.9f}}},
      {"two at one tick", {{0, 0.2f}, {5, 0.4f}, {5, 0.9f}}, {{0, 0.2f}, {5, 0.9f}}},
      {"reversed", {{6, 0.9f}, {5, 0.4f}, {0, 0.2f}}, {{0, 0.2f}, {5, 0.4f}, {6, 0.9f}}},
  };
  using Events = std::vector<std::pair<int, float>>;
  auto convert = [](const Events& volumes, const Events& pitches) {
    Song s;
    s.voices[0].notes = {{60, 3}, {62, 3}, {64, 3}, {65, 3}};
    s.voices[0].timbres = {{0, "PIANO1"}, {6, "BASS1"}};
    s.voices[0].volumes = volumes;
    s.voices[0].pitches = pitches;
    return ConvertChecked(fixtures::Rol(s), TestBank()).conversion.cmf;
  };
  for (const Case& c : cases) {
    Events bends = c.written;
    for (auto& e : bends) e.second *= 2;
    Events orderedBends = c.ordered;
    for (auto& e : orderedBends) e.second *= 2;
    EXPECT_EQ(convert(c.written, {}), convert(c.ordered, {})) << "volumes: " << c.what;
    EXPECT_EQ(convert({}, bends), convert({}, orderedBends)) << "pitches: " << c.what;
  }
}

TEST(Convert, ARecordWithFieldsBeyondTheirWidthsIsWarnedOfOnceWhenUsed) {
  // WIDE's modulator VIB holds 2 (one bit wide); SLOTWIDE's carrier MULT holds 0x35,
  // which a single-slot drum does not take; UNUSED is never played.
  fixtures::Record wide = fixtures::MakeRecord(10, 0);
  wide[2 + 10] = 2;
  fixtures::Record slotWide = fixtures::MakeRecord(8, 0);
  slotWide[15 + 1] = 0x35;
  fixtures::Record unused = fixtures::MakeRecord(8, 0);
  unused[2 + 9] = 0xBD;
  auto bank = fixtures::Bnk(
      {{"WIDE", wide}, {"SLOTWIDE", slotWide}, {"UNUSED", unused}, {"PLAIN", fixtures::MakeRecord(9, 0)}});
  struct Case {
    const char* what;
    std::vector<std::string> melodic, drums;  // timbres of voice 0 and 1, of SD and HH
    std::vector<std::string> warned;
  } cases[] = {
      {"in range", {"PLAIN"}, {"PLAIN"}, {}},
      {"on two voices, in two cases", {"WIDE", "wide"}, {}, {"WIDE"}},
      {"beyond only where a drum does not look", {"PLAIN"}, {"SLOTWIDE", "SLOTWIDE"}, {}},
      {"as a drum and as a melodic voice", {"SLOTWIDE"}, {"SLOTWIDE"}, {"SLOTWIDE"}},
  };
  for (const Case& c : cases) {
    Song s;
    s.melodic = false;
    for (size_t i = 0; i < c.melodic.size(); ++i) {
      s.voices[i].notes = {{60, 4}};
      s.voices[i].timbres = {{0, c.melodic[i]}};
    }
    for (size_t i = 0; i < c.drums.size(); ++i) {
      s.voices[i == 0 ? 7 : 10].notes = {{60, 4}};
      s.voices[i == 0 ? 7 : 10].timbres = {{0, c.drums[i]}};
    }
    std::vector<std::string> warned;
    for (const std::string& n : ConvertChecked(fixtures::Rol(s), bank).conversion.notes)
      if (n.find("beyond their widths") != std::string::npos) warned.push_back(n.substr(0, n.find(' ', 7)));
    std::vector<std::string> want;
    for (const std::string& w : c.warned) want.push_back("timbre " + w);
    EXPECT_EQ(warned, want) << c.what;
  }
}

TEST(Convert, ManyLevelsFitIn128RecordsAndManyTimbresAreRefused) {
  // Three timbres at every volume: some 190 levels for AdPlug, coarsened to fit.
  Song s;
  auto& voice = s.voices[0];
  voice.timbres = {{0, "PIANO1"}, {200, "BASS1"}, {400, "SNARE"}};
  for (int i = 0; i < 600; ++i) {
    voice.notes.push_back({60, 1});
    if (i % 200 < 127) voice.volumes.push_back({i, static_cast<float>(i % 200 + 1) / 127.0f});
  }
  for (const DriverTarget& f : DriverTargets()) {
    auto c = ConvertChecked(fixtures::Rol(s), TestBank(), f);
    EXPECT_LE(c.cmf.numInstruments, 128);
    ASSERT_EQ(c.conversion.notes.size(), 1u);
    EXPECT_NE(c.conversion.notes[0].find("levels rounded"), std::string::npos);
  }
  // 130 timbres of distinct registers cannot share records.
  Song many;
  std::vector<std::pair<std::string, fixtures::Record>> entries;
  for (int i = 0; i < 130; ++i) {
    // (distinct beyond their levels, which may be rounded)
    entries.push_back({"I" + std::to_string(i),
                       fixtures::MakeRecord(static_cast<uint8_t>(i % 64), 0, static_cast<uint8_t>(i / 64))});
    many.voices[0].notes.push_back({60, 1});
    many.voices[0].timbres.push_back({i, "I" + std::to_string(i)});
  }
  auto song = ReadRol(fixtures::Rol(many));
  auto bank = ReadBnk(fixtures::Bnk(entries));
  ASSERT_TRUE(song.Ok() && bank.Ok());
  auto r = Convert(song.Value(), bank.Value(), Options{});
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.Error().find("at most 128"), std::string::npos) << r.Error();
}

TEST(Convert, NineVoiceMelodicFileAndEmptySong) {
  Song s = MelodicSong();
  s.storedVoices = 9;
  auto c = ConvertChecked(fixtures::Rol(s), TestBank());
  EXPECT_EQ(NoteOns(c.cmf, 0).size(), 3u);
  Song empty;
  auto e = ConvertChecked(fixtures::Rol(empty), TestBank());
  EXPECT_EQ(e.cmf.events.size(), 2u);  // the mode controllers
  EXPECT_EQ(e.cmf.numInstruments, 1);
}

TEST(Convert, VoicesTheModeDoesNotPlaySendNothing) {
  // A melodic song plays nine voices: notes and timbres on the other two change nothing.
  Song s = MelodicSong();
  Song more = s;
  more.voices[9].notes = {{60, 4}, {62, 30}};
  more.voices[9].timbres = {{0, "PIANO1"}, {4, "NOSUCH"}};
  more.voices[10].notes = {{0, 2}, {70, 4}};
  more.voices[10].timbres = {{0, "BASS1"}};
  const Conversion played = ConvertChecked(fixtures::Rol(more), TestBank()).conversion;
  EXPECT_EQ(played.cmf, ConvertChecked(fixtures::Rol(s), TestBank()).conversion.cmf);
  EXPECT_TRUE(played.missing.empty());
}

// The songs that ship and the player's sample song, in both targets.
TEST(Convert, DemoAndSampleSongs) {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> songs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TAMBRILO_DEMO_DIR, ec))
    if (entry.path().extension() == ".ROL") songs.push_back({entry.path(), std::filesystem::path(TAMBRILO_DEMO_DIR) / "1238.BNK"});
  if (std::filesystem::exists(SharedTestdata() / "HIP_D.ROL"))
    songs.push_back({SharedTestdata() / "HIP_D.ROL", SharedTestdata() / "standard.bnk"});
  if (songs.empty()) GTEST_SKIP() << "no demo songs built and no sample data";
  for (const auto& [rolPath, bnkPath] : songs) {
    SCOPED_TRACE(rolPath.string());
    auto bytes = File(rolPath);
    auto song = ReadRol(bytes);
    ASSERT_TRUE(song.Ok()) << song.Error();
    for (const DriverTarget& f : DriverTargets()) {
      auto c = ConvertChecked(bytes, File(bnkPath), f);
      EXPECT_TRUE(c.conversion.missing.empty());
      ExpectNotesMatch(song.Value(), c.cmf);
    }
  }
}

TEST(Checker, FindsWhatIsWrongInABrokenFile) {
  auto good = ConvertChecked(fixtures::Rol(MelodicSong()), TestBank()).conversion.cmf;
  ASSERT_TRUE(cmfcheck::Check(good).empty());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"no CTMF signature", [](auto& f) { f[0] = 'X'; }},
      {"instrument count", [](auto& f) { f[0x24] = 0; }},
      {"channel-in-use byte 5", [](auto& f) { f[0x14 + 5] = 1; }},
      {"ticks per quarter", [](auto& f) { f[0x0A] ^= 1; }},
      {"reserved byte 12", [](auto& f) { f[0x28 + 12] = 1; }},
      {"file ends after a delta time", [](auto& f) { f.resize(f.size() - 3); }},
      {"data after the end of track", [](auto& f) { f.insert(f.end(), {0x00, 0x90, 60, 0}); }},
      {"note-off written as 8n", [](auto& f) { f.insert(f.end() - 4, {0x00, 0x80, 60, 0}); }},
  };
  for (const Case& c : cases) {
    auto f = good;
    c.spoil(f);
    std::string all = Join(cmfcheck::Check(f));
    EXPECT_NE(all.find(c.what), std::string::npos) << c.what << " in:\n" << all;
  }
}

TEST(Checker, TakesHeaderTextsAndFindsBadOnes) {
  auto song = ReadRol(fixtures::Rol(MelodicSong()));
  auto bank = ReadBnk(TestBank());
  ASSERT_TRUE(song && bank);
  Options opt;
  opt.title = "T", opt.composer = "Composer", opt.remarks = std::string(31, 'r');
  auto c = Convert(song.Value(), bank.Value(), opt);
  ASSERT_TRUE(c.Ok()) << c.Error();
  const std::vector<uint8_t> good = c->cmf;
  ASSERT_TRUE(cmfcheck::Check(good).empty()) << Join(cmfcheck::Check(good));
  // Texts at 0x28 ("T"), 0x2A ("Composer") and 0x33 (the remarks).
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"not printable ASCII", [](auto& f) { f[0x2B] = 0x1B; }},
      // The composer's NUL made an 'r' and the remarks started there: 32 characters.
      {"remarks of 33 bytes", [](auto& f) { f[0x32] = 'r', f[0x12] = 0x32; }},
      {"text offset lies outside", [](auto& f) { f[0x0E] = f[6], f[0x0F] = f[7]; }},
  };
  for (const Case& k : cases) {
    auto f = good;
    k.spoil(f);
    std::string all = Join(cmfcheck::Check(f));
    EXPECT_NE(all.find(k.what), std::string::npos) << k.what << " in:\n" << all;
  }
  // Texts that the header cannot take are refused by the conversion too.
  for (auto set : {+[](Options& o) { o.remarks = std::string(32, 'r'); }, +[](Options& o) { o.title = "\t"; },
                   +[](Options& o) { o.composer = std::string(256, 'c'); }}) {
    Options o;
    set(o);
    EXPECT_FALSE(Convert(song.Value(), bank.Value(), o).Ok());
  }
}
