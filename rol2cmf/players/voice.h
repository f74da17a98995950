// One voice of a ROL song as its player plays it: the notes as spans of ticks and the
// timbre, volume and pitch changes that count, in time order and cut at the voice's end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

// A note that sounds (no rest, no zero length), from start to end (exclusive).
struct NoteSpan {
  uint32_t start = 0;
  uint32_t end = 0;
};

// The timbre, volume and pitch lists are the song's own where they are in order already.
struct VoiceEvents {
  uint32_t length = 0;  // the sum of its notes' durations: nothing at or after it sounds
  std::span<const RolTimbreEvent> timbres;
  std::span<const RolValueEvent> volumes;
  std::span<const RolValueEvent> pitches;  // a melodic voice's (drums carry none)
  std::vector<NoteSpan> spans;
  // Each span's key: the song's (clamped to what players share), then the one the
  // conversion sends for it.
  std::vector<uint8_t> keys;
};

}  // namespace tambrilo::rol2cmf
