// ROL (+ BNK) to CMF 1.1. The pure parts (tempo map, level and pitch arithmetic) are
// exposed for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bnk.h"
#include "cmf.h"
#include "levels.h"
#include "result.h"
#include "rol.h"

namespace rol2cmf {

// Seconds at which each ROL tick starts. A tick lasts 60 / (basicTempo × multiplier ×
// tickBeat) s, the multiplier being that of the last tempo event at or before it.
// Multipliers are relative to the basic tempo, not to each other.
class TempoMap {
 public:
  struct Segment {
    uint32_t tick;       // first tick with this multiplier
    double multiplier;   // clamped to 0.01..10
    double start;        // seconds at that tick
    double tickSeconds;  // length of one tick
  };
  TempoMap(double basicTempo, unsigned effectiveTickBeat, const std::vector<RolValueEvent>& events);
  double seconds(uint32_t tick) const;
  // Rounded once from the absolute time, so that rounding never accumulates.
  uint64_t cmf_tick(uint32_t tick, unsigned ticksPerSecond) const;
  const std::vector<Segment>& segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

struct Options {
  // The driver family the levels are made for; AdPlug plays both outputs' melodic
  // notes at the song's level.
  DriverFamily driver = DriverFamily::V1_3;
  uint16_t ticksPerSecond = 0;  // the CMF clock; 0: chosen for the song
};

// The CMF clock for a song: fast enough that no two of its ticks before `end` share a
// CMF tick, at least 96 a second, and within what the drivers' timer takes.
uint16_t cmf_clock(const TempoMap& tempo, uint32_t end);

struct Conversion {
  std::vector<uint8_t> cmf;
  std::vector<std::string> missing;  // timbre names the bank lacks (as written in the song)
  size_t instruments = 0;
  std::vector<std::string> notes;  // other remarks worth a warning
};

Result<Conversion> convert(const RolSong& song, const Bank& bank, const Options& options);

// 127 × volume, clamped to 0..1 first and truncated, as the ROL driver computes it.
int rol_volume(float volume);
// A pitch event's variation (0..2, 1 = none) on the 14-bit bend scale, centre 0x2000.
uint16_t rol_bend(float variation);

// Detune controller for an offset in semitones, |offset| <= 0.5: 0x68 up or 0x69
// down, value in 1/256 semitone as players apply it, on the driver's 1/64 grid.
struct Detune {
  uint8_t controller = 0x68;
  uint8_t value = 0;
  bool operator==(const Detune&) const = default;
};
Detune detune_for(double semitones);
double detune_semitones(Detune d);  // what the players make of it

// The key offset (whole semitones) for a note whose bend runs from lo to hi
// semitones: the one that leaves the detune it needs within half a semitone, or
// nearest to that; of two, the one nearest the bend at the note's start.
int key_offset(double lo, double hi, double atStart);

// How far the ROL player's pitch for a key lies above the CMF players' (which divide the
// octave equally from the same C), in semitones: 0 for C, up to +0.08 for A#.
double rol_tuning(int key);

// A pitch-bend event's 14-bit value for an offset in semitones (AdPlug: ±1).
uint16_t pitch_bend_value(double semitones);

}  // namespace rol2cmf
