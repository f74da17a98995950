#include "rol2cmf/players/pitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/families/rol_player.h"

namespace tambrilo::rol2cmf {

uint16_t RolBend(float variation) {
  if (variation == 1.0f) return 0x2000;
  float v = std::clamp(variation, 0.0f, 2.0f);
  return static_cast<uint16_t>(std::min(0x3FFF, static_cast<int>(0x1FFF * v)));
}

double BendSemitones(uint16_t bend) { return (static_cast<int>(bend) - 0x2000) / 8192.0; }

int ClampKey(int key) { return std::clamp(key, 12, 107); }

Detune DetuneSteps(int steps) {
  steps = std::clamp(steps, -32, 31);
  if (steps >= 0) return {0x68, static_cast<uint8_t>(4 * steps)};
  return {0x69, static_cast<uint8_t>(steps == -32 ? 0x7F : -4 * steps)};
}

double Semitones(ChipPitch p) {
  // Asked for again and again while a key and detune are chosen: F-numbers have 10 bits.
  static const std::array<double, 1024> kLog = [] {
    std::array<double, 1024> t{};
    for (size_t f = 1; f < t.size(); ++f) t[f] = 12 * std::log2(static_cast<double>(f) / kDriverC);
    return t;
  }();
  if (p.fnum <= 0) return -1e9;
  const double above = p.fnum < 1024 ? kLog[static_cast<size_t>(p.fnum)] : 12 * std::log2(p.fnum / kDriverC);
  return 60 + above + 12.0 * (p.block - 4);
}

double BeyondReach(int key, double semitones) {
  static const DetuneReach reach = HeldPitchReach();
  return std::max({0.0, semitones - (key + reach.Up()), (key - reach.Down()) - semitones});
}

namespace {

// How far a key, detune and bend lie from a target on the worst of the CMF families
// that follow bends (following: true) or that hold the note where it started.
double ErrorOn(bool following, int key, Detune d, uint16_t bend, double target) {
  double worst = 0;
  for (const PlayerFamily* f : CmfPlayers())
    if (f->followsBends == following) worst = std::max(worst, std::fabs(Semitones(f->pitch(key, d, bend)) - target));
  return worst;
}

// The detune nearest to a target on a key for the families that ignore bends, held at
// the edge of their reach.
int DriverSteps(int key, double target) {
  const long n0 = std::lround((target - key) * 64);
  int best = 0;
  double bestError = 1e9;
  for (long n = n0 - 2; n <= n0 + 2; ++n) {
    int s = static_cast<int>(std::clamp(n, -32L, 31L));
    double e = ErrorOn(false, key, DetuneSteps(s), 0x2000, target);
    // Of two steps on one F-number, the one nearer the target: AdPlug reads it finer.
    const bool tie = std::fabs(e - bestError) < 1e-12;
    if (e < bestError - 1e-12 ||
        (tie && std::fabs(key + s / 64.0 - target) < std::fabs(key + best / 64.0 - target))) {
      best = s;
      bestError = e;
    }
  }
  return best;
}

ChannelPitch PitchOn(int key, double target);

// How far the start of a note lies from the target on the worst of the players.
double AttackError(int key, ChannelPitch p, double target) {
  return std::max(ErrorOn(false, key, p.detune, p.bend, target), ErrorOn(true, key, p.detune, p.bend, target));
}

ChannelPitch PitchOn(int key, double target) {
  ChannelPitch p;
  p.detune = DetuneSteps(DriverSteps(key, target));
  // The bend on the rewritten player's 1/64 grid, where both AdPlugs read the same: the
  // F-numbers nearest first, then the pitch before rounding nearest (so that AdPlug
  // follows a bend of less than an F-number step the way the ROL player does).
  const double detune = p.detune.controller == 0x68 ? p.detune.value / 256.0 : -p.detune.value / 256.0;
  const long m0 = std::lround((target - key - detune) * 64);
  auto rank = [&](long m) {
    const uint16_t b = static_cast<uint16_t>(0x2000 + 128 * m);
    return std::pair{std::lround(ErrorOn(true, key, p.detune, b, target) * 1000),
                     std::fabs(key + detune + m / 64.0 - target)};
  };
  // Each rank worked out once: a song at the format's limits asks for tens of thousands.
  const auto none = rank(0);
  long best = 0;
  auto bestRank = none;
  for (long m = std::max(-64L, m0 - 2); m <= std::min(63L, m0 + 2); ++m)
    if (const auto r = rank(m); r < bestRank) best = m, bestRank = r;
  // No bend event for half a cent.
  if (none.first <= bestRank.first + 10 && none.second <= 0.005) best = 0;
  p.bend = static_cast<uint16_t>(0x2000 + 128 * best);
  return p;
}

}  // namespace


NoteStart StartOn(int songKey, int key, int bendStep) {
  const double target = RolSemitonesAtStep(songKey, bendStep);
  const ChannelPitch p = PitchOn(key, target);
  return {p, AttackError(key, p, target)};
}

ChannelPitch PitchFor(NoteKey note, uint16_t bend) {
  return StartOn(note.songKey, note.key, RolBendStep(bend)).pitch;
}

GlideSteps GlideOf(int songKey, std::span<const RolValueEvent> bendsDuring) {
  GlideSteps g;
  double lowest = 0, highest = 0;
  for (const RolValueEvent& e : bendsDuring) {
    const int step = RolBendStep(RolBend(e.value));
    const double s = RolSemitonesAtStep(songKey, step);
    if (g.lowest == GlideSteps::kNone || s < lowest) g.lowest = step, lowest = s;
    if (g.highest == GlideSteps::kNone || s > highest) g.highest = step, highest = s;
  }
  return g;
}

double GlideBeyondReach(NoteKey note, GlideSteps glide) {
  // The furthest of the bends from the reach is the lowest or the highest of them.
  if (glide.lowest == GlideSteps::kNone) return 0;
  return std::max(BeyondReach(note.key, RolSemitonesAtStep(note.songKey, glide.lowest)),
                  BeyondReach(note.key, RolSemitonesAtStep(note.songKey, glide.highest)));
}

KeysToTry KeysNear(int songKey, int startStep) {
  // The key nearest the start and one either side, of those every player shares.
  const long near = std::lround(RolSemitonesAtStep(songKey, startStep));
  KeysToTry keys;
  for (long k = near - 1; k <= near + 1; ++k)
    if (ClampKey(static_cast<int>(k)) == k) keys.keys[keys.count++] = static_cast<int>(k);
  return keys;
}

int ChooseAmong(int songKey, int startStep, GlideSteps glide, const KeysToTry& keys,
                std::span<const double> attackErrors) {
  // The attack first: within 5 cents on every player. Of such keys the one whose reach
  // keeps the bends while the note sounds nearest, then the nearest; with none, the
  // key with the best attack.
  constexpr double kAttack = 0.05;
  const double start = RolSemitonesAtStep(songKey, startStep);
  int best = ClampKey(static_cast<int>(std::lround(start)));
  std::tuple<bool, double, double, double> bestRank{true, 0, 0, 0};
  for (size_t i = 0; i < keys.count; ++i) {
    const int candidate = keys.keys[i];
    const double attack = attackErrors[i];
    const bool ok = attack <= kAttack + 1e-9;
    std::tuple<bool, double, double, double> rank{
        !ok, ok ? GlideBeyondReach(NoteKey{songKey, candidate}, glide) : attack,
        ok ? std::fabs(candidate - start) : 0, attack};
    if (i == 0 || rank < bestRank) {
      best = candidate;
      bestRank = rank;
    }
  }
  return best;
}

NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring) {
  const int step = RolBendStep(bendAtStart);
  const KeysToTry keys = KeysNear(key, step);
  std::array<double, 3> attacks{};
  for (size_t i = 0; i < keys.count; ++i) attacks[i] = StartOn(key, keys.keys[i], step).attackError;
  return {key, ChooseAmong(key, step, GlideOf(key, bendsDuring), keys, std::span(attacks).first(keys.count))};
}

double GlideBeyondReach(NoteKey note, std::span<const RolValueEvent> bendsDuring) {
  return GlideBeyondReach(note, GlideOf(note.songKey, bendsDuring));
}

Detune DrumDetune(int key) {
  static const std::array<Detune, 128> kDetunes = [] {
    std::array<Detune, 128> t{};
    for (int k = 0; k < 128; ++k)
      t[static_cast<size_t>(k)] = DetuneSteps(DriverSteps(k, RolSemitones(k, 0x2000)));
    return t;
  }();
  return kDetunes[static_cast<size_t>(std::clamp(key, 0, 127))];
}

}  // namespace tambrilo::rol2cmf
