// One voice of a ROL song as its player plays it: the notes as spans of ticks and the
// timbre and volume changes that count, in time order and cut at the voice's end.
#pragma once

#include <cstdint>
#include <vector>

#include "rol.h"

namespace tambrilo::rol2cmf {

// A note that sounds (no rest, no zero length), from start to end (exclusive).
struct NoteSpan {
  uint32_t start = 0;
  uint32_t end = 0;
  int key = 0;
};

struct VoiceEvents {
  std::vector<RolTimbreEvent> timbres;
  std::vector<RolValueEvent> volumes;
  std::vector<NoteSpan> spans;
};

}  // namespace tambrilo::rol2cmf
