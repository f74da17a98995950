// The ROL and BNK writers against their readers: what is written reads back as it was,
// for a table of songs and banks at the edges of the formats and for random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "bnk.h"
#include "rol.h"

using namespace rol2cmf;

namespace {

// Random parts from a fixed seed: the same songs on every machine (raw engine output,
// no distribution whose algorithm a library may choose).
struct Random {
  std::mt19937 engine{20261224};
  uint32_t below(uint32_t n) { return engine() % n; }
  float number() {
    // Any finite float, odd ones included (negative, tiny, huge).
    for (;;) {
      uint32_t bits = engine();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      if (std::isfinite(f)) return below(4) ? static_cast<float>(below(2001)) / 1000.0f : f;
    }
  }
  std::string name(size_t longest) {
    std::string s(below(static_cast<uint32_t>(longest) + 1), ' ');
    for (char& c : s) c = static_cast<char>(1 + below(255));  // any byte but NUL
    return s;
  }
};

std::vector<RolValueEvent> values(Random& r, size_t most) {
  std::vector<RolValueEvent> v(r.below(static_cast<uint32_t>(most) + 1));
  for (auto& e : v) e = {r.below(65536), r.number()};
  return v;
}

RolSong random_song(Random& r) {
  RolSong s;
  if (r.below(2)) s.signature = r.name(40);
  s.tickBeat = static_cast<uint16_t>(1 + r.below(65535));
  s.beatMeasure = static_cast<uint16_t>(r.below(65536));
  s.melodic = r.below(2);
  s.basicTempo = std::fabs(r.number()) + 1.0f;
  s.tempo = values(r, 20);
  s.voices.resize(s.melodic && r.below(2) ? 9 : 11);
  for (RolVoice& v : s.voices) {
    uint32_t sum = 0;
    for (uint32_t n = r.below(30); n > 0; --n) {
      // Zero-length notes too, though not last: the reader stops at the declared length.
      RolNote note{static_cast<int>(r.below(65536)) - 32768, n > 1 && r.below(8) == 0 ? 0 : 1 + r.below(300)};
      v.notes.push_back(note);
      sum += note.duration;
    }
    // The declared length may end anywhere inside the last note.
    if (!v.notes.empty()) v.declaredTicks = sum - r.below(v.notes.back().duration);
    v.timbres.resize(r.below(6));
    for (auto& t : v.timbres) t = {r.below(65536), r.name(9)};
    v.volumes = values(r, 8);
    v.pitches = values(r, 8);
  }
  return s;
}

void expect_round_trip(const RolSong& song, const std::string& what) {
  std::vector<size_t> ends;
  std::vector<uint8_t> bytes = write_rol(song, &ends);
  EXPECT_EQ(ends.size(), 2 + 4 * song.voices.size()) << what;
  EXPECT_EQ(ends.back(), bytes.size()) << what;
  auto back = read_rol(bytes);
  ASSERT_TRUE(back.ok()) << what << ": " << back.error();
  EXPECT_TRUE(back.value() == song) << what;
  EXPECT_EQ(write_rol(back.value()), bytes) << what;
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
  full.tempo = {{0, 1.0f}, {8, 0.01f}, {8, 10.0f}, {65535, 2.5f}};
  for (size_t i = 0; i < 11; ++i) {
    RolVoice& v = full.voices[i];
    v.notes = {{60, 2}, {0, 1}, {107, 65532}};
    v.declaredTicks = 65535;
    v.timbres = {{0, "PIANO1"}, {3, "eightchr"}, {4, "ninechars"}, {5, ""}};
    v.volumes = {{0, 0.0f}, {1, 1.0f}, {2, -0.5f}};
    v.pitches = {{0, 1.0f}, {9, 2.0f}};
  }
  RolSong oddNotes = empty;
  oddNotes.voices[0].notes = {{-1, 0}, {32767, 2}, {-32768, 5}};
  oddNotes.voices[0].declaredTicks = 3;  // inside the last note: the reader takes it whole
  oddNotes.signature = "";

  const std::pair<const char*, const RolSong*> cases[] = {
      {"empty", &empty}, {"nine voices", &nine}, {"every kind of event", &full}, {"odd notes", &oddNotes}};
  for (const auto& [what, song] : cases) expect_round_trip(*song, what);

  Random r;
  for (int i = 0; i < 200; ++i) expect_round_trip(random_song(r), "random song " + std::to_string(i));
}

TEST(RolFormat, ZeroDeclaredTicksWritesTheNotesLength) {
  RolSong s;
  s.tickBeat = 4, s.basicTempo = 120;
  s.voices.resize(11);
  s.voices[2].notes = {{60, 3}, {0, 4}};
  auto back = read_rol(write_rol(s));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->voices[2].declaredTicks, 7u);
  EXPECT_EQ(back->voices[2].notes, s.voices[2].notes);
}

TEST(BnkFormat, ReadGivesBackEachNamesFirstEntry) {
  Random r;
  auto instrument = [&] {
    std::array<uint8_t, 30> b;
    for (uint8_t& x : b) x = static_cast<uint8_t>(r.below(256));
    return decode_bnk_record(b);
  };
  std::vector<std::vector<BankEntry>> banks = {
      {},
      {{"PIANO1", instrument()}},
      {{"zz", instrument()}, {"Piano1", instrument()}, {"AA", instrument()}, {"eightchr", instrument()}},
      {{"SAME", instrument()}, {"same", instrument()}, {"Same", instrument()}},  // the first wins
  };
  for (int i = 0; i < 50; ++i) {
    std::vector<BankEntry>& b = banks.emplace_back(r.below(40));
    for (BankEntry& e : b) e = {r.name(8), instrument()};
    for (BankEntry& e : b)
      if (e.name.empty()) e.name = "X";  // an empty name is no record
  }
  for (size_t i = 0; i < banks.size(); ++i) {
    SCOPED_TRACE("bank " + std::to_string(i));
    std::map<std::string, BnkInstrument> want;
    for (const BankEntry& e : banks[i]) want.emplace(upper(e.name), e.instrument);
    for (uint32_t at : {20u, 28u, 100u}) {
      auto back = read_bnk(write_bnk(banks[i], at));
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_TRUE(back->instruments == want) << "name list at " << at;
    }
  }
  for (int i = 0; i < 100; ++i) {
    std::array<uint8_t, 30> b;
    for (uint8_t& x : b) x = static_cast<uint8_t>(r.below(256));
    EXPECT_EQ(encode_bnk_record(decode_bnk_record(b)), b);
  }
}

TEST(BnkFormat, NameListSortedIgnoringCaseDataInTheOrderGiven) {
  std::vector<BankEntry> in = {{"zz", {}}, {"Piano1", {}}, {"AA", {}}, {"eightchr", {}}};
  for (size_t i = 0; i < in.size(); ++i) in[i].instrument.mod.tl = static_cast<uint8_t>(i + 1);
  std::vector<uint16_t> records;
  auto back = read_bnk_entries(write_bnk(in), &records);
  ASSERT_TRUE(back.ok()) << back.error();
  std::vector<std::string> names;
  for (const BankEntry& e : back.value()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AA", "eightchr", "Piano1", "zz"}));
  EXPECT_EQ(records, (std::vector<uint16_t>{2, 3, 1, 0}));
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(back.value()[i].instrument, in[records[i]].instrument);
}
