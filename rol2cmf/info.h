// The summary printed by --info: what a user wants to know before converting.
#pragma once

#include <string>

#include "bnk.h"
#include "rol.h"

namespace tambrilo::rol2cmf {

// What the song does that no CMF carries: notes whose instruments use vibrato or
// tremolo (drivers from 1.20 on force the chip's depth bits on), and volume changes
// while a note sounds (CMF levels are set at a note's start).
struct Uncarried {
  size_t depthNotes = 0;
  size_t volumeInsideNotes = 0;
};
Uncarried FindUncarried(const RolSong& song, const Bank* bank);

// bank may be null (none found); bankLabel names it in the text.
std::string DescribeSong(const RolSong& song, const Bank* bank, const std::string& bankLabel);

}  // namespace tambrilo::rol2cmf
