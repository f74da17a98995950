// AdPlug's CMF player as rewritten by its pull request 268.
#include "rol2cmf/players/families/adplug268.h"

#include "rol2cmf/players/families/driver11.h"
#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"

namespace tambrilo::rol2cmf {

int RewrittenDetuneSteps(Detune d) {
  if (d.controller == 0x68) return d.value / 4;
  if (d.controller == 0x69) return -(d.value / 4);
  return 0;
}

ChipPitch RewrittenAdplugPitch(int key, Detune d, uint16_t bend) {
  ChipPitch k = DriverKey(key, true);
  int j = 64 * k.fnum + RewrittenDetuneSteps(d) + (static_cast<int>(bend) - 0x2000) / 128;
  int block = k.block;
  while (j < 0) {
    if (block == 0) {
      j = 0;
    } else {
      --block;
      j += 768;
    }
  }
  while (j >= 768) {
    if (block == 7) {
      j = 767;
    } else {
      ++block;
      j -= 768;
    }
  }
  return {DriverTableEntry(j), block};
}

namespace {

// Every note's level scaled as drivers 1.11-1.22 scale it, a drum's too, from the
// record's carrier half; as in the older AdPlug, the snare's and the cymbal's land in
// the hi-hat's and the tom-tom's slots, and they keep the record's first half. The
// main volume is ignored.
SlotLevels Level(const CmfInstrument& record, Sound sound, int velocity, int) {
  const uint8_t scaled = Driver11Level(record[3] & 63, velocity) & 63;
  SlotLevels s;
  s.own = {scaled, scaled};
  if (sound == Sound::Melodic) return s;
  if (sound == Sound::SD || sound == Sound::CYM) {
    const uint8_t kept = record[2] & 63;
    s.own = {kept, kept};
    s.into = sound == Sound::SD ? Sound::HH : Sound::TOM;
    s.intoLevel = scaled;
  } else {
    s.ownAtTickEnd = true;
  }
  return s;
}

}  // namespace

extern const PlayerFamily kAdplug268Family{
    "AdPlug with pull request 268",
    "in AdPlug with its pull request 268 (in no release up to 2.4)",
    "1.1",
    RewrittenAdplugPitch,
    true,
    Level,
    {},
    "",
};

}  // namespace tambrilo::rol2cmf
