// CMF drivers 1.30 to 1.34: the velocity reaches the level through a coarse table.
#pragma once

#include <cstdint>

namespace tambrilo::rol2cmf {

// The table entry added to the slot's output for a velocity (its index is (v + 4) / 8);
// from 124 on the driver reads past the table and plays the slot at full volume.
int Driver13Offset(int velocity);
// The register byte (KSL bits kept) written at a note-on of this velocity for an
// instrument register byte ksltl.
uint8_t Driver13Level(uint8_t ksltl, int velocity);

}  // namespace tambrilo::rol2cmf
