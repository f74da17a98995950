// A player family: the players that read a song or a CMF alike, behind one interface:
// the chip's pitch for a note, the levels a note-on gives the slots (drum quirks
// included) and what of these it ignores, and for the families a conversion is made for, how the
// level is chosen. Each family lives in a source of its own (families/*.cpp); one
// table (families/table.cpp) lists them in the order every part shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/layout.h"
#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

// The levels a family's versions give a slot (0 loudest, 63 silent, 0.75 dB a step):
// one, or the two ends where its versions differ.
struct LevelSpan {
  uint8_t low = 0, high = 0;
  // The steps to the farther end from a level.
  int Distance(int level) const;
};

// What a note-on does to the levels of the chip's slots.
struct SlotLevels {
  LevelSpan own;  // the note's own slot
  // The note sounds at what its slot holds once every note-on of the tick is done (a
  // later one may write it, see into).
  bool ownAtTickEnd = false;
  std::optional<Sound> into;  // another drum whose slot this note-on writes
  uint8_t intoLevel = 0;
};

// The levels of a note-on that writes its own slot alone.
inline SlotLevels OwnSlotLevels(LevelSpan own) {
  SlotLevels levels;
  levels.own = own;
  return levels;
}

// How a conversion chooses the level and velocity for a family.
struct LevelChoice {
  // The instrument level nearest to making the family play `want` at this velocity.
  int (*exactLevel)(int want, int velocity);
  // How far from the song's level a choice lies: this family's and the companion's
  // distance folded into the two leading ranks (smaller is better).
  std::pair<int, int> (*rank)(int ownDistance, int companionDistance);
  int homeVelocity;  // of equal choices, the velocity nearest this one
};

// How far a detune moves a key's pitch, in steps of 1/64 semitone down and up.
struct DetuneReach {
  int down = 0, up = 0;
  double Down() const { return down / 64.0; }  // in semitones
  double Up() const { return up / 64.0; }
};

struct PlayerFamily {
  const char* name;      // as the check and the messages name it
  const char* helpName;  // as the help names it, after "exact"
  // The --driver value whose CMFs the family plays as the song ("": it reads no CMF).
  const char* option;
  // The chip's pitch for a key sent, a detune (controllers 0x68/0x69) and a pitch bend.
  ChipPitch (*pitch)(int key, Detune detune, uint16_t bend);
  // false: the family holds a note at the key and detune it started with, whatever
  // bends follow, and plays a target beyond its reach at the edge of it.
  bool followsBends;
  // The levels of a note-on from the instrument record it plays (the CMF's, or the
  // bank's instrument as one), its velocity (0..127) and the main volume (0..127).
  // What it ignores of these, its source says beside the function.
  SlotLevels (*level)(const CmfInstrument& record, Sound sound, int velocity, int volume);
  // For a family that holds the pitch (followsBends false): how far its detune reaches
  // around the key sent.
  DetuneReach detuneReach;
  // The first of its versions that switches the chip's vibrato and tremolo depth bits
  // on whatever the file says, so that instruments with depth play deeper than the song
  // ("": none of them).
  const char* forcesDepthFrom;
};

// A conversion's target (a --driver value, its family's option): the family whose
// levels it makes exact, and the family it keeps as near as it can after that one.
struct DriverTarget {
  const PlayerFamily* family;
  const LevelChoice* choice;
  const PlayerFamily* companion;
  const char* targetName;  // the older --target value
  const char* Option() const { return family->option; }
};

// The ROL player, against which a CMF is checked.
const PlayerFamily& RolPlayer();
// The families that play CMF files, in the table's order.
std::span<const PlayerFamily* const> CmfPlayers();
// The conversion's targets, the default first.
std::span<const DriverTarget> DriverTargets();
const DriverTarget& DefaultDriverTarget();
// The target of a --driver value, or null.
const DriverTarget* FindDriverTarget(std::string_view option);
// The target of a --target value, or null.
const DriverTarget* FindDriverTargetByName(std::string_view name);
// The help's lines for the --driver values, from the table.
std::string DriverOptionsHelp();
// The detune's reach on every family that holds the pitch: the narrowest of theirs.
DetuneReach HeldPitchReach();
// The earliest version of a family that plays CMF files that forces the depth bits on
// ("": none does).
std::string_view DepthForcedFrom();

}  // namespace tambrilo::rol2cmf
