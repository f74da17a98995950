// The ROL player (the composer's own driver, as AdPlug plays ROL songs): the reference
// a CMF is checked against.
#pragma once

#include <cstdint>

#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

// 127 × volume, clamped to 0..1 first and truncated, as the ROL driver computes it.
int RolVolume(float volume);
// The level the ROL driver gives a slot of total level tl at volume vol (0..127): the
// attenuation after scaling the slot's output by vol/127, rounded.
uint8_t RolTotalLevel(uint8_t tl, int vol);

// An 8-octave key table from key 12, and a bend in 1/25 semitone (rounded down) read
// from a table of its own above the semitone it lands on.
ChipPitch RolPlayerPitch(int key, uint16_t bend);
// That step of a bend (-25..24): all the ROL player plays of it, so all that the pitch
// answers depend on.
int RolBendStep(uint16_t bend);
// That pitch in semitones, of a bend or of its step.
double RolSemitones(int key, uint16_t bend);
double RolSemitonesAtStep(int key, int bendStep);

// The most ticks a beat the ROL player keeps time for: it plays a song of more ticks a
// beat slower than the song's tempo says.
constexpr int kRolPlayerMostTicksBeat = 60;

}  // namespace tambrilo::rol2cmf
