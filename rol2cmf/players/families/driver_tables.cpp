#include "rol2cmf/players/families/driver_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tambrilo::rol2cmf {

int DriverTableEntry(int index) {
  static const std::array<int16_t, 768> kTable = [] {
    std::array<int16_t, 768> t{};
    for (size_t j = 0; j < t.size(); ++j)
      t[j] = static_cast<int16_t>(std::lround(kDriverC * std::exp2(j / 768.0)));
    return t;
  }();
  return kTable[static_cast<size_t>(std::clamp(index, 0, 767))];
}

int DriverDetuneSteps(Detune d) {
  // Down is an arithmetic shift of -v: 0x69 0x7D..0x7F reach -32.
  if (d.controller == 0x68) return d.value >> 2;
  if (d.controller == 0x69) return -((d.value + 3) >> 2);
  return 0;
}

ChipPitch DriverKey(int key, bool topStaysAtB) {
  key = std::clamp(key, 0, 127);
  if (topStaysAtB && key >= 120) return {11, 7};
  int block = key < 24 ? 0 : std::min(7, (key - 12) / 12);
  return {key % 12, block};  // fnum holds the semitone here
}

ChipPitch DriverPitch(int key, Detune d) {
  ChipPitch k = DriverKey(key, false);
  int j = 64 * k.fnum + DriverDetuneSteps(d);  // an up detune stays inside the octave
  int block = k.block;
  if (j < 0) {
    if (block == 0) {
      j = 0;  // the lowest C goes no lower
    } else {
      --block;
      j += 768;
    }
  }
  return {DriverTableEntry(j), block};
}

}  // namespace tambrilo::rol2cmf
