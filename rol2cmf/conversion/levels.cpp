#include "rol2cmf/conversion/levels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

namespace tambrilo::rol2cmf {

namespace {

// An instrument copy whose sounding slots both carry level tl.
CmfInstrument WithLevel(int tl) {
  CmfInstrument rec{};
  rec[2] = rec[3] = static_cast<uint8_t>(tl);
  return rec;
}

// Whether the companion writes a note-on of this sound into another slot as well.
bool WritesPartner(const DriverTarget& t, Sound sound) {
  return t.companion->level(WithLevel(0), sound, 1, 127).into.has_value();
}

NoteLevel Search(const DriverTarget& t, Sound sound, int want, int partner, bool everyLevel) {
  // Every velocity with the instrument levels that can be best for it, ranked by the
  // target's measure of both families' distance; then the partner slot the companion
  // overwrites; then a velocity the other family reads gently and the level nearest
  // the song's.
  using Rank = std::tuple<int, int, int, int, int>;
  const LevelChoice& choice = *t.choice;
  Rank best{1 << 20, 0, 0, 0, 0};
  NoteLevel out;
  std::array<int, 64> candidates;
  for (int v = 1; v <= 127; ++v) {
    size_t n = 0;
    if (everyLevel) {
      for (int tl = 0; tl <= 63; ++tl) candidates[n++] = tl;
    } else {
      // The level the companion plays, the one that makes the target exact, and half way.
      int exact = choice.exactLevel(want, v);
      for (int c : {want, exact, (want + exact) / 2, (want + exact + 1) / 2})
        for (int d = -1; d <= 1; ++d) candidates[n++] = std::clamp(c + d, 0, 63);
      std::sort(candidates.begin(), candidates.begin() + n);
      n = static_cast<size_t>(std::unique(candidates.begin(), candidates.begin() + n) - candidates.begin());
    }
    for (size_t i = 0; i < n; ++i) {
      const int tl = candidates[i];
      const CmfInstrument rec = WithLevel(tl);
      const int d = t.family->level(rec, sound, v, 127).own.Distance(want);
      const SlotLevels c = t.companion->level(rec, sound, v, 127);
      const int a = c.own.Distance(want);
      const int p = partner >= 0 && c.into ? std::abs(c.intoLevel - partner) : 0;
      auto [first, second] = choice.rank(d, a);
      Rank r{first, second, p, std::abs(v - choice.homeVelocity), std::abs(tl - want)};
      if (r < best) best = r, out = {static_cast<uint8_t>(tl), static_cast<uint8_t>(v)};
    }
  }
  return out;
}

}  // namespace

bool LevelDependsOnPartner(const DriverTarget& target, Sound sound) { return WritesPartner(target, sound); }

NoteLevel ChooseLevelExhaustively(const DriverTarget& target, Sound sound, uint8_t want, int partner) {
  if (!WritesPartner(target, sound)) partner = -1;
  return Search(target, sound, std::min<int>(want, 63), std::clamp(partner, -1, 63), true);
}

NoteLevel ChooseLevel(const DriverTarget& target, Sound sound, uint8_t want, int partner) {
  if (!WritesPartner(target, sound)) partner = -1;
  return Search(target, sound, std::min<int>(want, 63), std::clamp(partner, -1, 63), false);
}

}  // namespace tambrilo::rol2cmf
