// --info's account of what no CMF carries.
#include <gtest/gtest.h>

#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/players/info.h"
#include "rol2cmf/players/pitch.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using namespace rol2cmf;
using fixtures::Song;

TEST(Info, CountsWhatNoCmfCarries) {
  fixtures::Record vib = fixtures::MakeRecord(10, 0), trem = fixtures::MakeRecord(10, 0),
                   carAm = fixtures::MakeRecord(10, 0);
  vib[2 + 10] = 1;    // modulator VIB
  trem[15 + 9] = 1;   // carrier AM
  carAm[15 + 9] = 1;  // carrier AM: a single-slot drum plays only the modulator
  auto bank = ReadBnk(
      fixtures::Bnk({{"VIB", vib}, {"TREM", trem}, {"PLAIN", fixtures::MakeRecord(1, 1)}, {"SNARE", carAm}}));
  ASSERT_TRUE(bank.Ok());
  Song s;
  s.melodic = false;
  s.voices[0].notes = {{60, 4}, {0, 2}, {62, 4}, {64, 4}, {65, 4}};
  s.voices[0].timbres = {{0, "vib"}, {6, "PLAIN"}, {10, "trem"}};
  // Inside the first note (counted), at a note's start, in a rest, a repeat of the
  // same volume inside a note (not counted), and one more inside the last note.
  s.voices[0].volumes = {{2, 0.5f}, {6, 0.7f}, {5, 0.2f}, {8, 0.7f}, {15, 0.3f}};
  // A glide to +0.9 inside the first note (beyond the drivers' reach around the key it
  // starts on), +0.3 inside the second (within it), an attack at -0.8 (the key moves,
  // no glide), and a bend on a drum (the ROL player ignores it).
  s.voices[0].pitches = {{0, 1.0f}, {2, 1.9f}, {6, 1.0f}, {7, 1.3f}, {14, 0.2f}};
  s.voices[7].notes = {{60, 2}};
  s.voices[7].timbres = {{0, "SNARE"}};
  s.voices[7].pitches = {{1, 2.0f}};
  auto song = ReadRol(fixtures::Rol(s));
  ASSERT_TRUE(song.Ok());
  Uncarried u = FindUncarried(song.Value(), &bank.Value());
  EXPECT_EQ(u.depthNotes, 3u);  // the first note, and the two from tick 10
  EXPECT_EQ(u.volumeInsideNotes, 2u);
  EXPECT_EQ(u.glidesBeyondReach, 1u);
  EXPECT_NEAR(u.largestGap, RolSemitones(60, RolBend(1.9f)) - (60 + 31.0 / 64), 1e-9);
  std::string text = DescribeSong(song.Value(), &bank.Value(), "B.BNK");
  EXPECT_NE(
      text.find("vibrato and tremolo: 3 notes use instruments with them; CMF drivers from 1.20 on play these "
                "deeper than the song"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("volume changes inside notes: 2 (a CMF note keeps"), std::string::npos) << text;
  EXPECT_NE(text.find("glides beyond the drivers' detune reach: 1, the largest by 4"), std::string::npos)
      << text;
  EXPECT_EQ(FindUncarried(song.Value(), nullptr).depthNotes, 0u);
}

// The ROL player keeps time up to its most ticks a beat; --info notes a song beyond it.
TEST(Info, NotesTheRolPlayersSlowerSongs) {
  constexpr std::string_view kNote = "note: AdPlug plays songs of more than 60 ticks a beat slower\n";
  for (int tickBeat : {kRolPlayerMostTicksBeat, kRolPlayerMostTicksBeat + 1}) {
    Song s;
    s.tickBeat = static_cast<uint16_t>(tickBeat);
    s.voices[0].notes = {{60, 4}};
    auto song = ReadRol(fixtures::Rol(s));
    ASSERT_TRUE(song.Ok());
    bool noted = DescribeSong(song.Value(), nullptr, "").find(kNote) != std::string::npos;
    EXPECT_EQ(noted, tickBeat > 60) << tickBeat;
  }
}
