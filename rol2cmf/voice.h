// One voice of a ROL song as its player plays it: the notes as spans of ticks and the
// timbre and volume changes that count, in time order and cut at the voice's end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

// A note that sounds (no rest, no zero length), from start to end (exclusive).
struct NoteSpan {
  uint32_t start = 0;
  uint32_t end = 0;
};

// The timbre and volume lists are the song's own where they are in order already.
struct VoiceEvents {
  std::span<const RolTimbreEvent> timbres;
  std::span<const RolValueEvent> volumes;
  std::vector<NoteSpan> spans;
  // Each span's key: the song's (clamped to what players share), then the one the
  // conversion sends for it.
  std::vector<uint8_t> keys;
};

}  // namespace tambrilo::rol2cmf
