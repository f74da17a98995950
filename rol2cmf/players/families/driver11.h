// CMF drivers 1.11 to 1.22: the velocity scales the level.
#pragma once

#include <cstdint>

namespace tambrilo::rol2cmf {

// The register byte (KSL bits kept) written at a note-on of velocity v for an
// instrument register byte ksltl: the slot's output scaled by (128 + v) / 256.
uint8_t Driver11Level(uint8_t ksltl, int velocity);

}  // namespace tambrilo::rol2cmf
