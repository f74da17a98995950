// The conversion, through the structural checker: channels, times, notes, instruments,
// volume and pitch in both targets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "test_util.h"

using namespace rol2cmf;
using fixtures::Song;

namespace {

Song melodic_song() {
  Song s;
  s.voices[0].notes = {{60, 4}, {0, 2}, {62, 4}, {62, 4}};
  s.voices[0].timbres = {{0, "piano1"}};
  s.voices[1].notes = {{0, 8}, {36, 8}};
  s.voices[1].timbres = {{0, "BASS1"}, {8, "PIANO1"}};
  return s;
}

Song percussive_song() {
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

std::vector<uint8_t> file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path shared_testdata() { return std::filesystem::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug"; }

// Cross-check a CMF against its ROL: one note-on per sounding ROL note on the voice's
// channel, each at the rounded absolute time of its start.
void expect_notes_match(const RolSong& song, const cmfcheck::Parsed& cmf, Target target) {
  TempoMap tempo(song.basicTempo, target == Target::AdPlug ? std::min<unsigned>(song.tickBeat, 60) : song.tickBeat,
                 song.tempo);
  for (size_t v = 0; v < song.playedVoices() && v < song.voices.size(); ++v) {
    int ch = song.melodic || v < 6 ? static_cast<int>(v) : static_cast<int>(5 + v);
    std::vector<uint64_t> want;
    uint32_t t = 0;
    for (const RolNote& n : song.voices[v].notes) {
      if (n.key != 0 && n.duration > 0) want.push_back(std::llround(tempo.seconds(t) * cmf.ticksPerSecond));
      t += n.duration;
    }
    auto ons = note_ons(cmf, ch);
    ASSERT_EQ(ons.size(), want.size()) << "voice " << v;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ons[i].time, want[i]) << "voice " << v << " note " << i;
  }
}

}  // namespace

TEST(Convert, MelodicSongHeaderChannelsAndNotes) {
  Song s = melodic_song();
  s.basicTempo = 130;
  auto c = convert_checked(fixtures::rol(s), test_bank());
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
  auto ons = note_ons(p, 0);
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
  auto ons1 = note_ons(p, 1);
  ASSERT_EQ(ons1.size(), 1u);
  int lastProgram = -1;
  for (const auto& e : p.events) {
    if (e.status == 0xC1) lastProgram = e.a;
    if (e.status == 0x91 && e.b > 0) break;
  }
  EXPECT_EQ(p.instruments.at(lastProgram), cmf_record_two_op(*read_bnk(test_bank())->find("PIANO1")));
}

TEST(Convert, PercussiveSongUsesRhythmChannelsAndRolDrumPitch) {
  for (Target target : {Target::Driver, Target::AdPlug}) {
    auto c = convert_checked(fixtures::rol(percussive_song()), test_bank(), target);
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
      for (const auto& e : note_ons(p, w.channel)) keys.push_back(e.a);
      EXPECT_EQ(keys, w.keys) << "channel " << w.channel;
    }
    // Single-slot drums carry no feedback byte; the bass drum is a full two-operator record.
    for (const auto& e : p.events) {
      if ((e.status & 0xF0) == 0xC0 && (e.status & 15) >= 12) {
        EXPECT_EQ(p.instruments.at(e.a)[10], 0);
      }
    }
    expect_notes_match(read_rol(fixtures::rol(percussive_song())).value(), p, target);
  }
}

TEST(Convert, TempoChangesGiveAbsoluteRoundedTimes) {
  Song s;
  s.basicTempo = 93;
  s.tickBeat = 7;
  s.tempo = {{0, 1.0f}, {30, 1.37f}, {300, 0.61f}, {2000, 2.9f}};
  for (int i = 0; i < 1500; ++i) s.voices[0].notes.push_back({60 + i % 12, 1 + i % 5});
  s.voices[0].timbres = {{0, "PIANO1"}};
  auto bytes = fixtures::rol(s);
  auto c = convert_checked(bytes, test_bank());
  expect_notes_match(read_rol(bytes).value(), c.cmf, Target::Driver);
}

TEST(Convert, MoreThan60TicksABeatAreTimedAsEachPlayerTimesThem) {
  // 120 ticks a beat at 60 beats a minute: 1/120 s a tick nominally; AdPlug's ROL
  // player counts at most 60 ticks a beat, so 1/60 s.
  Song s;
  s.basicTempo = 60;
  s.tickBeat = 120;
  s.voices[0].notes = {{60, 120}, {62, 120}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  struct Case {
    Target target;
    uint64_t second, end;
  } cases[] = {{Target::Driver, 96, 192}, {Target::AdPlug, 192, 384}};
  for (const Case& c : cases) {
    auto r = convert_checked(fixtures::rol(s), test_bank(), c.target);
    auto ons = note_ons(r.cmf, 0);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[1].time, c.second);
    EXPECT_EQ(r.cmf.end, c.end);
  }
}

