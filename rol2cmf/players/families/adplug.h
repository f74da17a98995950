// AdPlug's CMF player in its releases up to 2.4.
#pragma once

#include <cstdint>

#include "rol2cmf/formats/layout.h"
#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

// Block key / 12, one less from 24 on, and an F-number from 440 Hz on a 50 kHz clock,
// rounded, with the detune (v / 256) and the pitch bend (±1 semitone) added as they are.
ChipPitch AdplugPitch(int key, Detune d, uint16_t bend);

// Melodic notes play at the instrument's level whatever the velocity; a drum's level
// comes from the velocity alone (0..33 reachable).
uint8_t AdplugDrumLevel(int velocity);
uint8_t AdplugDrumVelocity(uint8_t level);  // the velocity nearest to a drum level
// The level of a note of this sound from an instrument copy whose slot level is tl.
// AdPlug writes the level of a snare hit into the hi-hat's slot and that of a cymbal
// hit into the tom-tom's: those two keep the copy's level, and AdplugPartnerLevel says
// what the other slot gets.
uint8_t AdplugLevel(Sound sound, uint8_t tl, int velocity);
bool AdplugWritesPartner(Sound sound);  // SD and CYM
uint8_t AdplugPartnerLevel(int velocity);

}  // namespace tambrilo::rol2cmf
