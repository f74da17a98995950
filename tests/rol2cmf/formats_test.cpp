// The ROL and BNK writers against their readers: what is written reads back as it was,
// for a table of songs and banks at the edges of the formats and for random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"

using namespace tambrilo;

using namespace rol2cmf;

namespace {

// Random parts from a fixed seed: the same songs on every machine (raw engine output,
// no distribution whose algorithm a library may choose).
struct Random {
  // Each draw advances this one engine, so a value depends on the number and order of the draws
  // before it; an extra draw changes everything generated after it.
  std::mt19937 engine{20261224};
  // Gives 0 to n - 1. n must not be 0, since the modulus would then divide by zero.
  uint32_t Below(uint32_t n) { return engine() % n; }
  float Number() {
    // Any finite float, odd ones included (negative, tiny, huge).
    for (;;) {
      // Any 32-bit pattern can come up; infinities and NaNs are drawn again. A NaN never equals
      // itself, so a song holding one could not pass a comparison by value.
      uint32_t bits = engine();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      if (std::isfinite(f)) return Below(4) ? static_cast<float>(Below(2001)) / 1000.0f : f;
    }
  }
  std::string Name(size_t longest) {
    std::string s(Below(static_cast<uint32_t>(longest) + 1), ' ');
    for (char& c : s) c = static_cast<char>(1 + Below(255));  // any byte but NUL
    return s;
  }
};

std::vector<RolValueEvent> Values(Random& r, size_t most) {
  std::vector<RolValueEvent> v(r.Below(static_cast<uint32_t>(most) + 1));
  // Times are neither sorted nor unique, so the round trip must keep events in the order given.
  // Braces evaluate left to right, which fixes the time's draw before the value's.
  for (auto& e : v) e = {r.Below(65536), r.Number()};
  return v;
}

RolSong RandomSong(Random& r) {
  RolSong s;
  if (r.Below(2)) s.signature = r.Name(40);
  s.tickBeat = static_cast<uint16_t>(1 + r.Below(65535));
  s.beatMeasure = static_cast<uint16_t>(r.Below(65536));
  s.melodic = r.Below(2);
  s.basicTempo = std::fabs(r.Number()) + 1.0f;
  s.tempo = Values(r, 20);
  // Only melodic songs may get nine voices; the others keep all eleven.
  s.voices.resize(s.melodic && r.Below(2) ? 9 : 11);
  for (RolVoice& v : s.voices) {
    uint32_t sum = 0;
    for (uint32_t n = r.Below(30); n > 0; --n) {
      // Zero-length notes too, though not last: the reader stops at the declared length.
      RolNote note{static_cast<int>(r.Below(65536)) - 32768, n > 1 && r.Below(8) == 0 ? 0 : 1 + r.Below(300)};
      // The last note (n == 1) lasts at least 1 tick, so the Below on its duration further down
      // never gets 0. With durations 5 and 10 the declared length falls between 6 and 15, past the
      // first note's end, so the reader still needs the second.
      v.notes.push_back(note);
      sum += note.duration;
    }
    // The declared length may end anywhere inside the last note.
    if (!v.notes.empty()) v.declaredTicks = sum - r.Below(v.notes.back().duration);
    v.timbres.resize(r.Below(6));
    for (auto& t : v.timbres) t = {r.Below(65536), r.Name(9)};
    v.volumes = Values(r, 8);
    v.pitches = Values(r, 8);
  }
  return s;
}

// Expects one boundary each for the header and the tempo track and four per voice: 46 for eleven
// voices, 38 for nine.
void ExpectRoundTrip(const RolSong& song, const std::string& what) {
  std::vector<size_t> ends;
  std::vector<uint8_t> bytes = WriteRol(song, &ends);
  EXPECT_EQ(ends.size(), 2 + 4 * song.voices.size()) << what;
  EXPECT_EQ(ends.back(), bytes.size()) << what;
  auto back = ReadRol(bytes);
  // A failed ASSERT returns from this helper only, so the caller goes on to its next song.
  ASSERT_TRUE(back.Ok()) << what << ": " << back.Error();
  EXPECT_TRUE(back.Value() == song) << what;
  // Comparing bytes also tells apart what float equality does not, such as 0.0 and -0.0.
  EXPECT_EQ(WriteRol(back.Value()), bytes) << what;
}

}  // namespace

