// What the CMF drivers 1.11 to 1.34 share, and the rewritten AdPlug took from them:
// the key table (keys 0-23 in block 0, 108-119 in block 7), a 768-entry F-number table
// in 1/64 semitone, and the detune as a move of its index (down by ceil(v / 4), up by
// floor(v / 4)).
#pragma once

#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

inline constexpr double kDriverC = 342.92;  // entry j = round(342.92 * 2^(j / 768))
int DriverTableEntry(int index);            // index 0..767
int DriverDetuneSteps(Detune d);
// The block and semitone (in fnum) of a key; topStaysAtB: keys from 120 on play B of block 7.
ChipPitch DriverKey(int key, bool topStaysAtB);
// The drivers' pitch of a key under a detune (they ignore pitch bends).
ChipPitch DriverPitch(int key, Detune d);

}  // namespace tambrilo::rol2cmf
