// The note rebuilder and comparator on small hand-made register logs: the
// oracle has to be right before its verdicts on the converter mean anything.
#include <gtest/gtest.h>

#include <cmath>

#include "opl_notes.h"

namespace {

using oplnotes::Kind;

// Writes a register log update by update, as a player would.
struct Player {
  oplnotes::Log log;
  long tick = 0;
  double ms = 0;
  void w(int reg, int val) { log.writes.push_back({tick, ms, 0, reg, val}); }
  void next(double dt = 10) {
    ++tick;
    ms += dt;
  }
  // A simple FM patch on melodic channel ch; carrier TL as given.
  void patch(int ch, int car_tl, int mult = 1) {
    int mod = (ch / 3) * 8 + ch % 3;
    w(0x20 + mod, 0x20 | mult);
    w(0x23 + mod, 0x21);
    w(0x40 + mod, 0x10);
    w(0x43 + mod, car_tl);
    w(0x60 + mod, 0xF2);
    w(0x63 + mod, 0xF4);
    w(0x80 + mod, 0x33);
    w(0x83 + mod, 0x35);
    w(0xC0 + ch, 0x06);
  }
  void key(int ch, int fnum, int block, bool on) {
    w(0xA0 + ch, fnum & 0xFF);
    w(0xB0 + ch, (on ? 0x20 : 0) | (block << 2) | (fnum >> 8));
  }
  // Plays one note on ch for one update.
  void note(int ch, int fnum, int block, double dt = 100) {
    key(ch, fnum, block, true);
    next(dt);
    key(ch, fnum, block, false);
  }
};

oplnotes::Notes notes_of(const Player &p) { return oplnotes::reconstruct(p.log); }

TEST(OplRebuild, PitchIsTheFrequencyWhicheverBlockCarriesIt) {
  Player p;
  p.patch(0, 0);
  p.note(0, 343, 4);
  p.next();
  p.note(0, 686, 3);
  auto n = notes_of(p);
  ASSERT_EQ(n.events.size(), 2u);
  EXPECT_NEAR(n.events[0].pitch, 60 - 0.096, 0.005);  // the AdLib table's C is 9.6 cents flat
  EXPECT_DOUBLE_EQ(n.events[0].pitch, n.events[1].pitch);
  EXPECT_DOUBLE_EQ(n.events[1].ms, 110);
  EXPECT_DOUBLE_EQ(n.events[0].end_ms, 100);
}

TEST(OplRebuild, RegistersAreTakenAtTheEndOfTheUpdateThatKeyedTheNoteOn) {
  Player p;
  p.w(0xB0, 0x31);  // key on first, F-number and timbre later in the same update
  p.w(0xA0, 0x57);
  p.patch(0, 7);
  p.next();
  p.patch(0, 30, 5);  // the next update's changes belong to no note
  p.w(0xA0, 0x80);
  auto n = notes_of(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].fnum, 0x157);
  EXPECT_EQ(n.events[0].level, std::vector<int>{7});
  EXPECT_EQ(n.events[0].instrument[0], 0x21);  // modulator 0x20 register, MULT 1
}

TEST(OplRebuild, AdditiveVoicesHaveTwoLevelsAndNoModulatorTimbreLevel) {
  Player p;
  p.patch(0, 5);
  p.w(0xC0, 0x07);  // connection bit: additive
  p.note(0, 343, 4);
  auto n = notes_of(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].level, (std::vector<int>{0x10, 5}));
  EXPECT_EQ(n.events[0].instrument.back(), -1);
}

TEST(OplRebuild, DrumsSoundOnlyInRhythmModeAndTakeTheirChannelsPitch) {
  Player p;
  p.w(0xBD, 0x10);  // BD bit without rhythm mode: nothing
  p.next();
  p.w(0xBD, 0x00);
  p.next();
  p.w(0xA7, 0x57);
  p.w(0xB7, 0x10);  // channel 7 at block 4, not keyed: SD and HH pitch
  p.w(0xA8, 0x00);
  p.w(0xB8, 0x0A);  // channel 8: TT and CY pitch
  p.w(0x54, 9);     // SD slot level
  p.w(0xBD, 0x20 | 0x08 | 0x01);
  p.next();
  p.w(0xBD, 0x20);
  auto n = notes_of(p);
  ASSERT_EQ(n.events.size(), 2u);
  EXPECT_EQ(n.events[0].kind, Kind::SD);
  EXPECT_EQ(n.events[1].kind, Kind::HH);
  EXPECT_EQ(n.events[0].fnum, 0x57);
  EXPECT_EQ(n.events[0].block, 4);
  EXPECT_EQ(n.events[0].level, std::vector<int>{9});
}