TEST(RolFormat, ReadGivesBackWhatWasWritten) {
  RolSong empty;
  empty.tickBeat = 4, empty.basicTempo = 120;
  empty.voices.resize(11);

  RolSong nine = empty;
  nine.voices.resize(9);

  RolSong full = empty;
  full.melodic = false;
  full.beatMeasure = 3;
  full.basicTempo = 87.5f;
  // Two events share tick 8; both must survive, in this order.
  full.tempo = {{0, 1.0f}, {8, 0.01f}, {8, 10.0f}, {65535, 2.5f}};
  for (size_t i = 0; i < 11; ++i) {
    RolVoice& v = full.voices[i];
    // The durations add up to 65535, the largest 16-bit value.
    v.notes = {{60, 2}, {0, 1}, {107, 65532}};
    v.declaredTicks = 65535;
    v.timbres = {{0, "PIANO1"}, {3, "eightchr"}, {4, "ninechars"}, {5, ""}};
    v.volumes = {{0, 0.0f}, {1, 1.0f}, {2, -0.5f}};
    v.pitches = {{0, 1.0f}, {9, 2.0f}};
  }
  RolSong oddNotes = empty;
  // Keys at both ends of the signed 16-bit range. The first two notes reach tick 2, short of the
  // declared 3, so the third is still read and ends at 7.
  oddNotes.voices[0].notes = {{-1, 0}, {32767, 2}, {-32768, 5}};
  oddNotes.voices[0].declaredTicks = 3;  // inside the last note: the reader takes it whole
  oddNotes.signature = "";

  const std::pair<const char*, const RolSong*> cases[] = {
      {"empty", &empty}, {"nine voices", &nine}, {"every kind of event", &full}, {"odd notes", &oddNotes}};
  for (const auto& [what, song] : cases) ExpectRoundTrip(*song, what);

  Random r;
  for (int i = 0; i < 200; ++i) ExpectRoundTrip(RandomSong(r), "random song " + std::to_string(i));
}

TEST(RolFormat, ZeroDeclaredTicksWritesTheNotesLength) {
  RolSong s;
  s.tickBeat = 4, s.basicTempo = 120;
  s.voices.resize(11);
  s.voices[2].notes = {{60, 3}, {0, 4}};
  auto back = ReadRol(WriteRol(s));
  ASSERT_TRUE(back.Ok()) << back.Error();
  // The length comes back as 3 + 4 = 7 where the song left it unset, so this song cannot go
  // through ExpectRoundTrip.
  EXPECT_EQ(back->voices[2].declaredTicks, 7u);
  EXPECT_EQ(back->voices[2].notes, s.voices[2].notes);
}

TEST(BnkFormat, ReadGivesBackEachNamesFirstEntry) {
  Random r;
  auto instrument = [&] {
    std::array<uint8_t, 30> b;
    for (uint8_t& x : b) x = static_cast<uint8_t>(r.Below(256));
    return DecodeBnkRecord(b);
  };
  std::vector<std::vector<BankEntry>> banks = {
      {},
      {{"PIANO1", instrument()}},
      {{"zz", instrument()}, {"Piano1", instrument()}, {"AA", instrument()}, {"eightchr", instrument()}},
      {{"SAME", instrument()}, {"same", instrument()}, {"Same", instrument()}},  // the first wins
  };
  for (int i = 0; i < 50; ++i) {
    std::vector<BankEntry>& b = banks.emplace_back(r.Below(40));
    for (BankEntry& e : b) e = {r.Name(8), instrument()};
    for (BankEntry& e : b)
      if (e.name.empty()) e.name = "X";  // an empty name is no record
  }
  for (size_t i = 0; i < banks.size(); ++i) {
    SCOPED_TRACE("bank " + std::to_string(i));
    std::map<std::string, BnkInstrument> want;
    // emplace leaves an existing key alone, so of SAME, same and Same, one key in upper case, the
    // first instrument stays.
    for (const BankEntry& e : banks[i]) want.emplace(Upper(e.name), e.instrument);
    for (uint32_t at : {20u, 28u, 100u}) {
      auto back = ReadBnk(WriteBnk(banks[i], at));
      ASSERT_TRUE(back.Ok()) << back.Error();
      EXPECT_TRUE(back->instruments == want) << "name list at " << at;
    }
  }
  // The opposite direction: arbitrary record bytes must survive decoding and encoding, so decoding
  // may drop or clamp nothing.
  for (int i = 0; i < 100; ++i) {
    std::array<uint8_t, 30> b;
    for (uint8_t& x : b) x = static_cast<uint8_t>(r.Below(256));
    EXPECT_EQ(EncodeBnkRecord(DecodeBnkRecord(b)), b);
  }
}

TEST(BnkFormat, NameListSortedIgnoringCaseDataInTheOrderGiven) {
  std::vector<BankEntry> in = {{"zz", {}}, {"Piano1", {}}, {"AA", {}}, {"eightchr", {}}};
  // Marks each instrument with its input position, 1 to 4, so a mismatched name and record show up
  // below.
  for (size_t i = 0; i < in.size(); ++i) in[i].instrument.mod.tl = static_cast<uint8_t>(i + 1);
  std::vector<uint16_t> records;
  auto back = ReadBnkEntries(WriteBnk(in), &records);
  ASSERT_TRUE(back.Ok()) << back.Error();
  std::vector<std::string> names;
  for (const BankEntry& e : back.Value()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AA", "eightchr", "Piano1", "zz"}));
  // Each number is the entry's place in the input: AA was third, hence 2, and zz first, hence 0.
  EXPECT_EQ(records, (std::vector<uint16_t>{2, 3, 1, 0}));
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(back.Value()[i].instrument, in[records[i]].instrument);
}
