// ROL song (version 0.4): the header, the tempo track and the voices as stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace rol2cmf {

struct RolNote {
  int key = 0;            // 0 = rest, otherwise a MIDI note number (60 = middle C)
  uint32_t duration = 0;  // in ticks
};

struct RolTimbreEvent {
  uint32_t tick = 0;
  std::string name;  // up to 8 characters, looked up ignoring case
};

struct RolValueEvent {
  uint32_t tick = 0;
  float value = 0;  // tempo multiplier, volume (0..1) or pitch variation (0..2, 1 = none)
};

struct RolVoice {
  uint32_t declaredTicks = 0;  // the track's own length field
  std::vector<RolNote> notes;  // sequential: each starts where the previous ended
  std::vector<RolTimbreEvent> timbres;
  std::vector<RolValueEvent> volumes;
  std::vector<RolValueEvent> pitches;

  uint32_t length() const;  // sum of the note durations
};

struct RolSong {
  std::string signature;  // normally "\roll\default"
  uint16_t tickBeat = 0;
  uint16_t beatMeasure = 0;
  bool melodic = true;  // false: voices 6..10 are BD, SD, TOM, CYM, HH
  float basicTempo = 0;
  std::vector<RolValueEvent> tempo;
  std::vector<RolVoice> voices;  // 11, or 9 for a melodic song whose file ends there

  static constexpr size_t kHeaderSize = 182;
  // The voices the mode plays: 9 melodic, or 6 melodic and 5 drums.
  size_t playedVoices() const { return melodic ? 9 : 11; }
};

// Parses a whole ROL file. Errors name the part of the file that is wrong.
Result<RolSong> read_rol(std::span<const uint8_t> data);

}  // namespace rol2cmf
