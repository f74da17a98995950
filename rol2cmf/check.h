// How a CMF will play on each player family, against the ROL as its player plays it:
// every note and drum hit of the song looked for in the CMF's replay through each
// family's model (players.h), with its timing, pitch and level.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/bnk.h"
#include "rol2cmf/levels.h"
#include "rol2cmf/players.h"
#include "rol2cmf/result.h"
#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

enum class PlayerFamily { Driver11, Driver13, Adplug, AdplugRewritten };
constexpr std::array<PlayerFamily, 4> kPlayerFamilies = {PlayerFamily::Driver11, PlayerFamily::Driver13,
                                                         PlayerFamily::Adplug, PlayerFamily::AdplugRewritten};
// The family by its version numbers, as the check names it.
const char* PlayerFamilyName(PlayerFamily f);

// A note or drum hit of the song on one family.
struct NoteOnFamily {
  // (float: a song at the format's limits has half a million notes)
  bool present = false;
  float ticks = 0;        // timing error in CMF ticks
  float attackCents = 0;  // pitch error at the note's start
  // The worst pitch error after each bend while it sounds; on the drivers against the
  // edge of the detune reach where the song goes beyond it.
  float glideCents = 0;
  float cents = 0;  // the worse of the two
  int levelSteps = 0;
  bool silent = false;  // played at the silent level where the song's note sounds
  bool TimingOff() const { return ticks > 1 + 1e-9; }
  bool PitchOff() const { return cents > 10 + 1e-9; }
  bool LevelOff() const { return levelSteps > 1; }
  bool Within() const { return present && !TimingOff() && !PitchOff() && !LevelOff(); }
};

struct CheckedNote {
  size_t voice = 0;
  uint32_t tick = 0;
  double seconds = 0;
  Sound sound = Sound::Melodic;
  int key = 0;
  uint8_t level = 0;
  float beyondReach = 0;  // semitones the song's bends go past the drivers' reach
  std::array<NoteOnFamily, 4> on;
};

struct FamilySummary {
  size_t within = 0, missing = 0;
  double worstTicks = 0, worstTicksAt = 0;  // seconds into the song
  double worstCents = 0, worstCentsAt = 0;
  int worstLevel = 0;
  double worstLevelAt = 0;
};

struct CmfCheck {
  std::vector<CheckedNote> notes;  // the song's, in voice and time order
  std::array<FamilySummary, 4> families;
  size_t extra = 0;  // CMF notes and hits the song does not have
  struct Extra {
    double seconds;
    int channel;
  };
  std::vector<Extra> extras;  // those, in channel and time order
  // What no CMF can carry.
  size_t depthNotes = 0, volumeInsideNotes = 0, beyondReachNotes = 0;
  double largestGapCents = 0;
};

CmfCheck CheckCmf(const RolSong& song, const Bank& bank, const CmfMusic& music);

// The report: one line a family, one for what no CMF carries.
std::string DescribeCheck(const CmfCheck& check);

// The timbres the song plays (UsedTimbres) that the bank lacks, as the song spells them;
// they play silent, in the conversion as in the check.
std::vector<std::string> TimbresNotInBank(const RolSong& song, const Bank& bank);

// rol2cmf --check: the CMF file given (empty: the one the conversion makes, in memory)
// against the song. The bytes of the CMF, or an error for one that cannot be read.
Result<CmfCheck> CheckSong(const RolSong& song, const Bank& bank, std::span<const uint8_t> cmf);

}  // namespace tambrilo::rol2cmf
