// Conversion helpers for the tests: every CMF a test makes goes through the checker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnk.h"
#include "cmf_check.h"
#include "convert.h"
#include "fixtures.h"
#include "rol.h"

inline std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

struct Converted {
  rol2cmf::Conversion conversion;
  cmfcheck::Parsed cmf;
};

inline Converted convert_checked(const std::vector<uint8_t>& rolBytes, const std::vector<uint8_t>& bnkBytes,
                                 rol2cmf::DriverFamily driver = rol2cmf::DriverFamily::V1_3) {
  Converted out;
  auto song = rol2cmf::read_rol(rolBytes);
  EXPECT_TRUE(song.ok()) << song.error();
  auto bank = rol2cmf::read_bnk(bnkBytes);
  EXPECT_TRUE(bank.ok()) << bank.error();
  if (!song || !bank) return out;
  rol2cmf::Options opt;
  opt.driver = driver;
  auto c = rol2cmf::convert(song.value(), bank.value(), opt);
  EXPECT_TRUE(c.ok()) << c.error();
  if (!c) return out;
  out.conversion = c.value();
  auto problems = cmfcheck::check(out.conversion.cmf, &out.cmf);
  EXPECT_TRUE(problems.empty()) << join(problems);
  return out;
}

// The note-ons (velocity > 0) of one channel, in order.
inline std::vector<cmfcheck::Event> note_ons(const cmfcheck::Parsed& p, int channel) {
  std::vector<cmfcheck::Event> out;
  for (const auto& e : p.events)
    if (e.status == (0x90 | channel) && e.b > 0) out.push_back(e);
  return out;
}

inline const std::vector<uint8_t>& test_bank() {
  static const std::vector<uint8_t> bank = fixtures::bnk({
      {"BASS1", fixtures::record(10, 0)},
      {"PIANO1", fixtures::record(20, 4, 3, 1)},
      {"SNARE", fixtures::record(8, 0)},
      {"TOM", fixtures::record(5, 0)},
      {"hihat", fixtures::record(12, 0)},
      {"CYMBAL", fixtures::record(2, 0)},
      {"BDRUM", fixtures::record(6, 9)},
  });
  return bank;
}
