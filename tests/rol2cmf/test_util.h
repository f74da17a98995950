// Conversion helpers for the tests: every CMF a test makes goes through the checker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rol2cmf/bnk.h"
#include "rol2cmf/convert.h"
#include "rol2cmf/rol.h"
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

// Reads both files, converts them and parses the CMF while checking it. The checks are EXPECTs
// because a fatal ASSERT works only in functions returning void. After a failure the test is
// marked failed but still gets a result, with whatever was not reached left at its defaults.
inline Converted ConvertChecked(const std::vector<uint8_t>& rolBytes, const std::vector<uint8_t>& bnkBytes,
                                tambrilo::rol2cmf::DriverFamily driver = tambrilo::rol2cmf::DriverFamily::V13) {
  Converted out;
  auto song = tambrilo::rol2cmf::ReadRol(rolBytes);
  EXPECT_TRUE(song.Ok()) << song.Error();
  auto bank = tambrilo::rol2cmf::ReadBnk(bnkBytes);
  EXPECT_TRUE(bank.Ok()) << bank.Error();
  // Convert needs both values, so a failed read has to stop here.
  if (!song || !bank) return out;
  tambrilo::rol2cmf::Options opt;
  opt.driver = driver;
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
