// The summary printed by --info: what a user wants to know before converting.
#pragma once

#include <string>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"
#include "rol2cmf/players/pitch_memo.h"

namespace tambrilo::rol2cmf {

// What the song does that no CMF carries: notes whose instruments use vibrato or
// tremolo (some players force the chip's depth bits on: DepthForcedFrom), volume changes while a
// note sounds (CMF levels are set at a note's start), and glides the drivers cannot follow.
struct Uncarried {
  size_t depthNotes = 0;
  size_t volumeInsideNotes = 0;
  // Melodic notes whose bends go beyond the drivers' detune reach around the key they
  // start on (the drivers ignore pitch bends), and the largest gap in semitones.
  size_t glidesBeyondReach = 0;
  double largestGap = 0;
};
// Where each of those lies, when asked: at the note's start, or for a volume change at
// the change.
struct UncarriedAt {
  enum Kind { Depth, VolumeInside, BeyondReach } kind;
  size_t voice;
  uint32_t tick;
  double amount;  // the new volume, the gap in semitones; 0 for depth
};
// keyChoices, when given, holds the pitch answers a conversion of the song worked out:
// the glides' reach is measured from the keys it chose.
Uncarried FindUncarried(const RolSong& song, const Bank* bank, std::vector<UncarriedAt>* where = nullptr,
                        PitchMemo* keyChoices = nullptr);

// bank may be null (none found); bankLabel names it in the text.
std::string DescribeSong(const RolSong& song, const Bank* bank, const std::string& bankLabel);

}  // namespace tambrilo::rol2cmf
