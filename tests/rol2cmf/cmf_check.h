// A structural checker for the CMF files the converter writes: the header, the
// instrument block and every event of the music block, against the rules of the format
// and the project's own (one status per running run, 9n kk 00 note-offs, and so on).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cmfcheck {

struct Event {
  uint64_t time = 0;  // absolute, in CMF ticks
  uint8_t status = 0;
  uint8_t a = 0, b = 0;
};

struct Parsed {
  uint16_t offInstruments = 0, offMusic = 0, ticksPerQuarter = 0, ticksPerSecond = 0, numInstruments = 0,
           basicTempo = 0;
  std::array<uint8_t, 16> channelInUse{};
  std::vector<std::array<uint8_t, 16>> instruments;
  std::vector<Event> events;  // channel events only, in file order
  uint64_t end = 0;           // time of FF 2F 00
};

// Every problem found, one line each; empty when the file is sound. parsed, when given,
// receives what could be decoded.
std::vector<std::string> Check(std::span<const uint8_t> file, Parsed* parsed = nullptr);

}  // namespace cmfcheck