TEST(OplRebuild, KeyOnsOfTheFinalUpdateAreDropped) {
  Player p;
  p.patch(0, 0);
  p.note(0, 343, 4);
  p.next();
  p.log.final_tick = p.tick;  // the player loops back to the start here
  p.key(0, 343, 4, true);
  auto n = notes_of(p);
  EXPECT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.dropped_final, 1);
  EXPECT_EQ(oplnotes::reconstruct(p.log, true).events.size(), 2u);
}

TEST(OplRebuild, PitchChangesWhileANoteSoundsAreBends) {
  Player p;
  p.patch(0, 0);
  p.key(0, 343, 4, true);
  p.w(0xA0, 0x58);  // retuned in the key-on update: part of the note's own pitch
  p.next();
  p.key(0, 344 + 10, 4, true);  // a bend up
  p.next();
  p.key(0, 354, 4, true);  // written again unchanged: no bend
  p.next();
  p.key(0, 343, 4, false);  // key-off: the note ends, no bend
  p.w(0xA0, 0x80);
  auto n = notes_of(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].fnum, 344);
  ASSERT_EQ(n.events[0].bends.size(), 1u);
  EXPECT_DOUBLE_EQ(n.events[0].bends[0].first, 10);
  EXPECT_NEAR((n.events[0].bends[0].second - n.events[0].pitch) * 100, 1200 * std::log2(354.0 / 344), 1e-6);
}

TEST(OplCompare, BendsMustAgreeInNumberTimeAndPitch) {
  auto bent = [](int fnum2, double at) {
    Player p;
    p.patch(0, 0);
    p.key(0, 343, 4, true);
    p.next(at);
    p.key(0, fnum2, 4, true);
    p.next(100);
    p.key(0, fnum2, 4, false);
    return p;
  };
  oplnotes::Notes a = notes_of(bent(353, 20));  // +50 cents after 20 ms
  oplnotes::Tolerance tol;
  tol.time_ms = 5;
  tol.bend_cents = 15;
  struct Case {
    const char *what;
    Player b;
    bool ok;
  } cases[] = {
      {"the same bend", bent(353, 20), true},
      {"4 ms later", bent(353, 24), true},
      {"8 ms later", bent(353, 28), false},
      {"10 cents less", bent(351, 20), true},
      {"30 cents less", bent(348, 20), false},
      {"no bend", bent(343, 20), false},
  };
  for (Case &c : cases) {
    oplnotes::Notes b = notes_of(c.b);
    auto r = oplnotes::compare(a, b, tol);
    EXPECT_EQ(r.ok(), c.ok) << c.what << "\n" << r.report();
    EXPECT_EQ(r.bend.size(), c.ok ? 0u : 1u) << c.what;
    tol.compare_bends = false;
    EXPECT_TRUE(oplnotes::compare(a, b, tol).ok()) << c.what;
    tol.compare_bends = true;
  }
}

TEST(OplRebuild, ReferenceLogFormatParses) {
  oplnotes::Log log;
  std::string err;
  ASSERT_TRUE(oplnotes::parse_ref("init\n1 <- 20\nbd <- 20\nr50.00\na0 <- 57\nb0 <- 31\nr25.00\nb0 <- 11\n", log, err))
      << err;
  ASSERT_EQ(log.writes.size(), 6u);
  EXPECT_EQ(log.writes[0].reg, -1);
  EXPECT_EQ(log.writes[3].tick, 1);
  EXPECT_DOUBLE_EQ(log.writes[3].ms, 20);
  EXPECT_EQ(log.final_tick, 2);  // the writes after the last refresh line
  auto n = oplnotes::reconstruct(log);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_DOUBLE_EQ(n.events[0].end_ms, 60);
  for (const char *bad : {"b0 <- 131\n", "x <- 1\n", "r0\n", "hello\n"})
    EXPECT_FALSE(oplnotes::parse_ref(bad, log, err)) << bad;
}

