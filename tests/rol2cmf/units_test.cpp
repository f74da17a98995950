// The pure parts: variable-length quantities, the tempo map, instrument records, the
// level and pitch arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/cmf.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/families/adplug.h"
#include "rol2cmf/players/families/adplug268.h"
#include "rol2cmf/players/families/driver11.h"
#include "rol2cmf/players/families/driver13.h"
#include "rol2cmf/players/families/driver_tables.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/conversion/levels.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/formats/tempo.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using namespace rol2cmf;

TEST(Vlq, EncodesBigEndianSevenBitGroups) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {480, {0x83, 0x60}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {kMaxVlq, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    AppendVlq(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(TempoMap, TicksLastBySegmentNotCumulatively) {
  // 120 beats a minute, 4 ticks a beat: 1/8 s a tick; x2 from tick 8, x0.5 from tick 16.
  TempoMap m(120, 4, {{8, 2.0f}, {16, 0.5f}});
  struct Case {
    uint32_t tick;
    double seconds;
  } cases[] = {{0, 0}, {1, 0.125}, {8, 1.0}, {9, 1.0625}, {16, 1.5}, {17, 1.75}, {24, 3.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(m.Seconds(c.tick), c.seconds) << c.tick;
}

TEST(TempoMap, LastEventOfATickWinsAndOrderDoesNotMatter) {
  TempoMap a(100, 2, {{10, 3.0f}, {4, 1.5f}, {10, 2.0f}});
  TempoMap b(100, 2, {{4, 1.5f}, {10, 2.0f}});
  for (uint32_t t : {0u, 4u, 9u, 10u, 50u}) EXPECT_DOUBLE_EQ(a.Seconds(t), b.Seconds(t)) << t;
  // Multipliers outside the documented 0.01..10 are clamped, not taken as given.
  TempoMap c(100, 2, {{0, 1000.0f}});
  EXPECT_DOUBLE_EQ(c.Seconds(100), 100 * 60.0 / (100 * 10.0 * 2));
}

TEST(TempoMap, CmfTimesDoNotDriftOverALongSong) {
  // Tick lengths that are no whole number of CMF ticks: summing rounded deltas would
  // drift by thousands of ticks; each time is rounded once from the absolute time.
  std::vector<RolValueEvent> ev;
  for (uint32_t t = 0; t < 60000; t += 1000) ev.push_back({t, t % 2000 ? 1.1f : 0.7f});
  TempoMap m(97, 3, ev);
  long double exact = 0;
  for (uint32_t t = 0; t <= 60000; ++t) {
    if (t % 997 == 0) {
      long double want = exact * 96;
      long double got = static_cast<long double>(m.CmfTick(t, 96));
      ASSERT_LE(std::fabs(static_cast<double>(got - want)), 0.5 + 1e-6) << t;
    }
    float mult = (t / 1000) % 2 ? 1.1f : 0.7f;
    exact += 60.0L / (97.0L * static_cast<long double>(mult) * 3.0L);
  }
}

TEST(Instruments, RecordsMapFieldByFieldWithGarbage) {
  // SAX1 of the stock bank: the carrier's feedback byte holds 0xFF.
  const uint8_t sax1[30] = {0x00, 0x00, 0x01, 0x01, 0x05, 0x07, 0x05, 0x00, 0x01, 0x03, 0x0F, 0x00,
                            0x00, 0x00, 0x01, 0x00, 0x02, 0xFF, 0x05, 0x07, 0x00, 0x02, 0x0C, 0x00,
                            0x00, 0x00, 0x01, 0x01, 0x00, 0x00};
  uint8_t garbage[30];
  std::memset(garbage, 0xFF, sizeof garbage);
  uint8_t additive[30] = {};
  additive[2 + 2] = 6;   // modulator feedback 6
  additive[2 + 12] = 0;  // FM 0: additive
  additive[2 + 8] = 63;  // modulator TL
  additive[28] = 2, additive[29] = 1;
  struct Case {
    const uint8_t* bnk;
    bool oneSlot;
    CmfInstrument cmf;
  } cases[] = {
      {sax1, false, {0x01, 0x12, 0x4F, 0x00, 0x71, 0x52, 0x53, 0x7C, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0}},
      {garbage, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x03, 0x0E, 0, 0, 0, 0, 0}},
      {additive, false, {0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x0D, 0, 0, 0, 0, 0}},
      // A single-slot drum: the modulator in both halves, the carrier's garbage unused,
      // no feedback byte.
      {sax1, true, {0x01, 0x01, 0x4F, 0x4F, 0x71, 0x71, 0x53, 0x53, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BnkInstrument in = DecodeBnkRecord(std::span<const uint8_t, 30>(c.bnk, 30));
    EXPECT_EQ(c.oneSlot ? CmfRecordOneOp(in) : CmfRecordTwoOp(in), c.cmf);
  }
}

TEST(Instruments, FieldsBeyondTheirWidthsLandWhereTheRolPlayerPutsThem) {
  // What AdPlug's ROL player wrote for an instrument of MULT 1, AR 15, DR 4, SL 2,
  // RR 5, TL 10, EG 1 in both operators, with one field changed; the CMF record byte
  // gives the chip the same register (0xC0: its four bits). Each such record is one
  // to warn of, but for a field its registers do not take.
  BnkOperator base;
  base.mult = 1, base.ar = 15, base.dr = 4, base.sl = 2, base.rr = 5, base.tl = 10, base.eg = 1;
  struct Case {
    uint8_t BnkOperator::*field;
    bool carrier;
    uint8_t value;
    size_t byte;
    uint8_t cmf;
    bool beyond;
  } cases[] = {
      {&BnkOperator::mult, false, 0x55, 0, 0x75, true}, {&BnkOperator::vib, false, 0xBD, 0, 0x61, true},
      {&BnkOperator::vib, false, 0x12, 0, 0xA1, true},  {&BnkOperator::eg, false, 0x12, 0, 0x41, true},
      {&BnkOperator::ksr, false, 0x55, 0, 0x71, true},  {&BnkOperator::am, false, 0x12, 0, 0x21, true},
      {&BnkOperator::ksl, false, 0xBD, 2, 0x4A, true},  {&BnkOperator::tl, false, 0xBD, 2, 0xBD, true},
      {&BnkOperator::dr, false, 0x55, 4, 0xF5, true},   {&BnkOperator::ar, false, 0x12, 4, 0x24, true},
      {&BnkOperator::rr, false, 0x55, 6, 0x75, true},   {&BnkOperator::sl, false, 0xBD, 6, 0xD5, true},
      {&BnkOperator::fb, false, 0xBD, 10, 0x0B, true},  {&BnkOperator::fm, false, 0x55, 10, 0x04, true},
      {&BnkOperator::fm, false, 0x12, 10, 0x03, true},  {&BnkOperator::mult, true, 0xBD, 1, 0xBD, true},
      {&BnkOperator::eg, true, 0xFF, 1, 0xE1, true},    {&BnkOperator::rr, true, 0x12, 7, 0x32, true},
      {&BnkOperator::fb, true, 0xBD, 10, 0x01, false},  {&BnkOperator::fm, true, 0xFF, 10, 0x01, false},
      {&BnkOperator::mult, false, 15, 0, 0x2F, false},
  };
  for (const Case& c : cases) {
    BnkInstrument in;
    in.mod = in.car = base;
    BnkOperator& op = c.carrier ? in.car : in.mod;
    op.*c.field = c.value;
    EXPECT_EQ(CmfRecordTwoOp(in)[c.byte], c.cmf) << "byte " << c.byte << " value " << int(c.value);
    EXPECT_EQ(HasFieldsBeyondWidths(in, false), c.beyond) << "byte " << c.byte << " value " << int(c.value);
  }
  // A single-slot drum takes the modulator alone and no connection byte.
  BnkInstrument drum;
  drum.mod = drum.car = base;
  drum.car.mult = 0xBD;
  drum.mod.fm = 0xBD;
  EXPECT_FALSE(HasFieldsBeyondWidths(drum, true));
  drum.waveMod = 4;
  EXPECT_TRUE(HasFieldsBeyondWidths(drum, true));
  EXPECT_EQ(CmfRecordOneOp(drum)[8], 0);
}

TEST(Levels, RolVolumeScalesTheSlotOutputRounded) {
  struct Case {
    uint8_t tl;
    float volume;
    uint8_t level;
  } cases[] = {
      {0, 1.0f, 0},      {0, 0.0f, 63},   {0, 0.5f, 32},  {10, 1.0f, 10}, {10, 0.75f, 23},
      {63, 1.0f, 63},    {20, 0.9f, 24},  {0, 2.0f, 0},   // above 1: clamped
      {0, -1.0f, 63},    {0x2A, 0.72f, 48},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RolTotalLevel(c.tl, RolVolume(c.volume)), c.level) << int(c.tl) << " " << c.volume;
}

TEST(Levels, EachPlayersVelocityArithmetic) {
  // (instrument register byte, velocity) -> register byte written at the note-on.
  struct Case {
    uint8_t reg;
    int velocity;
    uint8_t v11, v13;
  } cases[] = {
      {0, 127, 1, 0},               // 1.11-1.22 scale by 255/256; 1.30+: past the table, full volume
      {0, 0, 32, 16},               // half the output; 1.30+: table entry -16
      {0, 63, 16, 0},               // a fade to half: 1.1x halve its depth, 1.30+ entry +1
      {0, 56, 18, 0},               // 52..59: entry 0, the level unchanged on 1.30+
      {10, 0, 37, 26},              // 1.30+: 53 - 16
      {10, 4, 36, 24},              // index (4 + 4) / 8 = 1: -14
      {10, 124, 11, 0},             // v >= 124: full volume whatever the instrument
      {40, 123, 41, 32},            // index 15: +8
      {60, 3, 62, 63},              // output below 0: silent
      {0x40 | 10, 64, 0x40 | 24, 0x40 | 9},  // KSL bits kept; 1.30+ +1
      {0xC0 | 63, 127, 0xC0 | 63, 0xC0 | 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Driver11Level(c.reg, c.velocity), c.v11) << int(c.reg) << " v" << c.velocity;
    EXPECT_EQ(Driver13Level(c.reg, c.velocity), c.v13) << int(c.reg) << " v" << c.velocity;
  }
  const int table[16] = {-16, -14, -12, -10, -8, -4, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int v = 0; v < 124; ++v) EXPECT_EQ(Driver13Offset(v), table[(v + 4) / 8]) << v;
  // AdPlug: melodic notes keep the instrument's level; drums take it from the velocity
  // alone; a snare or cymbal hit keeps its own slot and sets the hi-hat's or tom-tom's.
  struct Drum {
    int velocity;
    uint8_t level;
  } drums[] = {{1, 33}, {9, 25}, {52, 8}, {59, 6}, {85, 0}, {123, 0}, {124, 0}, {127, 0}};
  for (const Drum& d : drums) {
    EXPECT_EQ(AdplugDrumLevel(d.velocity), d.level) << d.velocity;
    EXPECT_EQ(AdplugLevel(Sound::HH, 40, d.velocity), d.level);
    EXPECT_EQ(AdplugLevel(Sound::SD, 40, d.velocity), 40);
    EXPECT_EQ(AdplugPartnerLevel(d.velocity), d.level);
  }
  EXPECT_EQ(AdplugLevel(Sound::Melodic, 17, 1), 17);
  EXPECT_TRUE(AdplugWritesPartner(Sound::CYM));
  EXPECT_FALSE(AdplugWritesPartner(Sound::TOM));
}

TEST(Levels, ChosenCopyAndVelocityPlayTheSongsLevel) {
  // Every level for every sound: within a step on the chosen driver family; on 1.30+
  // exact in AdPlug as well, but for drums AdPlug reaches only what its velocity formula gives (0..33).
  const Sound sounds[] = {Sound::Melodic, Sound::BD, Sound::SD, Sound::TOM, Sound::CYM, Sound::HH};
  for (const DriverTarget& f : DriverTargets())
    for (Sound sound : sounds)
      for (int want = 0; want <= 63; ++want) {
        NoteLevel n = ChooseLevel(f, sound, static_cast<uint8_t>(want));
        SCOPED_TRACE(testing::Message()
                     << (IsTarget(f, "1.3") ? "1.3 " : "1.1 ") << int(sound) << " level " << want);
        EXPECT_GE(n.velocity, 1);
        int d = std::abs(LevelOn(*f.family, sound, n.tl, n.velocity) - want);
        int a = std::abs(AdplugLevel(sound, n.tl, n.velocity) - want);
        bool floor = sound == Sound::BD || sound == Sound::TOM || sound == Sound::HH;
        if (IsTarget(f, "1.3")) {
          EXPECT_EQ(d, 0);
          EXPECT_EQ(a, floor
                           ? std::abs(AdplugDrumLevel(AdplugDrumVelocity(static_cast<uint8_t>(want))) - want)
                           : 0);
        } else {
          EXPECT_LE(d, want == 0 ? 1 : 0);  // 1.11-1.22 keep at least one step
          if (sound == Sound::Melodic) {
            EXPECT_LE(a, 1);
          }
        }
      }
  // The quick search finds what trying every pair finds.
  for (const DriverTarget& f : DriverTargets())
    for (Sound sound : sounds)
      for (int want = 0; want <= 63; ++want)
        for (int partner : {-1, 0, 7, 20, 40, 63}) {
          auto w = static_cast<uint8_t>(want);
          ASSERT_EQ(ChooseLevel(f, sound, w, partner), ChooseLevelExhaustively(f, sound, w, partner))
              << f.Option() << " " << int(sound) << " " << want << " " << partner;
        }
  // A snare inside a sounding hi-hat: still exact on both, and the hi-hat's slot in
  // AdPlug as near its level as 52..59 go.
  NoteLevel sd = ChooseLevel(Target("1.3"), Sound::SD, 20, 6);
  EXPECT_EQ(sd.tl, 20);
  EXPECT_EQ(AdplugPartnerLevel(sd.velocity), 6);
}

TEST(Levels, AdPlugDrumVelocityReachesEveryLevelUpTo33WithinOneStep) {
  EXPECT_EQ(AdplugDrumLevel(1), 33);
  EXPECT_EQ(AdplugDrumLevel(127), 0);
  for (uint8_t level = 0; level <= 33; ++level)
    EXPECT_LE(std::abs(AdplugDrumLevel(AdplugDrumVelocity(level)) - level), level == 32 ? 1 : 0)
        << int(level);
  EXPECT_EQ(AdplugDrumVelocity(50), 1);  // out of reach: as quiet as it gets
}

TEST(Pitch, BendScale) {
  struct Case {
    float variation;
    uint16_t bend;
  } bends[] = {{1.0f, 0x2000}, {0.0f, 0}, {2.0f, 0x3FFE}, {1.5f, 12286}, {0.75f, 6143}, {3.0f, 0x3FFE}};
  for (const Case& c : bends) EXPECT_EQ(RolBend(c.variation), c.bend) << c.variation;
}

TEST(Pitch, DriverTableIsRound34292NotRound343) {
  // 343 * 2^(j/768) is one too high at 79 entries and nowhere else; the semitones
  // of the octave lie below the ROL player's (363 for 364, 544 for 546, 647 for 650).
  int tooHigh = 0;
  for (int j = 0; j < 768; ++j) {
    const long from343 = std::lround(343 * std::exp2(j / 768.0));
    ASSERT_LE(from343 - DriverTableEntry(j), 1) << j;
    ASSERT_GE(from343 - DriverTableEntry(j), 0) << j;
    tooHigh += from343 != DriverTableEntry(j);
  }
  EXPECT_EQ(tooHigh, 79);
  EXPECT_EQ(DriverTableEntry(0), 343);
  EXPECT_EQ(DriverTableEntry(64), 363);
  EXPECT_EQ(DriverTableEntry(512), 544);
  EXPECT_EQ(DriverTableEntry(704), 647);
}

TEST(Pitch, DetuneRoundingOfEachPlayer) {
  // The drivers move their index down by ceil(v/4) and up by floor(v/4); the rewritten
  // AdPlug cuts both toward zero.
  struct Case {
    Detune d;
    int driver, rewritten;
  } cases[] = {{{0x69, 0x7F}, -32, -31}, {{0x69, 0x7D}, -32, -31}, {{0x69, 0x7C}, -31, -31},
               {{0x69, 1}, -1, 0},       {{0x68, 0x7F}, 31, 31},   {{0x68, 3}, 0, 0},
               {{0x68, 64}, 16, 16},     {{0x69, 64}, -16, -16}};
  for (const Case& c : cases) {
    EXPECT_EQ(DriverDetuneSteps(c.d), c.driver) << std::hex << int(c.d.controller) << " " << int(c.d.value);
    EXPECT_EQ(RewrittenDetuneSteps(c.d), c.rewritten)
        << std::hex << int(c.d.controller) << " " << int(c.d.value);
  }
  // What DetuneSteps sends every player reads alike, but for the drivers' -32.
  for (int n = -32; n <= 31; ++n) {
    EXPECT_EQ(DriverDetuneSteps(DetuneSteps(n)), n);
    EXPECT_EQ(RewrittenDetuneSteps(DetuneSteps(n)), n == -32 ? -31 : n);
  }
}

TEST(Pitch, EachPlayersFnumberAndBlock) {
  struct Case {
    const char* what;
    ChipPitch got, want;
  } cases[] = {
      {"driver C4", DriverPitch(60, {}), {343, 4}},
      {"driver C4 -32/64: the block below", DriverPitch(60, {0x69, 0x7F}), {DriverTableEntry(736), 3}},
      {"driver B4 +31/64 stays in the octave", DriverPitch(71, {0x68, 0x7F}), {DriverTableEntry(735), 4}},
      {"driver lowest C goes no lower", DriverPitch(12, {0x69, 0x40}), {343, 0}},
      {"driver keys 12-23 and 24 on", DriverPitch(24, {0x69, 4}), {685, 0}},
      {"driver keys from 108 in block 7", DriverPitch(108, {}), {343, 7}},
      {"AdPlug C4", AdplugPitch(60, {}, 0x2000), {343, 4}},
      {"AdPlug C6 -48/256", AdplugPitch(84, {0x69, 48}, 0x2000), {339, 6}},
      {"AdPlug B5 +124/256", AdplugPitch(83, {0x68, 124}, 0x2000), {666, 5}},
      {"AdPlug keys below 24 in block 1", AdplugPitch(12, {}, 0x2000), {171, 1}},
      {"rewritten C4 bent -1/64", RewrittenAdplugPitch(60, {}, 0x2000 - 128), {DriverTableEntry(767), 3}},
      {"rewritten bend cut toward zero", RewrittenAdplugPitch(60, {}, 0x2000 - 127), {343, 4}},
      {"rewritten B4 +31/64 +40/64 into the next block",
       RewrittenAdplugPitch(71, {0x68, 0x7C}, 0x2000 + 40 * 128),
       {DriverTableEntry(704 + 31 + 40 - 768), 5}},
      {"ROL C4", RolPlayerPitch(60, 0x2000), {343, 4}},
      {"ROL C4 bent down: above B3 on its own table", RolPlayerPitch(60, RolBend(0.96f)), {687, 3}},
      {"ROL C6 -3/25", RolPlayerPitch(84, RolBend(0.9f)), {685, 5}},
      {"ROL lowest key bent down keeps the fraction", RolPlayerPitch(12, RolBend(0.5f)), {353, 0}},
      {"ROL top key bent up", RolPlayerPitch(107, RolBend(2.0f)), {688, 7}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what << ": " << c.got.fnum << " in block " << c.got.block;
}

TEST(Pitch, NoteKeyFromTheAttackThenTheBendsWhileItSounds) {
  // The key on which the note starts in tune; of two such keys, the one whose detune
  // reach keeps the later bends nearest.
  struct Case {
    int key;
    float atStart;
    std::vector<RolValueEvent> during;
    int sent;
  } cases[] = {
      {60, 1.0f, {}, 60},
      {69, 1.75f, {}, 70},
      {69, 1.0f, {{3, 1.9f}, {5, 1.9f}}, 69},  // starts on A: a glide beyond the reach does not move it
      {60, 1.49f, {{3, 1.9f}}, 61},            // starts half way: on either key, the glide decides
      {60, 1.49f, {{3, 1.1f}}, 60},
      {60, 0.2f, {}, 59},
      {107, 2.0f, {}, 107},  // no key above the top one
      {12, 0.0f, {}, 12},
  };
  for (const Case& c : cases) {
    NoteKey k = ChooseKey(c.key, RolBend(c.atStart), c.during);
    EXPECT_EQ(k.key, c.sent) << c.key << " at " << c.atStart;
    EXPECT_EQ(k.songKey, c.key);
  }
}

TEST(Pitch, EveryAttackWithinFiveCentsOnEveryPlayer) {
  // Every key and every bend the ROL player renders: the key chosen starts the note
  // within 5 cents on the drivers and in both AdPlugs, whatever bends follow. AdPlug
  // 2.3.3 plays keys below 24 in block 1, on F-numbers 10 cents apart: there it is
  // within half of that. Nothing is below the lowest C or above the top key's reach.
  const double lowest = Semitones(DriverPitch(12, {})),
               highest = Semitones(DriverPitch(107, DetuneSteps(31)));
  const std::vector<RolValueEvent> glide = {{4, 0.0f}, {8, 2.0f}};
  double worst = 0;
  std::string where;
  for (int key = 12; key <= 107; ++key)
    for (int v = 0; v <= 200; ++v) {
      const uint16_t bend = RolBend(v / 100.0f);
      const NoteKey k = ChooseKey(key, bend, glide);
      const ChannelPitch p = PitchFor(k, bend);
      const double target = RolSemitones(key, bend);
      if (target < lowest || target > highest) continue;
      const ChipPitch adplug = AdplugPitch(k.key, p.detune, p.bend);
      const double adplugStep = 1200 * std::log2((adplug.fnum + 1.0) / adplug.fnum);
      const std::pair<double, double> got[] = {{Semitones(DriverPitch(k.key, p.detune)), 5},
                                               {Semitones(adplug), std::max(5.0, adplugStep / 2 + 0.1)},
                                               {Semitones(RewrittenAdplugPitch(k.key, p.detune, p.bend)), 5}};
      for (const auto& [pitch, limit] : got)
        if (std::fabs(pitch - target) * 100 - limit > worst) {
          worst = std::fabs(pitch - target) * 100 - limit;
          where = "key " + std::to_string(key) + " variation " + std::to_string(v / 100.0);
        }
    }
  EXPECT_LE(worst, 0) << where;
}

TEST(Pitch, ChannelPitchIsDetuneAndOnlyBeyondItABend) {
  // On every player within 3 cents of the ROL player (F-number steps are up to 5 cents
  // apart); a pitch bend only where the detune does not reach.
  for (float v : {1.0f, 1.2f, 0.55f, 1.49f, 1.7f, 0.1f, 0.97f}) {
    const uint16_t bend = RolBend(v);
    const NoteKey k{60, 60};
    ChannelPitch p = PitchFor(k, bend);
    const double target = RolSemitones(60, bend);
    EXPECT_NEAR(Semitones(AdplugPitch(60, p.detune, p.bend)), target, 0.03) << v;
    EXPECT_NEAR(Semitones(RewrittenAdplugPitch(60, p.detune, p.bend)), target, 0.03) << v;
    if (BeyondReach(60, target) == 0) {
      EXPECT_NEAR(Semitones(DriverPitch(60, p.detune)), target, 0.03) << v;
      EXPECT_EQ(p.bend, 0x2000) << v;
    } else {
      // Held at the edge of the reach.
      EXPECT_EQ(std::abs(DriverDetuneSteps(p.detune)), target > 60 ? 31 : 32) << v;
      if (BeyondReach(60, target) > 0.02) {
        EXPECT_NE(p.bend, 0x2000) << v;
      }
    }
  }
}

// A family's detune reach, as the table gives it to BeyondReach, is what its pitch does:
// every detune value either controller sends plays one of the pitches of the reach's
// steps, and each of those steps is played by some value.
TEST(Pitch, EachHeldFamilysDetuneReachIsWhatItsPitchReaches) {
  size_t held = 0;
  for (const PlayerFamily* f : CmfPlayers()) {
    if (f->followsBends) continue;
    ++held;
    for (int key : {24, 37, 60, 83, 106}) {
      std::set<std::pair<int, int>> sent, reach;
      for (uint8_t controller : {0x68, 0x69})
        for (int v = 0; v <= 127; ++v) {
          const ChipPitch p = f->pitch(key, Detune{controller, static_cast<uint8_t>(v)}, 0x2000);
          sent.insert({p.block, p.fnum});
        }
      for (int step = -f->detuneReach.down; step <= f->detuneReach.up; ++step) {
        const ChipPitch p = f->pitch(key, DetuneSteps(step), 0x2000);
        reach.insert({p.block, p.fnum});
      }
      EXPECT_EQ(sent, reach) << f->name << " key " << key;
    }
    const DetuneReach all = HeldPitchReach();
    EXPECT_LE(all.up, f->detuneReach.up);
    EXPECT_LE(all.down, f->detuneReach.down);
  }
  EXPECT_GT(held, 0u);
  // The song's target beyond that reach, and no further, is what no held family plays.
  const DetuneReach all = HeldPitchReach();
  EXPECT_EQ(BeyondReach(60, 60 + all.Up()), 0);
  EXPECT_EQ(BeyondReach(60, 60 - all.Down()), 0);
  EXPECT_NEAR(BeyondReach(60, 60 + all.Up() + 0.1), 0.1, 1e-12);
  EXPECT_NEAR(BeyondReach(60, 60 - all.Down() - 0.1), 0.1, 1e-12);
}

TEST(Levels, EachFamilysExactLevelMakesItsDriverExact) {
  for (const DriverTarget& f : DriverTargets()) {
    for (int want = 0; want <= 63; ++want)
      for (int v = 1; v <= 123; ++v) {
        int tl = f.choice->exactLevel(want, v);
        if (tl < 0 || tl > 63) continue;  // out of the driver's reach at this velocity
        EXPECT_LE(std::abs(LevelOn(*f.family, Sound::Melodic, static_cast<uint8_t>(tl), v) - want), 1)
            << f.Option() << " want " << want << " v " << v;
      }
  }
}
