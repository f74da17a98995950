// Malformed songs and banks: each gives its own error, never a crash or a huge
// allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using namespace rol2cmf;
using fixtures::Song;

namespace {
// Every voice has something in each of its tracks, so a cut at any track's end leaves data
// missing. The offsets in EachMalformedFieldGivesItsError count on these two tempo events and on
// three notes a voice; change them together.
Song SmallPercussive() {
  Song s;
  s.melodic = false;
  s.tempo = {{0, 1.0f}, {8, 1.5f}};
  for (int v = 0; v < 11; ++v) {
    s.voices[v].notes = {{60, 2}, {0, 1}, {62, 3}};
    s.voices[v].timbres = {{0, "PIANO1"}};
    s.voices[v].volumes = {{0, 0.9f}};
    s.voices[v].pitches = {{0, 1.0f}, {2, 1.1f}};
  }
  return s;
}

// Low byte first, as the formats store their words. There is no bounds check: at + 1 must lie
// inside the file.
void Patch16(std::vector<uint8_t>& f, size_t at, unsigned v) {
  f[at] = v & 0xFF;
  f[at + 1] = v >> 8 & 0xFF;
}
// Copies the float's bits unchanged, so a NaN arrives in the file as a NaN.
void PatchFloat(std::vector<uint8_t>& f, size_t at, float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  for (int i = 0; i < 4; ++i) f[at + i] = b >> (8 * i) & 0xFF;
}
}  // namespace

TEST(RolInput, TruncatedAtEverySectionBoundaryAndInsideEach) {
  std::vector<size_t> ends;
  auto full = fixtures::Rol(SmallPercussive(), &ends);
  ASSERT_TRUE(ReadRol(full).Ok());
  ASSERT_EQ(ends.back(), full.size());
  // Cuts inside the version words and the header, down to one byte short of its 182.
  std::vector<size_t> cuts = {0, 1, 3, 4, 100, 181};
  for (size_t e : ends)
    if (e != full.size()) cuts.push_back(e), cuts.push_back(e + 1), cuts.push_back(e - 1);
  // The loop above skips the last end with all three of its cuts, since cutting there or one byte
  // later would not shorten the file; the cut one byte before it is added here.
  cuts.push_back(full.size() - 1);
  for (size_t n : cuts) {
    auto r = ReadRol(std::span(full).first(n));
    EXPECT_FALSE(r.Ok()) << "cut at " << n;
    // The wording depends on what the cut hits, so any of the three will do.
    bool says = r.Error().find("truncated") != std::string::npos ||
                r.Error().find("past the end") != std::string::npos ||
                r.Error().find("only") != std::string::npos;
    EXPECT_TRUE(says) << n << ": " << r.Error();
  }
}

TEST(RolInput, EachMalformedFieldGivesItsError) {
  auto base = fixtures::Rol(SmallPercussive());
  // These come to 197, 201 and 215: each track opens with 15 bytes, the tempo is a 4-byte float,
  // the count takes 2 bytes and each event 6 (a 2-byte tick and a float). The second multiplier is
  // thus at 201 + 2 + 6 + 2 = 211.
  const size_t tempoFloat = 182 + 15, tempoCount = tempoFloat + 4, firstVoice = tempoCount + 2 + 2 * 6;
  // Past the voice's 15 opening bytes, its 2-byte length, three 4-byte notes and the timbre
  // track's own 15 bytes: 215 + 44 = 259.
  const size_t firstTimbreCount = firstVoice + 15 + 2 + 3 * 4 + 15;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* error;
  } cases[] = {
      {"version 1.0", [](auto& f) { Patch16(f, 0, 1), Patch16(f, 2, 0); }, "not a ROL song of version 0.4"},
      {"version 0.3", [](auto& f) { Patch16(f, 2, 3); }, "version field 0.3"},
      {"no ticks a beat", [](auto& f) { Patch16(f, 0x2C, 0); }, "ticks per beat is 0"},
      {"tempo not a number", [&](auto& f) { PatchFloat(f, tempoFloat, std::nanf("")); }, "basic tempo"},
      {"negative tempo", [&](auto& f) { PatchFloat(f, tempoFloat, -120); }, "basic tempo"},
      {"huge tempo count", [&](auto& f) { Patch16(f, tempoCount, 65535); },
       "tempo track: 65535 events run past"},
      // The notes then run into the following tracks, read as notes, until the file ends.
      {"huge note length", [&](auto& f) { Patch16(f, firstVoice + 15, 65535); },
       "run past the end of the file"},
      {"huge timbre count", [&](auto& f) { Patch16(f, firstTimbreCount, 65535); }, "timbre track of voice 0"},
      {"multiplier not a number", [&](auto& f) { PatchFloat(f, tempoCount + 2 + 6 + 2, std::nanf("")); },
       "holds no number"},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy, so an error can come only from its own change.
    auto f = base;
    c.spoil(f);
    auto r = ReadRol(f);
    ASSERT_FALSE(r.Ok()) << c.name;
    EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.name << ": " << r.Error();
  }
}

