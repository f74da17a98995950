// Pitch arithmetic: the ROL's bends, the chip's pitch, and the key, detune and
// pitch-bend that carry a song's pitch into a CMF on every player family (each
// family's own tables are in its source, families/).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

// A pitch event's variation (0..2, 1 = none) on the 14-bit bend scale, centre 0x2000.
uint16_t RolBend(float variation);
// That bend in semitones (±1 at the ends of the scale).
double BendSemitones(uint16_t bend);

// The keys every player sounds the same.
int ClampKey(int key);

// Detune controller: 0x68 up or 0x69 down, the value in 1/256 semitone as the players
// read it (each with its own rounding).
struct Detune {
  uint8_t controller = 0x68;
  uint8_t value = 0;
  bool operator==(const Detune&) const = default;
};
// The detune that moves the drivers' table index by steps (-32..31, 1/64 semitone):
// on the 1/64 grid, so that every player reads the same, except -32, which only
// 0x69 0x7D..0x7F reach.
Detune DetuneSteps(int steps);

// What a chip plays: F-number and block.
struct ChipPitch {
  int fnum = 0;
  int block = 0;
  bool operator==(const ChipPitch&) const = default;
};
// Its pitch in semitones: key 60 is the drivers' C of block 4 (F-number 342.92).
double Semitones(ChipPitch p);

// How a melodic note is played: the song's key and the key sent for it.
struct NoteKey {
  int songKey = 0;
  int key = 0;
};
// A channel's pitch for the song's key under a bend, on the key sent: the detune that
// brings the drivers nearest (held at the edge of its reach), and the pitch bend
// that brings both AdPlugs the rest of the way. 0x2000: no bend.
struct ChannelPitch {
  Detune detune;
  uint16_t bend = 0x2000;
};
ChannelPitch PitchFor(NoteKey note, uint16_t bend);

// A note's start on a key sent for it: the channel's pitch (PitchFor), and how far the
// start then lies off the ROL player's on the worst player, in semitones.
struct NoteStart {
  ChannelPitch pitch;
  double attackError = 0;
};
NoteStart StartOn(int songKey, int key, int bendStep);

// How far (semitones) a target lies beyond the drivers' detune reach around a key.
double BeyondReach(int key, double semitones);

// The bends while a note sounds as far as the key sent depends on them: the bend steps
// at which the ROL player plays the song's key lowest and highest (kNone: no bends).
struct GlideSteps {
  static constexpr int kNone = 127;
  int lowest = kNone, highest = kNone;
};
GlideSteps GlideOf(int songKey, std::span<const RolValueEvent> bendsDuring);
// How far the bends while a note sounds go beyond that reach around the key sent.
double GlideBeyondReach(NoteKey note, GlideSteps glide);
double GlideBeyondReach(NoteKey note, std::span<const RolValueEvent> bendsDuring);

// The key sent for a note: one on which every player starts the note within 5 cents
// of the ROL player (the attack first); of those, the one whose detune reach keeps
// the bends while the note sounds nearest, then the nearest.
NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring);
// The same in its two parts, for a memo of the starts: the keys tried (the nearest to
// the start and one either side, of those every player shares), and of those, given
// each one's attack error (StartOn), the key sent.
struct KeysToTry {
  std::array<int, 3> keys{};
  size_t count = 0;
};
KeysToTry KeysNear(int songKey, int startStep);
int ChooseAmong(int songKey, int startStep, GlideSteps glide, const KeysToTry& keys,
                std::span<const double> attackErrors);

// A drum hit's detune: drums carry no bends, only the few cents that put the drivers'
// pitch of the key on the ROL player's.
Detune DrumDetune(int key);

}  // namespace tambrilo::rol2cmf
