// The choice of instrument level and velocity that makes a note as loud as the ROL has
// it on the family a conversion is made for, and as near as it goes on its companion
// (families/family.h: DriverTarget).
//
// Levels are total levels: 0 loudest, 63 silent, 0.75 dB a step.
#pragma once

#include <cstdint>

#include "rol2cmf/players/families/family.h"
#include "rol2cmf/formats/layout.h"

namespace tambrilo::rol2cmf {

// The instrument copy's slot level and the velocity for a note that should sound at
// level `want`. partner is the level the companion should keep in the slot this
// note-on also writes (AdPlug: the hi-hat's for a snare, the tom-tom's for a cymbal)
// while that one sounds, -1 when it does not matter.
struct NoteLevel {
  uint8_t tl = 0;
  uint8_t velocity = 1;
  bool operator==(const NoteLevel&) const = default;
};
// (What it depends on: the partner only where the companion writes the note-on into
// another slot, levels beyond 63 as 63.)
NoteLevel ChooseLevel(const DriverTarget& target, Sound sound, uint8_t want, int partner = -1);
// Whether the answer for a sound depends on the partner's level at all.
bool LevelDependsOnPartner(const DriverTarget& target, Sound sound);
// The same answer from every pair of level and velocity (slow; for tests).
NoteLevel ChooseLevelExhaustively(const DriverTarget& target, Sound sound, uint8_t want, int partner = -1);

}  // namespace tambrilo::rol2cmf
