#include "rol2cmf/levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace tambrilo::rol2cmf {

int RolVolume(float volume) {
  float v = std::clamp(volume, 0.0f, 1.0f);
  return static_cast<int>(127.0f * v);
}

uint8_t RolTotalLevel(uint8_t tl, int vol) {
  int amp = 63 - (tl & 63);
  int x = 2 * vol * amp + 127;
  return static_cast<uint8_t>(63 - x / 254);
}

uint8_t Driver11Level(uint8_t ksltl, int velocity) {
  int amp = 63 - (ksltl & 63);
  int scaled = (amp * ((velocity & 0x7F) | 0x80)) >> 8;
  return static_cast<uint8_t>((ksltl & 0xC0) | (63 - scaled));
}

int Driver13Offset(int velocity) {
  static constexpr std::array<int, 16> kTable = {-16, -14, -12, -10, -8, -4, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  size_t i = static_cast<size_t>((std::clamp(velocity, 0, 127) + 4) / 8);
  return i < kTable.size() ? kTable[i] : 63;  // past the table: full volume
}

uint8_t Driver13Level(uint8_t ksltl, int velocity) {
  int amp = std::clamp(63 - (ksltl & 63) + Driver13Offset(velocity), 0, 63);
  return static_cast<uint8_t>((ksltl & 0xC0) | (63 - amp));
}

uint8_t AdplugDrumLevel(int velocity) {
  if (velocity > 0x7B) return 0;
  int tl = static_cast<int>(37.0 - std::sqrt(16.0 * velocity));
  return static_cast<uint8_t>(std::clamp(tl, 0, 63));
}

uint8_t AdplugDrumVelocity(uint8_t level) {
  int best = 1;
  for (int v = 1; v <= 127; ++v)
    if (std::abs(AdplugDrumLevel(v) - level) < std::abs(AdplugDrumLevel(best) - level)) best = v;
  return static_cast<uint8_t>(best);
}

namespace {

// 1.30-1.34 add a table entry to the slot's output: both players are to be as near as
// they go, the worse of the two first.
constexpr DriverPolicy kDriver13{Driver13Level, [](int want, int v) { return want + Driver13Offset(v); },
                                 [](int d, int a) {
                                   return std::pair{std::max(d, a), d + a};
                                 },
                                 56};
// 1.11-1.22 scale the level: the driver first, AdPlug next.
constexpr DriverPolicy kDriver11{
    Driver11Level, [](int want, int v) { return 63 - ((63 - want) * 256 + 127 + v) / (128 + v); },
    [](int d, int a) {
      return std::pair{d, a};
    },
    127};

}  // namespace

const DriverPolicy& PolicyFor(DriverFamily family) {
  return family == DriverFamily::V13 ? kDriver13 : kDriver11;
}

uint8_t DriverLevel(DriverFamily family, Sound, uint8_t tl, int velocity) {
  return PolicyFor(family).level(tl & 63, velocity) & 63;
}

bool AdplugWritesPartner(Sound sound) { return sound == Sound::SD || sound == Sound::CYM; }

uint8_t AdplugLevel(Sound sound, uint8_t tl, int velocity) {
  switch (sound) {
    case Sound::BD:
    case Sound::TOM:
    case Sound::HH:
      return AdplugDrumLevel(velocity);
    default: return tl & 63;
  }
}

uint8_t AdplugPartnerLevel(int velocity) { return AdplugDrumLevel(velocity); }

namespace {

NoteLevel Search(const DriverPolicy& policy, Sound sound, int want, int partner, bool everyLevel) {
  // Every velocity with the instrument levels that can be best for it, ranked by the
  // driver family's measure of both players' distance; then the partner slot AdPlug
  // overwrites; then a velocity the other family reads gently and the level nearest
  // the song's.
  using Rank = std::tuple<int, int, int, int, int>;
  Rank best{1 << 20, 0, 0, 0, 0};
  NoteLevel out;
  std::array<int, 64> candidates;
  for (int v = 1; v <= 127; ++v) {
    int p = partner >= 0 && AdplugWritesPartner(sound) ? std::abs(AdplugPartnerLevel(v) - partner) : 0;
    size_t n = 0;
    if (everyLevel) {
      for (int tl = 0; tl <= 63; ++tl) candidates[n++] = tl;
    } else {
      // The level AdPlug plays, the one that makes the driver exact, and half way.
      int exact = policy.exactLevel(want, v);
      for (int c : {want, exact, (want + exact) / 2, (want + exact + 1) / 2})
        for (int d = -1; d <= 1; ++d) candidates[n++] = std::clamp(c + d, 0, 63);
      std::sort(candidates.begin(), candidates.begin() + n);
      n = static_cast<size_t>(std::unique(candidates.begin(), candidates.begin() + n) - candidates.begin());
    }
    for (size_t i = 0; i < n; ++i) {
      const int tl = candidates[i];
      int d = std::abs((policy.level(static_cast<uint8_t>(tl), v) & 63) - want);
      int a = std::abs(AdplugLevel(sound, static_cast<uint8_t>(tl), v) - want);
      auto [first, second] = policy.rank(d, a);
      Rank r{first, second, p, std::abs(v - policy.homeVelocity), std::abs(tl - want)};
      if (r < best) best = r, out = {static_cast<uint8_t>(tl), static_cast<uint8_t>(v)};
    }
  }
  return out;
}

}  // namespace

NoteLevel ChooseLevelExhaustively(DriverFamily family, Sound sound, uint8_t want, int partner) {
  if (!AdplugWritesPartner(sound)) partner = -1;
  return Search(PolicyFor(family), sound, std::min<int>(want, 63), std::clamp(partner, -1, 63), true);
}

NoteLevel ChooseLevel(DriverFamily family, Sound sound, uint8_t want, int partner) {
  if (!AdplugWritesPartner(sound)) partner = -1;
  return Search(PolicyFor(family), sound, std::min<int>(want, 63), std::clamp(partner, -1, 63), false);
}

}  // namespace tambrilo::rol2cmf
