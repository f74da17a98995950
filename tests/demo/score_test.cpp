// The score notation: notes, repeats, event lists and the errors a bad score gives.
#include <gtest/gtest.h>

#include "demo/score.h"

using namespace tambrilo;

using score::Score;
using score::Voice;

namespace {

using Notes = std::vector<std::pair<int, int>>;

// A refused text fails the test with the parser's message, but EXPECT_TRUE does not stop it, so
// the caller still compares whatever notes were gathered. Each pair is pitch and length, with
// pitch 0 for a rest.
Notes NotesOf(const std::string& text, int transpose = 0) {
  Voice v;
  std::string error;
  EXPECT_TRUE(score::AddNotes(v, text, error, transpose)) << text << ": " << error;
  return v.notes;
}

}  // namespace

// Pitches follow 12 * (octave + 1) + semitone, so C4 is 60, A0 is 12 + 9 = 21 and B7 is 96 + 11 =
// 107. A repeat after a bar line covers the notes since the previous bar line, or since the start
// of the text or group, and its number is the total of playings: D4 E4 before |*3 stands three
// times. Inner groups are written out before the outer one repeats.
TEST(ScoreNotes, NamesOctavesRestsAndRepeats) {
  struct Case {
    const char* text;
    Notes notes;
  } cases[] = {
      {"C4:4 C#4:2 Db4:2 B3:1 A0:3 B7:5", {{60, 4}, {61, 2}, {61, 2}, {59, 1}, {21, 3}, {107, 5}}},
      {"R:2 R:3 | R:1 C4:1", {{0, 6}, {60, 1}}},  // rests in a row are one rest
      {"C4:1|D4:1|", {{60, 1}, {62, 1}}},           // bar lines against the notes
      {"C4:1 | D4:1 E4:1 |*3 F4:1", {{60, 1}, {62, 1}, {64, 1}, {62, 1}, {64, 1}, {62, 1}, {64, 1}, {65, 1}}},
      {"[ C4:1 | D4:1 |*2 ]*2", {{60, 1}, {62, 1}, {62, 1}, {60, 1}, {62, 1}, {62, 1}}},
      {"[ C4:1 [ D4:1 ]*2 ]*2 R:1", {{60, 1}, {62, 1}, {62, 1}, {60, 1}, {62, 1}, {62, 1}, {0, 1}}},
      {"R:4 |*2 C4:1", {{0, 8}, {60, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(NotesOf(c.text), c.notes) << c.text;
  // Twelve semitones down takes C4 from 60 to 48 and G3 from 55 to 43; the rest must keep its 0,
  // which marks it as a rest.
  EXPECT_EQ(NotesOf("C4:1 R:1 G3:2", -12), (Notes{{48, 1}, {0, 1}, {43, 2}}));
}

// The texts probe one rule each: the note letter, a missing or zero length, a missing octave,
// octaves just outside 0 to 7, trailing characters, unmatched brackets and repeat counts that are
// absent, zero or no number.
TEST(ScoreNotes, BadWordsAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"H4:1", "bad note 'H4:1'"},       {"C4", "bad note 'C4'"},          {"C4:0", "bad note 'C4:0'"},
      {"C:4", "bad note 'C:4'"},         {"C8:1", "bad note 'C8:1'"},      {"C4:1x", "bad note 'C4:1x'"},
      {"B-1:1", "bad note 'B-1:1'"},     {"[ C4:1", "'[' without"},        {"C4:1 ]*2", "bad repeat ']*2'"},
      {"[ C4:1 ]", "']' without '*N'"},  {"C4:1 |*0", "bad repeat '|*0'"}, {"R:1 |*x", "bad repeat '|*'"},
  };
  for (const Case& c : cases) {
    Voice v;
    std::string error;
    EXPECT_FALSE(score::AddNotes(v, c.text, error)) << c.text;
    // Looks for a piece of the message, so an entry such as "'[' without" leaves the rest of the
    // wording free.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

TEST(ScoreFile, HeaderVoicesEventsAndComments) {
  // In the volumes line, 0..6/2 means times 0, 2, 4 and 6, both ends included, and 1..7/2 means 1,
  // 3, 5 and 7, so the two ranges have to be interleaved by time.
  const char* text =
      "# a song\n"
      "mode percussive\n"
      "ticks-per-beat 8\n"
      "tempo 96.5   # beats a minute\n"
      "tempo-changes 0:1 64:1.25\n"
      "voice 10\n"
      "timbres 0:HIHAT 8:hihat2\n"
      "volumes 0..6/2:0.5 1..7/2:0.75 9:1\n"
      "pitches 0:1 4:1.1\n"
      "notes [ F#4:1 R:1 |\n"
      "notes ]*2 F#4:2\n";
  Score s;
  std::string error;
  // ASSERT ends the test here, as the checks below mean nothing for a score that was refused.
  ASSERT_TRUE(score::Parse(text, s, error)) << error;
  EXPECT_FALSE(s.melodic);
  EXPECT_EQ(s.tickBeat, 8);
  EXPECT_EQ(s.tempo, 96.5f);
  EXPECT_EQ(s.tempos, (std::vector<std::pair<int, float>>{{0, 1.0f}, {64, 1.25f}}));
  const Voice& v = s.voices[10];
  EXPECT_EQ(v.timbres, (std::vector<std::pair<int, std::string>>{{0, "HIHAT"}, {8, "hihat2"}}));
  // Ranges go in time order, and a group may run over several lines.
  EXPECT_EQ(v.volumes, (std::vector<std::pair<int, float>>{
                           {0, 0.5f}, {1, 0.75f}, {2, 0.5f}, {3, 0.75f}, {4, 0.5f}, {5, 0.75f}, {6, 0.5f}, {7, 0.75f}, {9, 1.0f}}));
  // Compared exactly: the parsed number has to be the same float as the literal 1.1f.
  EXPECT_EQ(v.pitches, (std::vector<std::pair<int, float>>{{0, 1.0f}, {4, 1.1f}}));
  // F#4 is 66. The group opened on the first notes line closes on the second, giving note and rest
  // twice, then the longer note.
  EXPECT_EQ(v.notes, (Notes{{66, 1}, {0, 1}, {66, 1}, {0, 1}, {66, 2}}));
  EXPECT_TRUE(s.voices[0].notes.empty());
}

TEST(ScoreFile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"mode loud\n", "line 1: mode is melodic or percussive"},
      {"\ntempo 0\n", "line 2: bad tempo"},
      {"ticks-per-beat 0\n", "line 1: bad ticks per beat"},
      {"notes C4:1\n", "line 1: 'notes' before the first voice"},
      {"voice 11\n", "line 1: voices are 0 to 10"},
      {"voice 0\nvolumes 3:x\n", "line 2: bad event '3:x'"},
      {"voice 0\nvolumes 6..2/1:1\n", "line 2: event time out of"},
      {"voice 0\npitches 0..4:1\n", "line 2: bad event range"},
      {"voice 0\ntimbres 0:NINECHARS\n", "line 2: bad timbre event"},
      {"voice 0\nlouder\n", "line 2: unknown word 'louder'"},
      {"voice 3\nnotes C4:1 X\n", "voice 3: bad note 'X'"},
  };
  for (const Case& c : cases) {
    Score s;
    std::string error;
    EXPECT_FALSE(score::Parse(c.text, s, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

// ToRol must put an event at time 0 where a track has none: voice 0's volumes begin at 4 and get a
// 1.0 in front, while voice 7's timbre at 0 stays alone. The default timbre depends on the voice,
// here PIANO1 for 0 and CYMBAL for 9 in a percussive song.
TEST(ScoreFile, TheSongStartsEveryTrackWithAnEvent) {
  Score s;
  s.melodic = false;
  s.voices[0].volumes = {{4, 0.5f}};
  s.voices[7].timbres = {{0, "MYSNARE"}};
  rol2cmf::RolSong r = score::ToRol(s);
  // ASSERT, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(r.voices.size(), 11u);
  EXPECT_EQ(r.tempo.front(), (rol2cmf::RolValueEvent{0, 1.0f}));
  EXPECT_EQ(r.voices[0].timbres.front().name, "PIANO1");
  EXPECT_EQ(r.voices[0].volumes, (std::vector<rol2cmf::RolValueEvent>{{0, 1.0f}, {4, 0.5f}}));
  EXPECT_EQ(r.voices[7].timbres, (std::vector<rol2cmf::RolTimbreEvent>{{0, "MYSNARE"}}));
  EXPECT_EQ(r.voices[9].timbres.front().name, "CYMBAL");
  EXPECT_EQ(r.voices[9].pitches, (std::vector<rol2cmf::RolValueEvent>{{0, 1.0f}}));
}
