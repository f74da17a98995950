// Time in a converted song: the ROL's ticks in absolute seconds, and the CMF clock
// chosen for the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rol2cmf/formats/cmf.h"
#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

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
  double Seconds(uint32_t tick) const;
  // The same for ticks asked in order: segment holds where the last one lay (0 at first).
  double Seconds(uint32_t tick, size_t& segment) const;
  // Rounded once from the absolute time, so that rounding never accumulates.
  uint64_t CmfTick(uint32_t tick, unsigned ticksPerSecond) const;
  // The same for ticks asked in order: segment holds where the last one lay (0 at first).
  uint64_t CmfTick(uint32_t tick, unsigned ticksPerSecond, size_t& segment) const;
  const std::vector<Segment>& Segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

// The CMF clock for a song: fast enough that no two of its ticks before `end` share a
// CMF tick, at least 96 a second, and within what the drivers' timer takes.
uint16_t CmfClock(const TempoMap& tempo, uint32_t end);

// The clock a song is written at: the one asked for (0: CmfClock's), halved while the
// song's end lies beyond the largest time a CMF can hold, down to 96.
unsigned SongClock(const TempoMap& tempo, uint32_t end, unsigned asked);

// The header's basic tempo (the ROL's, rounded) and ticks per quarter at that clock.
void SetHeaderTempo(CmfHeaderFields& h, float basicTempo, unsigned ticksPerSecond);

}  // namespace tambrilo::rol2cmf
