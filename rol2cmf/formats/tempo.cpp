/*
 * Places the ticks of a ROL song in real time and picks the clock its CMF runs at. The constructor
 * turns the tempo events into segments in tick order, each with its starting second and tick
 * length, and the lookups only read that list. CmfClock derives a rate from the same segments,
 * SongClock lowers it when the song's end would not fit, and SetHeaderTempo stores a rate already
 * chosen.
 */
#include "rol2cmf/formats/tempo.h"

#include <algorithm>
#include <cmath>

namespace tambrilo::rol2cmf {

TempoMap::TempoMap(double basicTempo, unsigned tickBeat, const std::vector<RolValueEvent>& events) {
  // Events sorted by time (as songs store them; sorted here only when not); of several
  // at one tick the last one counts.
  auto earlier = [](const RolValueEvent& a, const RolValueEvent& b) { return a.tick < b.tick; };
  std::vector<RolValueEvent> own;
  const std::vector<RolValueEvent>* sorted = &events;
  if (!std::is_sorted(events.begin(), events.end(), earlier)) {
    own = events;
    // Stable, so that events at one tick keep their stored order and the last of them still wins
    // below.
    std::stable_sort(own.begin(), own.end(), earlier);
    sorted = &own;
  }
  segments_.reserve(sorted->size() + 1);
  // Covers the ticks before the first event; an event at tick 0 replaces its multiplier instead of
  // adding a segment.
  segments_.push_back(Segment{0, 1.0, 0, 0});
  for (const RolValueEvent& e : *sorted) {
    double multiplier = std::clamp(static_cast<double>(e.value), 0.01, 10.0);
    if (segments_.back().tick != e.tick) segments_.push_back(Segment{e.tick, multiplier, 0, 0});
    else segments_.back().multiplier = multiplier;
  }
  // Each start builds on the segment before it. At 120 beats a minute and 4 ticks a beat a tick
  // lasts 0.125 s, so a doubling at tick 8 starts at 1 s with ticks of 0.0625 s.
  for (size_t i = 0; i < segments_.size(); ++i) {
    Segment& seg = segments_[i];
    seg.tickSeconds = 60.0 / (basicTempo * seg.multiplier * tickBeat);
    if (i > 0) {
      const Segment& p = segments_[i - 1];
      seg.start = p.start + static_cast<double>(seg.tick - p.tick) * p.tickSeconds;
    }
  }
}

double TempoMap::Seconds(uint32_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](uint32_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = *(it - 1);  // segments_ always starts at tick 0
  return s.start + static_cast<double>(tick - s.tick) * s.tickSeconds;
}

uint64_t TempoMap::CmfTick(uint32_t tick, unsigned ticksPerSecond) const {
  size_t segment = segments_.size();
  return CmfTick(tick, ticksPerSecond, segment);
}

double TempoMap::Seconds(uint32_t tick, size_t& segment) const {
  // An index past the end, as CmfTick passes for a single lookup, or one beyond the tick forces a
  // binary search; otherwise the loop below just steps forward.
  if (segment >= segments_.size() || segments_[segment].tick > tick) {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](uint32_t t, const Segment& s) { return t < s.tick; });
    segment = static_cast<size_t>(it - segments_.begin()) - 1;  // segments_ always starts at tick 0
  }
  while (segment + 1 < segments_.size() && segments_[segment + 1].tick <= tick) ++segment;
  const Segment& s = segments_[segment];
  return s.start + static_cast<double>(tick - s.tick) * s.tickSeconds;
}

uint64_t TempoMap::CmfTick(uint32_t tick, unsigned ticksPerSecond, size_t& segment) const {
  double t = Seconds(tick, segment) * ticksPerSecond;
  // Written as a negation so that NaN is caught too; llround has no defined result beyond its
  // range.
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
  // Shaving off a billionth keeps rounding error from adding a step: 200.00000001 gives 200, not
  // 201.
  double rate = std::ceil(fastest * (1 - 1e-9));
  return static_cast<uint16_t>(std::clamp(rate, 96.0, kFastest));
}

// From 1000 the steps are 500, 250, 125 and 96, where it stops even if the end is still too late.
unsigned SongClock(const TempoMap& tempo, uint32_t end, unsigned asked) {
  unsigned tps = asked ? asked : CmfClock(tempo, end);
  while (tps > 96 && tempo.CmfTick(end, tps) > kMaxVlq) tps = std::max(96u, tps / 2);
  return tps;
}

void SetHeaderTempo(CmfHeaderFields& h, float basicTempo, unsigned ticksPerSecond) {
  h.ticksPerSecond = static_cast<uint16_t>(ticksPerSecond);
  // At least 1, since it divides below; 120 beats a minute at 96 ticks a second gives 48 ticks a
  // quarter.
  double bpm = std::clamp(std::round(static_cast<double>(basicTempo)), 1.0, 65535.0);
  h.basicTempo = static_cast<uint16_t>(bpm);
  h.ticksPerQuarter =
      static_cast<uint16_t>(std::clamp(std::round(ticksPerSecond * 60.0 / bpm), 1.0, 65535.0));
}

}  // namespace tambrilo::rol2cmf
