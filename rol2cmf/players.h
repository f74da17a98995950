// The players a song meets, as models: the ROL player's notes computed from the song
// and its bank, and a CMF replayed from its bytes alone, the way each CMF player reads
// it. The round-trip tests and the check of a CMF both stand on these.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rol2cmf/bnk.h"
#include "rol2cmf/families/family.h"
#include "rol2cmf/layout.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/result.h"
#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

// ---------------------------------------------------------------- the ROL side

// A note as the ROL player plays it.
struct RolNoteAt {
  uint32_t start, end;
  int key;        // for SD, HH and CYM the key of the pitch the tom-tom gave them
  uint8_t level;  // the level the ROL driver gives the sounding slot
  uint16_t startBend = 0x2000;  // the 14-bit bend at the start (drums: none)
  // (tick, bend) at each change while the note sounds: none for most notes, so kept
  // apart from the start
  std::vector<std::pair<uint32_t, uint16_t>> glide;
  // No instrument (none set yet, or one the bank lacks): every register 0, so no player
  // sounds it.
  bool silent = false;
};

// The notes of voice v with the timbre, volume and bend in effect at each.
std::vector<RolNoteAt> RolNotes(const RolSong& song, const Bank& bank, size_t v);

// ---------------------------------------------------------------- the CMF side

// A CMF's music as its players read it: the clock, the instrument records and the
// channel events with their absolute times.
struct CmfMusic {
  struct Event {
    uint64_t time = 0;  // in CMF ticks
    uint8_t status = 0;
    uint8_t a = 0, b = 0;
  };
  uint16_t ticksPerSecond = 0;
  std::vector<std::array<uint8_t, 16>> instruments;
  std::vector<Event> events;  // channel events only, in file order
  uint64_t end = 0;           // time of the end of track
};
// Reads any CMF 1.0 or 1.1 a player accepts. Fails on what no player can play: not a
// CMF, a header or instrument block cut short, music cut before its end, no music.
Result<CmfMusic> ReadCmfMusic(std::span<const uint8_t> file);

// A note-on of a CMF: what its players read of it, with the instrument record it plays
// (an index into the CMF's records).
struct CmfNote {
  uint64_t time;
  int key;
  uint8_t velocity;
  uint16_t record;
  int channel = 0;
  Sound sound = Sound::Melodic;
};

// One channel's pitch state at a time: key sounding, detune and pitch bend as sent.
struct PitchState {
  int key = -1;
  Detune detune;
  uint16_t bend = 0x2000;
};

struct Replay {
  std::vector<CmfNote> notes;  // in the file's order
  // Per channel, the pitch state after each event that moves it, with the event's time.
  std::array<std::vector<std::pair<uint64_t, PitchState>>, 16> pitch;
  // State of a channel after every event up to and including time.
  PitchState PitchAt(int channel, uint64_t time) const;
};

Replay ReplayOf(const CmfMusic& music);

// The level each note of a replay sounds at on a family, in the replay's order: its
// drum quirks (a note-on that writes another drum's slot) as the tick's note-ons leave
// the slots.
std::vector<LevelSpan> LevelsOn(const PlayerFamily& family, const CmfMusic& music, const Replay& replay);

}  // namespace tambrilo::rol2cmf
