// AdPlug's CMF player as rewritten by its pull request 268 (in no release up to 2.4).
#pragma once

#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

// The drivers' key and F-number tables, the detune as v / 4 steps cut toward zero
// (-31..31) and the pitch bend as ±64 steps, cut toward zero; an index outside the
// octave moves the block.
int RewrittenDetuneSteps(Detune d);
ChipPitch RewrittenAdplugPitch(int key, Detune d, uint16_t bend);

}  // namespace tambrilo::rol2cmf
