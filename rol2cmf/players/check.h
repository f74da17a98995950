// How a CMF will play on each player family, against the ROL as its player plays it:
// every note and drum hit of the song looked for in the CMF's replay through each
// family's model (players.h), with its timing, pitch and level.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/result.h"
#include "rol2cmf/formats/rol.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/pitch_memo.h"
#include "rol2cmf/players/players.h"

namespace tambrilo::rol2cmf {

// A note or drum hit of the song on one family. (Kept small: a song at the format's
// limits has half a million notes, and the check holds one of these a family each.)
struct NoteOnFamily {
  float ticks = 0;        // timing error in CMF ticks
  float attackCents = 0;  // pitch error at the note's start
  // The worst pitch error after each bend while it sounds; on the families that hold a
  // note's pitch against the edge of their reach where the song goes beyond it.
  float glideCents = 0;
  int16_t levelSteps = 0;
  bool present = false;
  float Cents() const { return attackCents > glideCents ? attackCents : glideCents; }  // the worse
  bool TimingOff() const { return ticks > 1 + 1e-9; }
  bool PitchOff() const { return Cents() > 10 + 1e-9; }
  bool LevelOff() const { return levelSteps > 1; }
  bool Within() const { return present && !TimingOff() && !PitchOff() && !LevelOff(); }
};

struct CheckedNote {
  double seconds = 0;
  uint32_t tick = 0;
  float beyondReach = 0;  // semitones the song's bends go past the drivers' reach
  int key = 0;
  uint16_t voice = 0;
  uint8_t level = 0;
  Sound sound = Sound::Melodic;
  bool silent = false;  // its instrument is missing: silent on every player, never in place
};

// Of the notes that sound: how many are in place, how many the CMF lacks, and the
// worst of those it has.
struct FamilySummary {
  size_t within = 0, missing = 0;
  double worstTicks = 0, worstTicksAt = 0;  // seconds into the song
  double worstCents = 0, worstCentsAt = 0;
  int worstLevel = 0;
  double worstLevelAt = 0;
};

// One family's result: how it plays each of the song's notes, and the summary.
struct FamilyCheck {
  const PlayerFamily* family = nullptr;
  std::vector<NoteOnFamily> notes;  // one for each of CmfCheck::notes, in their order (when kept)
  FamilySummary summary;
};

struct CmfCheck {
  size_t noteCount = 0;               // the song's notes and drum hits
  std::vector<CheckedNote> notes;     // each of them, in voice and time order (when kept)
  std::vector<FamilyCheck> families;  // in the order of CmfPlayers()
  size_t extra = 0;                   // CMF notes and hits the song does not have
  size_t silent = 0;                  // the song's notes whose instrument is missing
  // What no CMF can carry.
  size_t depthNotes = 0, volumeInsideNotes = 0, beyondReachNotes = 0;
  double largestGapCents = 0;
};

// A CMF note or hit the song does not have.
struct ExtraNote {
  float seconds;
  uint8_t channel;
};

// What a check keeps: each note on each family, for those who draw or inspect them, or
// only the summaries and counts a report needs (a song at the format's limits has half
// a million notes, 96 bytes each here).
enum class CheckDetail { Notes, Summary };

// extras, when given, receives the CMF's notes the song does not have (a CMF may hold
// millions, so only those who draw them ask).
// keyChoices, when given, holds the pitch answers of the conversion that made the CMF
// (FindUncarried).
CmfCheck CheckCmf(const RolSong& song, const Bank& bank, const CmfMusic& music,
                  std::vector<ExtraNote>* extras = nullptr, CheckDetail detail = CheckDetail::Notes,
                  PitchMemo* keyChoices = nullptr);

// How the check names what it compared: the song and the CMF as typed; for a CMF made
// in memory (cmf empty), the --driver value it was made with.
struct CheckNames {
  std::string song, cmf, driver;
};
// The families on which every note is in place, in the table's order.
std::vector<const PlayerFamily*> ExactFamilies(const CmfCheck& check);
// The first line of the report: on which families the CMF plays as the song, and for
// the others the --driver value to convert with; or that none does, and which comes
// nearest.
std::string CheckVerdict(const CmfCheck& check, const CheckNames& names);
// The report: the verdict, a table with a row for each family (within 80 columns),
// the silent notes, and a line for what no CMF carries.
std::string DescribeCheck(const CmfCheck& check, const CheckNames& names);

// rol2cmf --check: the CMF file given (empty: the one the conversion makes, in memory)
// against the song. The bytes of the CMF, or an error for one that cannot be read.
Result<CmfCheck> CheckSong(const RolSong& song, const Bank& bank, std::span<const uint8_t> cmf,
                           std::vector<ExtraNote>* extras = nullptr, CheckDetail detail = CheckDetail::Notes,
                           PitchMemo* keyChoices = nullptr);

}  // namespace tambrilo::rol2cmf
