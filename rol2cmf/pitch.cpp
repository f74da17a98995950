#include "pitch.h"

#include <algorithm>
#include <cmath>

namespace tambrilo::rol2cmf {

uint16_t RolBend(float variation) {
  if (variation == 1.0f) return 0x2000;
  float v = std::clamp(variation, 0.0f, 2.0f);
  return static_cast<uint16_t>(std::min(0x3FFF, static_cast<int>(0x1FFF * v)));
}

double BendSemitones(uint16_t bend) { return (static_cast<int>(bend) - 0x2000) / 8192.0; }

int ClampKey(int key) { return std::clamp(key, 12, 107); }

Detune DetuneFor(double semitones) {
  // The driver detunes in 1/64 semitone (it drops the value's low two bits); a value on
  // that grid is what it plays, and AdPlug's 1/256 reads it the same.
  double r = std::clamp(semitones, -0.5, 0.5);
  long v = std::min(127L, 4 * std::lround(std::fabs(r) * 64));
  if (v == 0) return {0x68, 0};
  return {static_cast<uint8_t>(r < 0 ? 0x69 : 0x68), static_cast<uint8_t>(v)};
}

double DetuneSemitones(Detune d) {
  double s = (d.value >> 2) / 64.0;
  return d.controller == 0x69 ? -s : s;
}

int KeyOffset(double lo, double hi, double atStart) {
  // A detune reaches a little less than half a semitone each way.
  constexpr double kReach = 31.0 / 64;
  auto overflow = [&](int k) { return std::max({0.0, hi - k - kReach, k - kReach - lo}); };
  int best = static_cast<int>(std::floor((lo + hi) / 2)) - 1;
  for (int k = best + 1; k <= best + 3; ++k) {
    double o = overflow(k), ob = overflow(best);
    if (o < ob - 1e-9 || (o < ob + 1e-9 && std::fabs(atStart - k) < std::fabs(atStart - best))) best = k;
  }
  return best;
}

double RolTuning(int key) {
  // The ROL player's F-numbers for one octave from C; CMF players compute theirs as
  // 343 * 2^(semitone / 12), both the driver (on a 1/64-semitone table) and AdPlug.
  static constexpr int kRolTable[12] = {343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650};
  int i = ((key % 12) + 12) % 12;
  return 12 * std::log2(kRolTable[i] / 343.0) - i;
}

uint16_t PitchBendValue(double semitones) {
  return static_cast<uint16_t>(std::clamp(std::lround(8192 + semitones * 8192), 0L, 16383L));
}

NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring) {
  NoteKey n;
  n.tuning = RolTuning(key);
  double at = BendSemitones(bendAtStart) + n.tuning, lo = at, hi = at;
  for (const RolValueEvent& e : bendsDuring) {
    double o = BendSemitones(RolBend(e.value)) + n.tuning;
    lo = std::min(lo, o), hi = std::max(hi, o);
  }
  n.key = ClampKey(key + KeyOffset(lo, hi, at));
  n.transpose = n.key - key;
  return n;
}

ChannelPitch PitchFor(double semitones) {
  ChannelPitch p;
  p.detune = DetuneFor(semitones);
  double rest = semitones - DetuneSemitones(p.detune);
  p.bend = std::fabs(rest) < 0.01 ? 0x2000 : PitchBendValue(rest);
  return p;
}

}  // namespace tambrilo::rol2cmf
