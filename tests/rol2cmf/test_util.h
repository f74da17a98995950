// Conversion helpers for the tests: every CMF a test makes goes through the checker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/formats/rol.h"
#include "tests/rol2cmf/cmf_check.h"
#include "tests/rol2cmf/fixtures.h"

inline std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

struct Converted {
  tambrilo::rol2cmf::Conversion conversion;
  cmfcheck::Parsed cmf;
};

// The conversion's target of a --driver value, from the table of player families.
inline const tambrilo::rol2cmf::DriverTarget& Target(std::string_view option) {
  const tambrilo::rol2cmf::DriverTarget* t = tambrilo::rol2cmf::FindDriverTarget(option);
  EXPECT_NE(t, nullptr) << option;
  return t ? *t : tambrilo::rol2cmf::DefaultDriverTarget();
}
inline bool IsTarget(const tambrilo::rol2cmf::DriverTarget& t, std::string_view option) {
  return t.Option() == option;
}

// The level a family gives a note of this sound from an instrument copy whose sounding
// slots carry tl (as the conversion's copies do), at this velocity.
inline int LevelOn(const tambrilo::rol2cmf::PlayerFamily& f, tambrilo::rol2cmf::Sound sound, uint8_t tl,
                   int velocity) {
  tambrilo::rol2cmf::CmfInstrument rec{};
  rec[2] = rec[3] = tl;
  return f.level(rec, sound, velocity, 127).own.low;
}

inline Converted ConvertChecked(const std::vector<uint8_t>& rolBytes, const std::vector<uint8_t>& bnkBytes,
                                const tambrilo::rol2cmf::DriverTarget& driver = Target("1.3")) {
  Converted out;
  auto song = tambrilo::rol2cmf::ReadRol(rolBytes);
  EXPECT_TRUE(song.Ok()) << song.Error();
  auto bank = tambrilo::rol2cmf::ReadBnk(bnkBytes);
  EXPECT_TRUE(bank.Ok()) << bank.Error();
  if (!song || !bank) return out;
  tambrilo::rol2cmf::Options opt;
  opt.driver = &driver;
  auto c = tambrilo::rol2cmf::Convert(song.Value(), bank.Value(), opt);
  EXPECT_TRUE(c.Ok()) << c.Error();
  if (!c) return out;
  out.conversion = c.Value();
  auto problems = cmfcheck::Check(out.conversion.cmf, &out.cmf);
  EXPECT_TRUE(problems.empty()) << Join(problems);
  return out;
}

// The note-ons (velocity > 0) of one channel, in order.
inline std::vector<cmfcheck::Event> NoteOns(const cmfcheck::Parsed& p, int channel) {
  std::vector<cmfcheck::Event> out;
  // A note-on with velocity 0 is a note-off in MIDI, so it is left out. The channel must be 0 to
  // 15 to fit the status byte: channel 9 gives 0x99.
  for (const auto& e : p.events)
    if (e.status == (0x90 | channel) && e.b > 0) out.push_back(e);
  return out;
}

inline const std::vector<uint8_t>& TestBank() {
  // Built on the first call and kept until the program ends, so the reference stays valid. The
  // modulator levels all differ, which tells the instruments apart.
  static const std::vector<uint8_t> bank = fixtures::Bnk({
      {"BASS1", fixtures::MakeRecord(10, 0)},
      {"PIANO1", fixtures::MakeRecord(20, 4, 3, 1)},
      {"SNARE", fixtures::MakeRecord(8, 0)},
      {"TOM", fixtures::MakeRecord(5, 0)},
      {"hihat", fixtures::MakeRecord(12, 0)},
      {"CYMBAL", fixtures::MakeRecord(2, 0)},
      {"BDRUM", fixtures::MakeRecord(6, 9)},
  });
  return bank;
}
