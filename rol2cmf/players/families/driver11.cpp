// CMF drivers 1.11 to 1.22.
#include "rol2cmf/players/families/driver11.h"

#include <algorithm>

#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"

namespace tambrilo::rol2cmf {

uint8_t Driver11Level(uint8_t ksltl, int velocity) {
  int amp = 63 - (ksltl & 63);
  int scaled = (amp * ((velocity & 0x7F) | 0x80)) >> 8;
  return static_cast<uint8_t>((ksltl & 0xC0) | (63 - scaled));
}

namespace {

// A single-slot drum: 1.11 reads the record's carrier half, the later versions the
// modulator half, which sounds.
SlotLevels Level(const CmfInstrument& record, Sound sound, int velocity, int) {
  const uint8_t sounding = Driver11Level(record[OneSlot(sound) ? 2 : 3] & 63, velocity) & 63;
  const uint8_t read11 = OneSlot(sound) ? Driver11Level(record[3] & 63, velocity) & 63 : sounding;
  return OwnSlotLevels({std::min(sounding, read11), std::max(sounding, read11)});
}

}  // namespace

extern const PlayerFamily kDriver11Family{
    "drivers 1.11-1.22",
    "on CMF drivers 1.11-1.22",
    "1.1",
    [](int key, Detune d, uint16_t) { return DriverPitch(key, d); },
    false,
    Level,
    // The detune moves the table's index by -32..31 (DriverDetuneSteps).
    {32, 31},
    // From 1.20 on the driver sets the depth bits at every note.
    "1.20",
};

// The driver first, the companion next.
extern const LevelChoice kDriver11Choice{
    [](int want, int v) { return 63 - ((63 - want) * 256 + 127 + v) / (128 + v); },
    [](int d, int a) {
      return std::pair{d, a};
    },
    127};

}  // namespace tambrilo::rol2cmf