TEST(Convert, DriverTargetCarriesVolumeAsVelocityAndBendsAsDetune) {
  Song s;
  s.voices[0].notes = {{60, 2}, {60, 2}, {60, 2}, {60, 2}, {60, 2}, {60, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[0].volumes = {{0, 0.5f}, {4, 1.0f}, {6, 0.0f}};
  s.voices[0].pitches = {{2, 1.25f}, {4, 1.75f}, {6, 0.2f}, {8, 1.0f}, {11, 0.8f}};
  auto c = convert_checked(fixtures::rol(s), test_bank());
  struct Note {
    int key, velocity, controller, value;
  };
  // Before each note the detune in effect; a bend beyond half a semitone moves the key.
  std::vector<Note> notes;
  int cc = 0x68, val = 0;
  std::vector<std::pair<uint64_t, std::pair<int, int>>> midNote;
  for (const auto& e : c.cmf.events) {
    if (e.status == 0xB0 && (e.a == 0x68 || e.a == 0x69)) cc = e.a, val = e.b;
    if (e.status == 0x90 && e.b > 0) notes.push_back({e.a, e.b, cc, val});
  }
  std::vector<Note> want = {
      {60, 63, 0x68, 0},     // volume 0.5
      {60, 63, 0x68, 64},    // +0.25
      {61, 127, 0x69, 64},   // +0.75: the key one up, then -0.25
      {59, 1, 0x68, 52},     // -0.8: key -1 and +0.2; volume 0 -> velocity 1, silent record
      {60, 1, 0x68, 0},
      {60, 1, 0x68, 0},
  };
  ASSERT_EQ(notes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(notes[i].key, want[i].key) << i;
    EXPECT_EQ(notes[i].velocity, want[i].velocity) << i;
    EXPECT_EQ(notes[i].controller, want[i].controller) << i;
    EXPECT_EQ(notes[i].value, want[i].value) << i;
  }
  // The bend at tick 11 reaches the sounding note at once: -0.2 semitones.
  EXPECT_EQ(cc, 0x69);
  EXPECT_EQ(val, 52);
  // Volume 0 plays a record of the same instrument at total level 63.
  int silentPrograms = 0;
  for (const auto& r : c.cmf.instruments) silentPrograms += (r[3] & 63) == 63;
  EXPECT_EQ(silentPrograms, 1);
}

TEST(Convert, AdPlugTargetBakesVolumeIntoRecordsAndBendsAsPitchBend) {
  Song s;
  s.voices[0].notes = {{60, 2}, {60, 2}, {60, 2}, {64, 2}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[0].volumes = {{0, 0.5f}, {2, 1.0f}, {4, 0.5f}};
  s.voices[0].pitches = {{2, 1.75f}, {3, 0.5f}, {6, 1.0f}};
  auto c = convert_checked(fixtures::rol(s), test_bank(), Target::AdPlug);
  const uint8_t carrierTl = 4;
  struct Note {
    int key, velocity, level, bend;
  };
  std::vector<Note> notes;
  int program = -1, bend = 0x2000;
  for (const auto& e : c.cmf.events) {
    if (e.status == 0xC0) program = e.a;
    if (e.status == 0xE0) bend = e.a | e.b << 7;
    if (e.status == 0x90 && e.b > 0) notes.push_back({e.a, e.b, c.cmf.instruments.at(program)[3] & 63, bend});
  }
  uint8_t half = rol_total_level(carrierTl, 63);
  std::vector<Note> want = {{60, 127, half, 0x2000},
                            {60, 127, carrierTl, rol_bend(1.75f)},
                            {60, 127, half, rol_bend(0.5f)},
                            {64, 127, half, 0x2000}};
  ASSERT_EQ(notes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(notes[i].key, want[i].key) << i;
    EXPECT_EQ(notes[i].velocity, want[i].velocity) << i;
    EXPECT_EQ(notes[i].level, want[i].level) << i;
    EXPECT_EQ(notes[i].bend, want[i].bend) << i;
  }
  EXPECT_EQ(c.cmf.numInstruments, 2);  // two levels of one instrument
}

TEST(Convert, AdPlugTargetSetsDrumLevelsByVelocity) {
  Song s = percussive_song();
  s.voices[6].volumes = {{0, 0.8f}};
  s.voices[10].volumes = {{0, 0.75f}};
  auto song = read_rol(fixtures::rol(s));
  auto bank = read_bnk(test_bank());
  auto c = convert_checked(fixtures::rol(s), test_bank(), Target::AdPlug);
  // BD: the carrier's level; the snare's velocity sets the hi-hat slot to its own level.
  uint8_t bd = rol_total_level(9, rol_volume(0.8f));
  uint8_t hh = rol_total_level(12, rol_volume(0.75f));
  for (const auto& e : note_ons(c.cmf, 11)) EXPECT_EQ(adplug_drum_level(e.b), bd);
  for (const auto& e : note_ons(c.cmf, 15)) EXPECT_EQ(adplug_drum_level(e.b), hh);
  for (const auto& e : note_ons(c.cmf, 12)) EXPECT_EQ(adplug_drum_level(e.b), hh);
}

TEST(Convert, MissingInstrumentIsNamedAndPlaysSilent) {
  Song s = melodic_song();
  s.voices[0].timbres = {{0, "nosuch"}};
  auto c = convert_checked(fixtures::rol(s), test_bank());
  EXPECT_EQ(c.conversion.missing, std::vector<std::string>{"nosuch"});
  // Voice 0 still plays its notes, with every register 0 (also the connection bit,
  // which a record of zero BNK fields would set).
  auto ons = note_ons(c.cmf, 0);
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
  auto c = convert_checked(fixtures::rol(s), test_bank());
  auto ons = note_ons(c.cmf, 0);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].a, 61);  // 60 moved up by the full semitone
  EXPECT_EQ(ons[0].b, 127);
  EXPECT_EQ(ons[1].b, 63);
  EXPECT_EQ(c.cmf.numInstruments, 1);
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
  auto adplug = convert_checked(fixtures::rol(s), test_bank(), Target::AdPlug);
  EXPECT_LE(adplug.cmf.numInstruments, 128);
  ASSERT_EQ(adplug.conversion.notes.size(), 1u);
  EXPECT_NE(adplug.conversion.notes[0].find("levels rounded"), std::string::npos);
  auto driver = convert_checked(fixtures::rol(s), test_bank(), Target::Driver);
  EXPECT_TRUE(driver.conversion.notes.empty());
  // 130 timbres of distinct registers cannot share records.
  Song many;
  std::vector<std::pair<std::string, fixtures::Record>> entries;
  for (int i = 0; i < 130; ++i) {
    entries.push_back({"I" + std::to_string(i), fixtures::record(static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 64))});
    many.voices[0].notes.push_back({60, 1});
    many.voices[0].timbres.push_back({i, "I" + std::to_string(i)});
  }
  auto song = read_rol(fixtures::rol(many));
  auto bank = read_bnk(fixtures::bnk(entries));
  ASSERT_TRUE(song.ok() && bank.ok());
  auto r = convert(song.value(), bank.value(), Options{});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("at most 128"), std::string::npos) << r.error();
}

