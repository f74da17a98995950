// The loudness arithmetic of the players a CMF meets, as pure functions, and the
// choice of instrument level and velocity that makes a note as loud as the ROL has it.
//
// Levels are total levels: 0 loudest, 63 silent, 0.75 dB a step.
#pragma once

#include <cstdint>
#include <utility>

namespace tambrilo::rol2cmf {

// The CMF driver families that differ in how velocity reaches the level.
enum class DriverFamily {
  V13,  // versions 1.30 to 1.34: a coarse table added to the level
  V11,  // versions 1.11 to 1.22: the level scaled by (128 + v) / 256
};

// What differs between the driver families where a note's level is concerned: how the
// velocity reaches the level, and what a choice of level and velocity is judged by.
struct DriverPolicy {
  // The register byte (KSL bits kept) the driver writes at a note-on of this velocity
  // for an instrument register byte ksltl.
  uint8_t (*level)(uint8_t ksltl, int velocity);
  // The instrument level nearest to making the driver play `want` at this velocity.
  int (*exactLevel)(int want, int velocity);
  // How far from the song's level a choice lies: the driver's and AdPlug's distance
  // folded into the two leading ranks (smaller is better).
  std::pair<int, int> (*rank)(int driverDistance, int adplugDistance);
  int homeVelocity;  // of equal choices, the velocity nearest this one
};
const DriverPolicy& PolicyFor(DriverFamily family);

// What sounds on a CMF channel: a melodic voice or one of the rhythm-mode drums.
enum class Sound { Melodic, BD, SD, TOM, CYM, HH };

// 127 × volume, clamped to 0..1 first and truncated, as the ROL driver computes it.
int RolVolume(float volume);

// The level the ROL driver gives a slot of total level tl at volume vol (0..127):
// the attenuation after scaling the slot's output by vol/127, rounded.
uint8_t RolTotalLevel(uint8_t tl, int vol);

// Drivers 1.11-1.22 at a note-on of velocity v: the register byte (KSL bits kept) for
// an instrument register byte ksltl.
uint8_t Driver11Level(uint8_t ksltl, int velocity);
// Drivers 1.30-1.34: the table entry added to the slot's output for a velocity (its
// index is (v + 4) / 8); from 124 on the driver reads past the table and plays the
// slot at full volume.
int Driver13Offset(int velocity);
uint8_t Driver13Level(uint8_t ksltl, int velocity);

// AdPlug's CMF player plays melodic notes at the instrument's level whatever the
// velocity, and sets a drum's level from the velocity alone (0..33 reachable).
uint8_t AdplugDrumLevel(int velocity);
uint8_t AdplugDrumVelocity(uint8_t level);

// The total level each player gives a note of this sound played from an instrument
// copy whose slot level is tl, at velocity v. AdPlug writes the level of a snare hit
// into the hi-hat's slot and that of a cymbal hit into the tom-tom's: those two keep
// the copy's level, and AdplugPartnerLevel says what the other slot gets.
uint8_t DriverLevel(DriverFamily family, Sound sound, uint8_t tl, int velocity);
uint8_t AdplugLevel(Sound sound, uint8_t tl, int velocity);
bool AdplugWritesPartner(Sound sound);  // SD and CYM
uint8_t AdplugPartnerLevel(int velocity);

// The instrument copy's slot level and the velocity for a note that should sound at
// level `want`: as near as each player allows, on the given driver family and in
// AdPlug. partner is the level AdPlug should keep in the hi-hat (for a snare) or the
// tom-tom (for a cymbal) while that one sounds, -1 when it does not matter.
struct NoteLevel {
  uint8_t tl = 0;
  uint8_t velocity = 1;
  bool operator==(const NoteLevel&) const = default;
};
// (What it depends on: the partner only for SD and CYM, levels beyond 63 as 63.)
NoteLevel ChooseLevel(DriverFamily family, Sound sound, uint8_t want, int partner = -1);
// The same answer from every pair of level and velocity (slow; for tests).
NoteLevel ChooseLevelExhaustively(DriverFamily family, Sound sound, uint8_t want, int partner = -1);

}  // namespace tambrilo::rol2cmf
