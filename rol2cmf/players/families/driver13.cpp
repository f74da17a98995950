// CMF drivers 1.30 to 1.34.
#include "rol2cmf/players/families/driver13.h"

#include <algorithm>
#include <array>

#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"

namespace tambrilo::rol2cmf {

int Driver13Offset(int velocity) {
  static constexpr std::array<int, 16> kTable = {-16, -14, -12, -10, -8, -4, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  size_t i = static_cast<size_t>((std::clamp(velocity, 0, 127) + 4) / 8);
  return i < kTable.size() ? kTable[i] : 63;  // past the table: full volume
}

uint8_t Driver13Level(uint8_t ksltl, int velocity) {
  int amp = std::clamp(63 - (ksltl & 63) + Driver13Offset(velocity), 0, 63);
  return static_cast<uint8_t>((ksltl & 0xC0) | (63 - amp));
}

namespace {

// A single-slot drum sounds the record's first (modulator) half, the rest the carrier.
SlotLevels Level(const CmfInstrument& record, Sound sound, int velocity, int) {
  const uint8_t l = Driver13Level(record[OneSlot(sound) ? 2 : 3] & 63, velocity) & 63;
  return OwnSlotLevels({l, l});
}

}  // namespace

extern const PlayerFamily kDriver13Family{
    "drivers 1.30-1.34",
    "on CMF drivers 1.30-1.34",
    "1.3",
    [](int key, Detune d, uint16_t) { return DriverPitch(key, d); },
    false,
    Level,
    {32, 31},  // as the earlier drivers (DriverDetuneSteps)
    "1.30",    // each of these versions sets the depth bits, as 1.20 did
};

// Both players are to be as near as they go, the worse of the two first.
extern const LevelChoice kDriver13Choice{[](int want, int v) { return want + Driver13Offset(v); },
                                         [](int d, int a) {
                                           return std::pair{std::max(d, a), d + a};
                                         },
                                         56};

}  // namespace tambrilo::rol2cmf
