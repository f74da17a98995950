// --info's account of what no CMF carries.
#include <gtest/gtest.h>

#include "info.h"
#include "test_util.h"

using namespace rol2cmf;
using fixtures::Song;

TEST(Info, CountsWhatNoCmfCarries) {
  fixtures::Record vib = fixtures::record(10, 0), trem = fixtures::record(10, 0), carAm = fixtures::record(10, 0);
  vib[2 + 10] = 1;    // modulator VIB
  trem[15 + 9] = 1;   // carrier AM
  carAm[15 + 9] = 1;  // carrier AM: a single-slot drum plays only the modulator
  auto bank = read_bnk(fixtures::bnk({{"VIB", vib}, {"TREM", trem}, {"PLAIN", fixtures::record(1, 1)}, {"SNARE", carAm}}));
  ASSERT_TRUE(bank.ok());
  Song s;
  s.melodic = false;
  s.voices[0].notes = {{60, 4}, {0, 2}, {62, 4}, {64, 4}, {65, 4}};
  s.voices[0].timbres = {{0, "vib"}, {6, "PLAIN"}, {10, "trem"}};
  // Inside the first note (counted), at a note's start, in a rest, a repeat of the
  // same volume inside a note (not counted), and one more inside the last note.
  s.voices[0].volumes = {{2, 0.5f}, {6, 0.7f}, {5, 0.2f}, {8, 0.7f}, {15, 0.3f}};
  s.voices[7].notes = {{60, 2}};
  s.voices[7].timbres = {{0, "SNARE"}};
  auto song = read_rol(fixtures::rol(s));
  ASSERT_TRUE(song.ok());
  Uncarried u = uncarried(song.value(), &bank.value());
  EXPECT_EQ(u.depthNotes, 3u);  // the first note, and the two from tick 10
  EXPECT_EQ(u.volumeInsideNotes, 2u);
  std::string text = describe_song(song.value(), &bank.value(), "B.BNK");
  EXPECT_NE(text.find("vibrato and tremolo: 3 notes"), std::string::npos) << text;
  EXPECT_NE(text.find("volume changes inside notes: 2 (a CMF note keeps"), std::string::npos) << text;
  EXPECT_EQ(uncarried(song.value(), nullptr).depthNotes, 0u);
}
