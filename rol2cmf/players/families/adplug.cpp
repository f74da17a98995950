// AdPlug's CMF player in its releases up to 2.4.
#include "rol2cmf/players/families/adplug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rol2cmf/players/families/family.h"

namespace tambrilo::rol2cmf {

ChipPitch AdplugPitch(int key, Detune d, uint16_t bend) {
  int block = key / 12;
  if (block > 1) --block;
  double detune = d.controller == 0x68 ? d.value / 256.0 : d.controller == 0x69 ? -d.value / 256.0 : 0;
  double hz = 440 * std::exp2((key - 69 + detune + BendSemitones(bend)) / 12);
  int fnum = static_cast<int>(std::floor(hz * std::exp2(20 - block) / 50000 + 0.5));
  return {fnum & 0x3FF, block & 7};
}

uint8_t AdplugDrumLevel(int velocity) {
  if (velocity > 0x7B) return 0;
  int tl = static_cast<int>(37.0 - std::sqrt(16.0 * velocity));
  return static_cast<uint8_t>(std::clamp(tl, 0, 63));
}

uint8_t AdplugDrumVelocity(uint8_t level) {
  int best = 1;
  for (int v = 1; v <= 127; ++v)
    if (std::abs(AdplugDrumLevel(v) - level) < std::abs(AdplugDrumLevel(best) - level)) best = v;
  return static_cast<uint8_t>(best);
}

bool AdplugWritesPartner(Sound sound) { return sound == Sound::SD || sound == Sound::CYM; }

uint8_t AdplugLevel(Sound sound, uint8_t tl, int velocity) {
  switch (sound) {
    case Sound::BD:
    case Sound::TOM:
    case Sound::HH:
      return AdplugDrumLevel(velocity);
    default:
      return tl & 63;
  }
}

uint8_t AdplugPartnerLevel(int velocity) { return AdplugDrumLevel(velocity); }

namespace {

// The snare's velocity lands in the hi-hat's slot, the cymbal's in the tom-tom's; the
// bass drum, tom-tom and hi-hat play what their slot holds once the tick's note-ons are
// done. The main volume is ignored, and the velocity of melodic notes.
SlotLevels Level(const CmfInstrument& record, Sound sound, int velocity, int) {
  const uint8_t tl = record[OneSlot(sound) ? 2 : 3] & 63;
  SlotLevels s;
  const uint8_t own = AdplugLevel(sound, tl, velocity);
  s.own = {own, own};
  if (sound == Sound::Melodic) return s;
  if (AdplugWritesPartner(sound)) {
    s.into = sound == Sound::SD ? Sound::HH : Sound::TOM;
    s.intoLevel = AdplugPartnerLevel(velocity);
  } else {
    s.ownAtTickEnd = true;
  }
  return s;
}

}  // namespace

extern const PlayerFamily kAdplugFamily{
    "AdPlug up to 2.4", "in AdPlug up to 2.4", "1.3", AdplugPitch, true, Level, {}, "",
};

}  // namespace tambrilo::rol2cmf