TEST(Convert, NineVoiceMelodicFileAndEmptySong) {
  Song s = melodic_song();
  s.storedVoices = 9;
  auto c = convert_checked(fixtures::rol(s), test_bank());
  EXPECT_EQ(note_ons(c.cmf, 0).size(), 3u);
  Song empty;
  auto e = convert_checked(fixtures::rol(empty), test_bank());
  EXPECT_EQ(e.cmf.events.size(), 2u);  // the mode controllers
  EXPECT_EQ(e.cmf.numInstruments, 1);
}

// The songs that ship and the player's sample song, in both targets.
TEST(Convert, DemoAndSampleSongs) {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> songs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TAMBRILO_DEMO_DIR, ec))
    if (entry.path().extension() == ".ROL") songs.push_back({entry.path(), std::filesystem::path(TAMBRILO_DEMO_DIR) / "1238.BNK"});
  if (std::filesystem::exists(shared_testdata() / "HIP_D.ROL"))
    songs.push_back({shared_testdata() / "HIP_D.ROL", shared_testdata() / "standard.bnk"});
  if (songs.empty()) GTEST_SKIP() << "no demo songs built and no sample data";
  for (const auto& [rolPath, bnkPath] : songs) {
    SCOPED_TRACE(rolPath.string());
    auto bytes = file(rolPath);
    auto song = read_rol(bytes);
    ASSERT_TRUE(song.ok()) << song.error();
    for (Target t : {Target::Driver, Target::AdPlug}) {
      auto c = convert_checked(bytes, file(bnkPath), t);
      EXPECT_TRUE(c.conversion.missing.empty());
      expect_notes_match(song.value(), c.cmf, t);
    }
  }
}

TEST(Checker, FindsWhatIsWrongInABrokenFile) {
  auto good = convert_checked(fixtures::rol(melodic_song()), test_bank()).conversion.cmf;
  ASSERT_TRUE(cmfcheck::check(good).empty());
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
    std::string all = join(cmfcheck::check(f));
    EXPECT_NE(all.find(c.what), std::string::npos) << c.what << " in:\n" << all;
  }
}
