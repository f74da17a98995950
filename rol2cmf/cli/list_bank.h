// What --list-bank prints: a bank's instruments, and the records a player may read
// differently from what their maker meant.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rol2cmf/formats/result.h"

namespace tambrilo::rol2cmf {

// One line per name record in the bank's order (number, name, melodic or percussive
// and the drum meant), then the records with duplicate names, names that are not
// printable ASCII, and fields beyond their bit widths (the fields the chip is given
// only: a single-slot drum's carrier, feedback and connection and the carrier's
// feedback and connection bytes are never read). Names are shown with other bytes as \xNN.
Result<std::string> ListBank(std::span<const uint8_t> data);

}  // namespace tambrilo::rol2cmf
