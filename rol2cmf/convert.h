// ROL (+ BNK) to CMF 1.1. The pure parts (tempo map, level and pitch arithmetic) are
// exposed for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bnk.h"
#include "cmf.h"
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
  // effectiveTickBeat: ticks per beat as the player times them (see Target::AdPlug).
  TempoMap(double basicTempo, unsigned effectiveTickBeat, const std::vector<RolValueEvent>& events);
  double seconds(uint32_t tick) const;
  // Rounded once from the absolute time, so that rounding never accumulates.
  uint64_t cmf_tick(uint32_t tick, unsigned ticksPerSecond) const;
  const std::vector<Segment>& segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

enum class Target {
  Driver,  // what the card's own CMF driver plays right
  AdPlug,  // what AdPlug's CMF player plays exactly, loudness included
};

struct Options {
  Target target = Target::Driver;
  uint16_t ticksPerSecond = 96;
};

struct Conversion {
  std::vector<uint8_t> cmf;
  std::vector<std::string> missing;  // timbre names the bank lacks (as written in the song)
  size_t instruments = 0;
  std::vector<std::string> notes;  // other remarks worth a warning
};

Result<Conversion> convert(const RolSong& song, const Bank& bank, const Options& options);

// The level the ROL driver gives a slot of total level tl at volume vol (0..127):
// the attenuation after scaling the slot's output by vol/127, rounded.
uint8_t rol_total_level(uint8_t tl, int vol);
// 127 × volume, clamped to 0..1 first and truncated, as the ROL driver computes it.
int rol_volume(float volume);
// A pitch event's variation (0..2, 1 = none) on the 14-bit bend scale, centre 0x2000.
uint16_t rol_bend(float variation);

// AdPlug's CMF player sets a drum's total level from the note's velocity alone; the
// level it gives a velocity, and the velocity nearest a level (it reaches 0..33 only).
uint8_t adplug_drum_level(int velocity);
uint8_t adplug_drum_velocity(uint8_t level);

// Detune controller for an offset in semitones, |offset| <= 0.5: 0x68 up or 0x69
// down, value in 1/256 semitone as players apply it, on the driver's 1/64 grid.
struct Detune {
  uint8_t controller = 0x68;
  uint8_t value = 0;
  bool operator==(const Detune&) const = default;
};
Detune detune_for(double semitones);

}  // namespace rol2cmf