// One reference song of four melodic notes and two drum hits, and variations
// of it that the comparison must (or must not) tell apart.
Player song(double shift = 0, int fnum3 = 433, int tl2 = 12, int mult4 = 1, int tom_fnum = 0x157) {
  Player p;
  p.w(0x01, 0x20);
  p.w(0xBD, 0x20);
  p.patch(0, 0);
  p.patch(1, tl2);
  p.patch(2, 0, mult4);
  p.next(100 + shift);
  p.note(0, 343, 4);
  p.note(1, 385, 4);
  p.note(0, fnum3, 4);
  p.note(2, 343, 5);
  p.w(0xA8, tom_fnum & 0xFF);
  p.w(0xB8, 0x10 | (tom_fnum >> 8));
  p.w(0xBD, 0x24);
  p.next();
  p.w(0xBD, 0x20);
  p.next();
  p.w(0xBD, 0x30);
  p.next();
  p.w(0xBD, 0x20);
  return p;
}

TEST(OplCompare, TellsApartWhatDiffersAndOnlyThat) {
  struct Case {
    const char *what;
    Player b;
    oplnotes::Tolerance tol;
    bool ok;
    std::size_t missing, extra, pitch, instrument, level;
  };
  oplnotes::Tolerance strict;
  strict.time_ms = 5;
  oplnotes::Tolerance loose_level = strict;
  loose_level.level_steps = 1;
  oplnotes::Tolerance no_level = strict;
  no_level.compare_level = false;
  oplnotes::Tolerance no_drum_pitch = strict;
  no_drum_pitch.compare_drum_pitch = false;
  Case cases[] = {
      {"itself", song(), strict, true, 0, 0, 0, 0, 0},
      {"4 ms late, within 5 ms", song(4), strict, true, 0, 0, 0, 0, 0},
      {"6 ms late", song(6), strict, false, 6, 6, 0, 0, 0},
      {"third note a semitone higher", song(0, 459), strict, false, 0, 0, 1, 0, 0},
      {"third note 5 cents sharp", song(0, 434), strict, true, 0, 0, 0, 0, 0},
      {"second note one level step quieter", song(0, 433, 13), strict, false, 0, 0, 0, 0, 1},
      {"... with a tolerance of one step", song(0, 433, 13), loose_level, true, 0, 0, 0, 0, 0},
      {"... two steps, level not compared", song(0, 433, 14), no_level, true, 0, 0, 0, 0, 0},
      {"fourth note another timbre", song(0, 433, 12, 2), strict, false, 0, 0, 0, 1, 0},
      {"tom a fifth higher", song(0, 433, 12, 1, 0x202), strict, false, 0, 0, 1, 0, 0},
      {"... drum pitch not compared", song(0, 433, 12, 1, 0x202), no_drum_pitch, true, 0, 0, 0, 0, 0},
  };
  oplnotes::Notes a = notes_of(song());
  ASSERT_EQ(a.events.size(), 6u);
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    oplnotes::Notes b = notes_of(c.b);
    auto r = oplnotes::compare(a, b, c.tol);
    EXPECT_EQ(r.ok(), c.ok) << r.report();
    EXPECT_EQ(r.missing.size(), c.missing);
    EXPECT_EQ(r.extra.size(), c.extra);
    EXPECT_EQ(r.pitch.size(), c.pitch);
    EXPECT_EQ(r.instrument.size(), c.instrument);
    EXPECT_EQ(r.level.size(), c.level);
    EXPECT_NE(r.report().find(c.ok ? "VERDICT: MATCH" : "VERDICT: MISMATCH"), std::string::npos);
  }
}

TEST(OplCompare, DrumsMatchOnlyTheirOwnKindAndNotesAreNotDrums) {
  Player a, b;
  for (Player *p : {&a, &b}) {
    p->w(0xBD, 0x20);
    p->next();
  }
  a.w(0xBD, 0x28);  // SD
  b.w(0xBD, 0x21);  // HH at the same time
  oplnotes::Notes na = notes_of(a), nb = notes_of(b);
  auto r = oplnotes::compare(na, nb, oplnotes::Tolerance{});
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_EQ(r.missing[0]->kind, Kind::SD);
  ASSERT_EQ(r.extra.size(), 1u);
  EXPECT_EQ(r.extra[0]->kind, Kind::HH);
}

TEST(OplCompare, NothingToHearIsNotAMatch) {
  Player p;
  p.patch(0, 0);
  oplnotes::Notes n = notes_of(p);
  auto r = oplnotes::compare(n, n, oplnotes::Tolerance{});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.report().find("VERDICT: EMPTY"), std::string::npos);
}

}  // namespace
