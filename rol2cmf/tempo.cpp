/*
 * Converts song ticks to seconds and CMF ticks, and chooses the rate at which a CMF's clock runs.
 * The constructor makes a segment for each tempo change with its starting second already summed,
 * so a lookup is one search and one multiplication. CmfClock derives a rate from the fastest
 * segment, SongClock lowers it for long songs, and SetHeaderTempo stores it.
 */
#include "tempo.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tambrilo::rol2cmf {

TempoMap::TempoMap(double basicTempo, unsigned tickBeat, const std::vector<RolValueEvent>& events) {
  // Events sorted by time; of several at one tick the last one counts.
  std::vector<RolValueEvent> sorted(events);
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
  std::map<uint32_t, double> at;
  at[0] = 1.0;
  for (const RolValueEvent& e : sorted) at[e.tick] = std::clamp(static_cast<double>(e.value), 0.01, 10.0);
  double start = 0;
  for (auto it = at.begin(); it != at.end(); ++it) {
    // At 120 beats a minute, multiplier 1 and 4 ticks a beat, a tick lasts 60 / 480 = 0.125
    // seconds.
    Segment s{it->first, it->second, start, 60.0 / (basicTempo * it->second * tickBeat)};
    if (!segments_.empty()) {
      const Segment& p = segments_.back();
      s.start = p.start + static_cast<double>(s.tick - p.tick) * p.tickSeconds;
    }
    segments_.push_back(s);
    start = s.start;
  }
}

double TempoMap::Seconds(uint32_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](uint32_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = *(it - 1);  // segments_ always starts at tick 0
  return s.start + static_cast<double>(tick - s.tick) * s.tickSeconds;
}

uint64_t TempoMap::CmfTick(uint32_t tick, unsigned ticksPerSecond) const {
  double t = Seconds(tick) * ticksPerSecond;
  // Negated so that NaN is caught as well as values too large to round.
  if (!(t < 1e18)) return UINT64_MAX;
  return static_cast<uint64_t>(std::llround(t));
}

uint16_t CmfClock(const TempoMap& tempo, uint32_t end) {
  // The drivers program the PC timer with 1193180 / rate, so 19 a second at least;
  // above a few thousand a second nothing is gained.
  constexpr double kFastest = 4096;
  double fastest = 0;
  for (const auto& s : tempo.Segments())
    if (s.tick < end || s.tick == 0) fastest = std::max(fastest, 1.0 / s.tickSeconds);
  double rate = std::ceil(fastest * (1 - 1e-9));
  return static_cast<uint16_t>(std::clamp(rate, 96.0, kFastest));
}

unsigned SongClock(const TempoMap& tempo, uint32_t end, unsigned asked) {
  // An asked rate of 0 means choose one. Halving from 1000 tries 500, 250, 125 and then 96, where
  // it stops even if the end still does not fit.
  unsigned tps = asked ? asked : CmfClock(tempo, end);
  while (tps > 96 && tempo.CmfTick(end, tps) > kMaxVlq) tps = std::max(96u, tps / 2);
  return tps;
}

void SetHeaderTempo(CmfHeaderFields& h, float basicTempo, unsigned ticksPerSecond) {
  h.ticksPerSecond = static_cast<uint16_t>(ticksPerSecond);
  double bpm = std::clamp(std::round(static_cast<double>(basicTempo)), 1.0, 65535.0);
  h.basicTempo = static_cast<uint16_t>(bpm);
  h.ticksPerQuarter = static_cast<uint16_t>(std::clamp(std::round(ticksPerSecond * 60.0 / bpm), 1.0, 65535.0));
}

}  // namespace tambrilo::rol2cmf
