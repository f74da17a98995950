// ROL (+ BNK) to CMF 1.1: the song's events on CMF channels, each note's instrument copy
// and velocity, the CMF written at the song's clock. The arithmetic is in tempo.h,
// levels.h (the level for the target family, families/) and pitch.h.
//
// In steps: each voice read as its player plays it (voice.h), walked tick by tick into
// what its channel is to play (each note's instrument at its level, key and pitch, and
// the changes between note starts), the level step at which the song's instrument
// copies fit the CMF's 128, then the voices merged into the track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rol2cmf/conversion/levels.h"
#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/cmf.h"
#include "rol2cmf/formats/result.h"
#include "rol2cmf/formats/rol.h"
#include "rol2cmf/players/pitch_memo.h"

namespace tambrilo::rol2cmf {

struct Options {
  // The family the levels are made for (and its companion, which plays both targets'
  // melodic notes at the song's level).
  const DriverTarget* driver = &DefaultDriverTarget();
  uint16_t ticksPerSecond = 0;  // the CMF clock; 0: chosen for the song
  // The header's texts (checked by HeaderTextProblem; empty: none).
  std::string title, composer, remarks;
};

struct Conversion {
  std::vector<uint8_t> cmf;
  std::vector<std::string> missing;  // timbre names the bank lacks (as written in the song)
  size_t instruments = 0;
  std::vector<std::string> notes;  // other remarks worth a warning
  size_t noteOns = 0;              // notes and drum hits written
};

// keyChoices, when given, keeps the pitch answers the conversion works out (they depend
// on the song alone), for a check of the CMF made to ask again; else they go with it.
Result<Conversion> Convert(const RolSong& song, const Bank& bank, const Options& options,
                           PitchMemo* keyChoices = nullptr);

}  // namespace tambrilo::rol2cmf
