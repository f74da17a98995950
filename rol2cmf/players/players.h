// The players a song meets, as models: the ROL player's notes computed from the song
// and its bank, and a CMF replayed from its bytes alone, the way each CMF player reads
// it. The round-trip tests and the check of a CMF both stand on these.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/formats/layout.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/formats/result.h"
#include "rol2cmf/formats/rol.h"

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
// channel events with their absolute times, read from the file's bytes as they are
// asked for (a CMF of note-ons at delta 0 holds tens of millions in a few bytes each).
struct CmfMusic {
  struct Event {
    uint64_t time = 0;  // in CMF ticks
    uint8_t status = 0;
    uint8_t a = 0, b = 0;
  };
  uint16_t ticksPerSecond = 0;
  std::vector<std::array<uint8_t, 16>> instruments;
  std::span<const uint8_t> music;  // the file's bytes from the music on (read: checked)
  uint64_t end = 0;                // time of the end of track
  // Counted as the music is read, so that a replay reserves its room at once.
  size_t noteOns = 0;
  std::array<size_t, 16> pitchChanges{};  // detunes and pitch bends, per channel
  // Calls f(event) for each channel event, in file order.
  template <class F>
  void ForEachEvent(F f) const;
};
// Reads any CMF 1.0 or 1.1 a player accepts. Fails on what no player can play: not a
// CMF, a header or instrument block cut short, music cut before its end, no music.
// The music stays in the file's bytes, which must outlive it.
Result<CmfMusic> ReadCmfMusic(std::span<const uint8_t> file);

// A note-on of a CMF: what its players read of it, with the instrument record it plays
// (an index into the CMF's records, which hold at most 128 programs).
struct CmfNote {
  uint64_t time = 0;
  int key = 0;
  uint8_t velocity = 0;
  uint8_t record = 0;
  int channel = 0;
  Sound sound = Sound::Melodic;
};

// One channel's pitch state at a time: detune and pitch bend as sent.
struct PitchState {
  Detune detune;
  uint16_t bend = 0x2000;
};

// A CMF replayed: its note-ons in file order (kept small, as a CMF may hold millions)
// and each channel's pitch changes.
class Replay {
 public:
  size_t NoteCount() const { return notes_.size(); }
  CmfNote Note(size_t i) const;
  uint64_t TimeOf(size_t i) const { return times_[notes_[i].time]; }
  // State of a channel after every event up to and including time.
  PitchState PitchAt(int channel, uint64_t time) const;

 private:
  friend Replay ReplayOf(const CmfMusic& music);
  friend class PitchWalk;
  struct Packed {
    uint32_t time;  // index into times_
    uint8_t key, velocity, record;
    uint8_t place;  // the channel in the low 4 bits, the sound above
  };
  std::vector<Packed> notes_;
  std::vector<uint64_t> times_;  // each time at which a note starts, once
  struct Change {
    uint64_t time;
    PitchState state;
  };
  std::array<std::vector<Change>, 16> pitch_;  // per channel, at each detune or bend
};

Replay ReplayOf(const CmfMusic& music);

// Replay::PitchAt for times asked mostly in order on each channel, as a song's notes
// are: each channel's search starts where its last one ended.
class PitchWalk {
 public:
  explicit PitchWalk(const Replay& replay) : replay_(replay) {}
  PitchState At(int channel, uint64_t time);

 private:
  const Replay& replay_;
  std::array<size_t, 16> after_{};  // per channel: the first change after the last time asked
};

// The level a family plays notes of a replay at, for the notes asked (indices in
// ascending order), in that order: its drum quirks (a note-on that writes another
// drum's slot) as the tick's note-ons leave the slots.
std::vector<LevelSpan> LevelsOn(const PlayerFamily& family, const CmfMusic& music, const Replay& replay,
                                std::span<const uint32_t> asked);
// The same for several families in one walk over the replay: asked note k's level on
// families[f] at k * families.size() + f.
std::vector<LevelSpan> LevelsOn(std::span<const PlayerFamily* const> families, const CmfMusic& music,
                                const Replay& replay, std::span<const uint32_t> asked);

// ---------------------------------------------------------------- in line

template <class F>
void CmfMusic::ForEachEvent(F f) const {
  // ReadCmfMusic has checked the bytes: every event is whole and the end is there.
  const std::span<const uint8_t> d = music;
  size_t pos = 0;
  uint64_t now = 0;
  int running = -1;
  auto length = [&] {
    uint32_t out = 0;
    for (int n = 0; n < 4 && pos < d.size(); ++n) {
      const uint8_t c = d[pos++];
      out = out << 7 | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    return out;
  };
  while (pos < d.size()) {
    now += length();
    if (pos >= d.size()) return;
    uint8_t s = d[pos];
    if (s & 0x80) {
      ++pos;
    } else {
      if (running < 0) return;
      s = static_cast<uint8_t>(running);
    }
    if (s == 0xFF || s == 0xF0 || s == 0xF7) {
      running = -1;
      if (s == 0xFF && (pos >= d.size() || d[pos++] == 0x2F)) return;
      pos += length();
      continue;
    }
    if (s >= 0xF0) return;  // players stop here
    running = s;
    const size_t len = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
    if (d.size() - pos < len) return;
    f(Event{now, s, d[pos], len == 2 ? d[pos + 1] : uint8_t{0}});
    pos += len;
  }
}

}  // namespace tambrilo::rol2cmf