TEST(RolInput, PlayersFuzzingRegressionsAreRejected) {
  auto dir = std::filesystem::path(TAMBRILO_SOURCE_DIR) / "../shared/testdata/adplug/fuzzing";
  std::error_code ec;
  int seen = 0;
  // With the error code given, a missing directory yields an empty range instead of throwing; seen
  // then stays 0 and the test is skipped, not passed.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = ReadRol(bytes);
    EXPECT_FALSE(r.Ok()) << e.path();
    EXPECT_FALSE(ReadBnk(bytes).Ok()) << e.path();
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no sample data at " << dir;
}

TEST(BnkInput, EachMalformedBankGivesItsError) {
  // A copy, as TestBank returns a reference to a constant bank shared by the tests. Its name list
  // starts at 28, so the case that patches offset 28 changes the first name's record number. The
  // data comes last, so dropping one byte cuts into a record.
  auto good = TestBank();
  ASSERT_TRUE(ReadBnk(good).Ok());
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* error;
  } cases[] = {
      {"too short", [](auto& f) { f.resize(12); }, "only 12 bytes"},
      {"no signature", [](auto& f) { f[2] = 'X'; }, "no ADLIB- signature"},
      {"huge count", [](auto& f) { Patch16(f, 0x0A, 60000); }, "name list (60000 records"},
      {"name list past the end", [](auto& f) { Patch16(f, 0x0C, 0xFFFF); }, "runs past the end"},
      {"data past the end", [](auto& f) { Patch16(f, 0x10, 0xFFFF); }, "data offset"},
      {"record past the end", [](auto& f) { Patch16(f, 28, 500); }, "points at data record 500"},
      {"truncated data", [](auto& f) { f.resize(f.size() - 1); }, "points at data record"},
  };
  for (const Case& c : cases) {
    auto f = good;
    c.spoil(f);
    auto r = ReadBnk(f);
    ASSERT_FALSE(r.Ok()) << c.name;
    EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.name << ": " << r.Error();
  }
}

TEST(BnkInput, NamesMatchIgnoringCaseWhereverTheNameListStarts) {
  for (uint32_t at : {20u, 28u, 40u}) {
    auto bank = ReadBnk(
        fixtures::Bnk({{"Piano1", fixtures::MakeRecord(1, 2)}, {"ZZ", fixtures::MakeRecord(3, 4)}}, at));
    ASSERT_TRUE(bank.Ok()) << bank.Error();
    // Find gives null for an unknown name, so this must hold before the result is dereferenced.
    ASSERT_NE(bank->Find("PIANO1"), nullptr);
    // One entry is checked by its modulator and the other by its carrier, so swapped entries or
    // operators would show.
    EXPECT_EQ(bank->Find("piano1")->mod.tl, 1);
    EXPECT_EQ(bank->Find("zz")->car.tl, 4);
    // The start of a name is no match.
    EXPECT_EQ(bank->Find("PIANO"), nullptr);
  }
}
