// The ROL player.
#include "rol2cmf/players/families/rol_player.h"

#include <algorithm>
#include <array>

#include "rol2cmf/players/families/family.h"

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

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int RolVolume(float volume) {
  float v = std::clamp(volume, 0.0f, 1.0f);
  return static_cast<int>(127.0f * v);
}

uint8_t RolTotalLevel(uint8_t tl, int vol) {
  int amp = 63 - (tl & 63);
  int x = 2 * vol * amp + 127;
  return static_cast<uint8_t>(63 - x / 254);
}

namespace {
ChipPitch RolPlayerPitchAtStep(int key, int steps) {
  const int q = FloorDiv(steps, 25);
  const int semi = std::clamp(std::clamp(key - 12, 0, 95) + q, 0, 95);
  return {kRolTable[static_cast<size_t>(semi % 12)][static_cast<size_t>(steps - 25 * q)], semi / 12};
}
}  // namespace

int RolBendStep(uint16_t bend) { return ((static_cast<int>(bend) - 0x2000) * 25) >> 13; }  // rounded down

ChipPitch RolPlayerPitch(int key, uint16_t bend) { return RolPlayerPitchAtStep(key, RolBendStep(bend)); }

double RolSemitones(int key, uint16_t bend) { return Semitones(RolPlayerPitch(key, bend)); }
double RolSemitonesAtStep(int key, int bendStep) { return Semitones(RolPlayerPitchAtStep(key, bendStep)); }

namespace {

// The volume scales the sounding slot's level (the second half of the instrument as a
// record: the carrier, or a single-slot drum's one operator); a song has no velocity
// and no detune.
SlotLevels Level(const CmfInstrument& record, Sound, int, int volume) {
  const uint8_t l = RolTotalLevel(record[3] & 63, volume);
  return OwnSlotLevels({l, l});
}

}  // namespace

extern const PlayerFamily kRolPlayerFamily{
    "the ROL player",
    "in the ROL player",
    "",
    [](int key, Detune, uint16_t bend) { return RolPlayerPitch(key, bend); },
    true,
    Level,
    {},
    "",  // it runs with the chip's depth off
};

}  // namespace tambrilo::rol2cmf
