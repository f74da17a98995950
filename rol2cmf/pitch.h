// Pitch arithmetic: the ROL player's bends and tuning, and the key, detune and
// pitch-bend that carry them into a CMF.
#pragma once

#include <cstdint>
#include <span>

#include "rol.h"

namespace tambrilo::rol2cmf {

// A pitch event's variation (0..2, 1 = none) on the 14-bit bend scale, centre 0x2000.
uint16_t RolBend(float variation);
// That bend in semitones (±1 at the ends of the scale).
double BendSemitones(uint16_t bend);

// The keys every player sounds the same.
int ClampKey(int key);

// Detune controller for an offset in semitones, |offset| <= 0.5: 0x68 up or 0x69
// down, value in 1/256 semitone as players apply it, on the driver's 1/64 grid.
struct Detune {
  uint8_t controller = 0x68;
  uint8_t value = 0;
  bool operator==(const Detune&) const = default;
};
Detune DetuneFor(double semitones);
double DetuneSemitones(Detune d);  // what the players make of it

// The key offset (whole semitones) for a note whose bend runs from lo to hi
// semitones: the one that leaves the detune it needs within half a semitone, or
// nearest to that; of two, the one nearest the bend at the note's start.
int KeyOffset(double lo, double hi, double atStart);

// How far the ROL player's pitch for a key lies above the CMF players' (which divide the
// octave equally from the same C), in semitones: 0 for C, up to +0.08 for A#.
double RolTuning(int key);

// A pitch-bend event's 14-bit value for an offset in semitones (AdPlug: ±1).
uint16_t PitchBendValue(double semitones);

// How a melodic note is played: the key sent, the semitones that adds to the song's
// key, and the ROL player's tuning of the song's key (part of the pitch to reach).
struct NoteKey {
  int key = 0;
  int transpose = 0;
  double tuning = 0;
};
// The key is chosen from the note's whole bend range (the bend at its start and the
// pitch events while it sounds), so that the detune it needs stays within the half
// semitone every player reads.
NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring);

// A channel's pitch for an offset in semitones from the key sent: as detune (what every
// player reads) and, beyond the detune's reach, a pitch bend (AdPlug alone reads it;
// the driver plays as near as it can). 0x2000: no bend.
struct ChannelPitch {
  Detune detune;
  uint16_t bend = 0x2000;
};
ChannelPitch PitchFor(double semitones);

}  // namespace tambrilo::rol2cmf
