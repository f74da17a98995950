#include "rol2cmf/pitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace tambrilo::rol2cmf {

namespace {

// The ROL player's F-numbers for each semitone of the octave from C (rows) and each
// 1/25 semitone above it (columns), as its register writes show them; the first
// column is the player's key table.
constexpr std::array<std::array<int16_t, 25>, 12> kRolTable = {{
    {343, 344, 345, 346, 346, 347, 348, 349, 350, 351, 351, 352, 353,
     354, 355, 356, 356, 357, 358, 359, 360, 360, 361, 362, 363},
    {364, 365, 365, 366, 367, 368, 369, 370, 371, 372, 372, 373, 374,
     375, 376, 377, 378, 379, 379, 380, 381, 382, 383, 384, 385},
    {385, 387, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 397,
     398, 398, 399, 400, 401, 402, 403, 404, 405, 406, 407, 408},
    {408, 410, 410, 411, 412, 413, 415, 415, 416, 417, 418, 419, 420,
     421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432},
    {433, 434, 435, 436, 437, 438, 439, 440, 441, 442, 443, 444, 445,
     447, 448, 449, 450, 451, 452, 453, 454, 455, 456, 457, 458},
    {459, 460, 461, 462, 463, 464, 466, 467, 468, 469, 470, 471, 472,
     473, 474, 475, 477, 478, 479, 480, 481, 482, 483, 484, 485},
    {486, 488, 489, 490, 491, 492, 493, 495, 496, 497, 498, 499, 500,
     502, 503, 504, 505, 506, 507, 509, 510, 511, 512, 513, 514},
    {515, 517, 518, 519, 520, 522, 523, 524, 525, 527, 528, 529, 530,
     532, 533, 534, 535, 537, 538, 539, 540, 541, 543, 544, 545},
    {546, 548, 549, 550, 551, 553, 554, 556, 557, 558, 559, 561, 562,
     564, 565, 566, 567, 569, 570, 571, 572, 574, 575, 577, 578},
    {579, 581, 582, 583, 584, 586, 587, 589, 590, 592, 593, 594, 596,
     597, 599, 600, 601, 603, 604, 606, 607, 608, 610, 611, 612},
    {614, 615, 617, 618, 619, 621, 622, 624, 625, 627, 628, 630, 631,
     633, 634, 636, 637, 639, 640, 642, 643, 645, 646, 648, 649},
    {650, 652, 653, 655, 657, 658, 660, 661, 663, 665, 666, 668, 669,
     671, 672, 674, 675, 677, 679, 680, 682, 683, 685, 687, 688},
}};

constexpr double kDriverC = 342.92;  // the drivers' table: entry j = round(342.92 * 2^(j/768))
constexpr double kReachUp = 31.0 / 64, kReachDown = 32.0 / 64;

// The drivers' block and semitone for a key: keys 0-23 in block 0, 108 on in block 7.
ChipPitch DriverKey(int key, bool topStaysAtB) {
  key = std::clamp(key, 0, 127);
  if (topStaysAtB && key >= 120) return {11, 7};
  int block = key < 24 ? 0 : std::min(7, (key - 12) / 12);
  return {key % 12, block};  // fnum holds the semitone here
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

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

namespace {
ChipPitch RolPlayerPitchAtStep(int key, int steps) {
  const int q = FloorDiv(steps, 25);
  const int semi = std::clamp(std::clamp(key - 12, 0, 95) + q, 0, 95);
  return {kRolTable[static_cast<size_t>(semi % 12)][static_cast<size_t>(steps - 25 * q)], semi / 12};
}

}  // namespace

int RolBendStep(uint16_t bend) { return ((static_cast<int>(bend) - 0x2000) * 25) >> 13; }

ChipPitch RolPlayerPitch(int key, uint16_t bend) { return RolPlayerPitchAtStep(key, RolBendStep(bend)); }

double RolSemitones(int key, uint16_t bend) { return Semitones(RolPlayerPitch(key, bend)); }

int DriverTableEntry(int index) {
  static const std::array<int16_t, 768> kTable = [] {
    std::array<int16_t, 768> t{};
    for (size_t j = 0; j < t.size(); ++j)
      t[j] = static_cast<int16_t>(std::lround(kDriverC * std::exp2(j / 768.0)));
    return t;
  }();
  return kTable[static_cast<size_t>(std::clamp(index, 0, 767))];
}

int DriverDetuneSteps(Detune d) {
  // Down is an arithmetic shift of -v: 0x69 0x7D..0x7F reach -32.
  if (d.controller == 0x68) return d.value >> 2;
  if (d.controller == 0x69) return -((d.value + 3) >> 2);
  return 0;
}

ChipPitch DriverPitch(int key, Detune d) {
  ChipPitch k = DriverKey(key, false);
  int j = 64 * k.fnum + DriverDetuneSteps(d);  // an up detune stays inside the octave
  int block = k.block;
  if (j < 0) {
    if (block == 0) {
      j = 0;  // the lowest C goes no lower
    } else {
      --block;
      j += 768;
    }
  }
  return {DriverTableEntry(j), block};
}

ChipPitch AdplugPitch(int key, Detune d, uint16_t bend) {
  int block = key / 12;
  if (block > 1) --block;
  double detune = d.controller == 0x68 ? d.value / 256.0 : d.controller == 0x69 ? -d.value / 256.0 : 0;
  double hz = 440 * std::exp2((key - 69 + detune + BendSemitones(bend)) / 12);
  int fnum = static_cast<int>(std::floor(hz * std::exp2(20 - block) / 50000 + 0.5));
  return {fnum & 0x3FF, block & 7};
}

int RewrittenDetuneSteps(Detune d) {
  if (d.controller == 0x68) return d.value / 4;
  if (d.controller == 0x69) return -(d.value / 4);
  return 0;
}

ChipPitch RewrittenAdplugPitch(int key, Detune d, uint16_t bend) {
  ChipPitch k = DriverKey(key, true);
  int j = 64 * k.fnum + RewrittenDetuneSteps(d) + (static_cast<int>(bend) - 0x2000) / 128;
  int block = k.block;
  while (j < 0) {
    if (block == 0) {
      j = 0;
    } else {
      --block;
      j += 768;
    }
  }
  while (j >= 768) {
    if (block == 7) {
      j = 767;
    } else {
      ++block;
      j -= 768;
    }
  }
  return {DriverTableEntry(j), block};
}

double BeyondReach(int key, double semitones) {
  return std::max({0.0, semitones - (key + kReachUp), (key - kReachDown) - semitones});
}

namespace {

// The driver detune nearest to a target on a key, held at the edge of the reach.
int DriverSteps(int key, double target) {
  const long n0 = std::lround((target - key) * 64);
  int best = 0;
  double bestError = 1e9;
  for (long n = n0 - 2; n <= n0 + 2; ++n) {
    int s = static_cast<int>(std::clamp(n, -32L, 31L));
    double e = std::fabs(Semitones(DriverPitch(key, DetuneSteps(s))) - target);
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

double AdplugError(int key, Detune d, uint16_t bend, double target) {
  return std::max(std::fabs(Semitones(AdplugPitch(key, d, bend)) - target),
                  std::fabs(Semitones(RewrittenAdplugPitch(key, d, bend)) - target));
}

ChannelPitch PitchOn(int key, double target);

// How far the start of a note lies from the target on the worst of the players.
double AttackError(int key, ChannelPitch p, double target) {
  return std::max(std::fabs(Semitones(DriverPitch(key, p.detune)) - target),
                  AdplugError(key, p.detune, p.bend, target));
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
    return std::pair{std::lround(AdplugError(key, p.detune, b, target) * 1000),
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

double RolSemitonesAtStep(int key, int bendStep) { return Semitones(RolPlayerPitchAtStep(key, bendStep)); }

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
