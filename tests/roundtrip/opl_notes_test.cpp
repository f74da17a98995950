// The note rebuilder and comparator on small hand-made register logs: the
// oracle has to be right before its verdicts on the converter mean anything.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/roundtrip/opl_notes.h"

namespace {

using oplnotes::Kind;

// Writes a register log update by update, as a player would.
struct Player {
  oplnotes::Log log;
  long tick = 0;
  double ms = 0;
  void W(int reg, int val) { log.writes.push_back({tick, ms, 0, reg, val}); }
  void Next(double dt = 10) {
    ++tick;
    ms += dt;
  }
  // A simple FM patch on melodic channel ch; carrier TL as given.
  void Patch(int ch, int carTl, int mult = 1) {
    int mod = (ch / 3) * 8 + ch % 3;
    W(0x20 + mod, 0x20 | mult);
    W(0x23 + mod, 0x21);
    W(0x40 + mod, 0x10);
    W(0x43 + mod, carTl);
    W(0x60 + mod, 0xF2);
    W(0x63 + mod, 0xF4);
    W(0x80 + mod, 0x33);
    W(0x83 + mod, 0x35);
    W(0xC0 + ch, 0x06);
  }
  void Key(int ch, int fnum, int block, bool on) {
    W(0xA0 + ch, fnum & 0xFF);
    W(0xB0 + ch, (on ? 0x20 : 0) | (block << 2) | (fnum >> 8));
  }
  // Plays one note on ch for one update.
  void Note(int ch, int fnum, int block, double dt = 100) {
    Key(ch, fnum, block, true);
    Next(dt);
    Key(ch, fnum, block, false);
  }
};

oplnotes::Notes NotesOf(const Player& p) { return oplnotes::Reconstruct(p.log); }

TEST(OplRebuild, PitchIsTheFrequencyWhicheverBlockCarriesIt) {
  Player p;
  p.Patch(0, 0);
  p.Note(0, 343, 4);
  p.Next();
  p.Note(0, 686, 3);
  auto n = NotesOf(p);
  ASSERT_EQ(n.events.size(), 2u);
  EXPECT_NEAR(n.events[0].pitch, 60 - 0.096, 0.005);  // the AdLib table's C is 9.6 cents flat
  EXPECT_DOUBLE_EQ(n.events[0].pitch, n.events[1].pitch);
  EXPECT_DOUBLE_EQ(n.events[1].ms, 110);
  EXPECT_DOUBLE_EQ(n.events[0].endMs, 100);
}

TEST(OplRebuild, RegistersAreTakenAtTheEndOfTheUpdateThatKeyedTheNoteOn) {
  Player p;
  p.W(0xB0, 0x31);  // key on first, F-number and timbre later in the same update
  p.W(0xA0, 0x57);
  p.Patch(0, 7);
  p.Next();
  p.Patch(0, 30, 5);  // the next update's changes belong to no note
  p.W(0xA0, 0x80);
  auto n = NotesOf(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].fnum, 0x157);
  EXPECT_EQ(n.events[0].level, std::vector<int>{7});
  EXPECT_EQ(n.events[0].instrument[0], 0x21);  // modulator 0x20 register, MULT 1
}

TEST(OplRebuild, AdditiveVoicesHaveTwoLevelsAndNoModulatorTimbreLevel) {
  Player p;
  p.Patch(0, 5);
  p.W(0xC0, 0x07);  // connection bit: additive
  p.Note(0, 343, 4);
  auto n = NotesOf(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].level, (std::vector<int>{0x10, 5}));
  EXPECT_EQ(n.events[0].instrument.back(), -1);
}

TEST(OplRebuild, DrumsSoundOnlyInRhythmModeAndTakeTheirChannelsPitch) {
  Player p;
  p.W(0xBD, 0x10);  // BD bit without rhythm mode: nothing
  p.Next();
  p.W(0xBD, 0x00);
  p.Next();
  p.W(0xA7, 0x57);
  p.W(0xB7, 0x10);  // channel 7 at block 4, not keyed: SD and HH pitch
  p.W(0xA8, 0x00);
  p.W(0xB8, 0x0A);  // channel 8: TT and CY pitch
  p.W(0x54, 9);     // SD slot level
  p.W(0xBD, 0x20 | 0x08 | 0x01);
  p.Next();
  p.W(0xBD, 0x20);
  auto n = NotesOf(p);
  ASSERT_EQ(n.events.size(), 2u);
  EXPECT_EQ(n.events[0].kind, Kind::SD);
  EXPECT_EQ(n.events[1].kind, Kind::HH);
  EXPECT_EQ(n.events[0].fnum, 0x57);
  EXPECT_EQ(n.events[0].block, 4);
  EXPECT_EQ(n.events[0].level, std::vector<int>{9});
}

TEST(OplRebuild, KeyOnsOfTheFinalUpdateAreDropped) {
  Player p;
  p.Patch(0, 0);
  p.Note(0, 343, 4);
  p.Next();
  p.log.finalTick = p.tick;  // the player loops back to the start here
  p.Key(0, 343, 4, true);
  auto n = NotesOf(p);
  EXPECT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.droppedFinal, 1);
  EXPECT_EQ(oplnotes::Reconstruct(p.log, true).events.size(), 2u);
}

TEST(OplRebuild, PitchChangesWhileANoteSoundsAreBends) {
  Player p;
  p.Patch(0, 0);
  p.Key(0, 343, 4, true);
  p.W(0xA0, 0x58);  // retuned in the key-on update: part of the note's own pitch
  p.Next();
  p.Key(0, 344 + 10, 4, true);  // a bend up
  p.Next();
  p.Key(0, 354, 4, true);  // written again unchanged: no bend
  p.Next();
  p.Key(0, 343, 4, false);  // key-off: the note ends, no bend
  p.W(0xA0, 0x80);
  auto n = NotesOf(p);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_EQ(n.events[0].fnum, 344);
  ASSERT_EQ(n.events[0].bends.size(), 1u);
  EXPECT_DOUBLE_EQ(n.events[0].bends[0].first, 10);
  EXPECT_NEAR((n.events[0].bends[0].second - n.events[0].pitch) * 100, 1200 * std::log2(354.0 / 344), 1e-6);
}

TEST(OplCompare, BendsMustAgreeInTimeAndPitch) {
  auto bent = [](int fnum2, double at) {
    Player p;
    p.Patch(0, 0);
    p.Key(0, 343, 4, true);
    p.Next(at);
    p.Key(0, fnum2, 4, true);
    p.Next(100);
    p.Key(0, fnum2, 4, false);
    return p;
  };
  oplnotes::Notes a = NotesOf(bent(353, 20));  // +50 cents after 20 ms
  oplnotes::Tolerance tol;
  tol.timeMs = 5;
  tol.bendCents = 15;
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
    oplnotes::Notes b = NotesOf(c.b);
    auto r = oplnotes::Compare(a, b, tol);
    EXPECT_EQ(r.Ok(), c.ok) << c.what << "\n" << r.Report();
    EXPECT_EQ(r.bend.size(), c.ok ? 0u : 1u) << c.what;
    tol.compareBends = false;
    EXPECT_TRUE(oplnotes::Compare(a, b, tol).Ok()) << c.what;
    tol.compareBends = true;
  }
  // A bend of less than the other player's F-number step: nothing to follow.
  oplnotes::Notes small = NotesOf(bent(344, 20));
  oplnotes::Notes none = NotesOf(bent(343, 20));
  EXPECT_TRUE(oplnotes::Compare(small, none, tol).Ok());
  EXPECT_TRUE(oplnotes::Compare(none, small, tol).Ok());
}

TEST(OplRebuild, ReferenceLogFormatParses) {
  oplnotes::Log log;
  std::string err;
  ASSERT_TRUE(
      oplnotes::ParseRef("init\n1 <- 20\nbd <- 20\nr50.00\na0 <- 57\nb0 <- 31\nr25.00\nb0 <- 11\n", log, err))
      << err;
  ASSERT_EQ(log.writes.size(), 6u);
  EXPECT_EQ(log.writes[0].reg, -1);
  EXPECT_EQ(log.writes[3].tick, 1);
  EXPECT_DOUBLE_EQ(log.writes[3].ms, 20);
  EXPECT_EQ(log.finalTick, 2);  // the writes after the last refresh line
  auto n = oplnotes::Reconstruct(log);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_DOUBLE_EQ(n.events[0].endMs, 60);
  for (const char *bad : {"b0 <- 131\n", "x <- 1\n", "r0\n", "hello\n"})
    EXPECT_FALSE(oplnotes::ParseRef(bad, log, err)) << bad;
}

// One reference song of four melodic notes and two drum hits, and variations
// of it that the comparison must (or must not) tell apart.
Player Song(double shift = 0, int fnum3 = 433, int tl2 = 12, int mult4 = 1, int tomFnum = 0x157) {
  Player p;
  p.W(0x01, 0x20);
  p.W(0xBD, 0x20);
  p.Patch(0, 0);
  p.Patch(1, tl2);
  p.Patch(2, 0, mult4);
  p.Next(100 + shift);
  p.Note(0, 343, 4);
  p.Note(1, 385, 4);
  p.Note(0, fnum3, 4);
  p.Note(2, 343, 5);
  p.W(0xA8, tomFnum & 0xFF);
  p.W(0xB8, 0x10 | (tomFnum >> 8));
  p.W(0xBD, 0x24);
  p.Next();
  p.W(0xBD, 0x20);
  p.Next();
  p.W(0xBD, 0x30);
  p.Next();
  p.W(0xBD, 0x20);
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
  strict.timeMs = 5;
  oplnotes::Tolerance looseLevel = strict;
  looseLevel.levelSteps = 1;
  oplnotes::Tolerance noLevel = strict;
  noLevel.compareLevel = false;
  oplnotes::Tolerance noDrumPitch = strict;
  noDrumPitch.compareDrumPitch = false;
  Case cases[] = {
      {"itself", Song(), strict, true, 0, 0, 0, 0, 0},
      {"4 ms late, within 5 ms", Song(4), strict, true, 0, 0, 0, 0, 0},
      {"6 ms late", Song(6), strict, false, 6, 6, 0, 0, 0},
      {"third note a semitone higher", Song(0, 459), strict, false, 0, 0, 1, 0, 0},
      {"third note 5 cents sharp", Song(0, 434), strict, true, 0, 0, 0, 0, 0},
      {"second note one level step quieter", Song(0, 433, 13), strict, false, 0, 0, 0, 0, 1},
      {"... with a tolerance of one step", Song(0, 433, 13), looseLevel, true, 0, 0, 0, 0, 0},
      {"... two steps, level not compared", Song(0, 433, 14), noLevel, true, 0, 0, 0, 0, 0},
      {"fourth note another timbre", Song(0, 433, 12, 2), strict, false, 0, 0, 0, 1, 0},
      {"tom a fifth higher", Song(0, 433, 12, 1, 0x202), strict, false, 0, 0, 1, 0, 0},
      {"... drum pitch not compared", Song(0, 433, 12, 1, 0x202), noDrumPitch, true, 0, 0, 0, 0, 0},
  };
  oplnotes::Notes a = NotesOf(Song());
  ASSERT_EQ(a.events.size(), 6u);
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    oplnotes::Notes b = NotesOf(c.b);
    auto r = oplnotes::Compare(a, b, c.tol);
    EXPECT_EQ(r.Ok(), c.ok) << r.Report();
    EXPECT_EQ(r.missing.size(), c.missing);
    EXPECT_EQ(r.extra.size(), c.extra);
    EXPECT_EQ(r.pitch.size(), c.pitch);
    EXPECT_EQ(r.instrument.size(), c.instrument);
    EXPECT_EQ(r.level.size(), c.level);
    EXPECT_NE(r.Report().find(c.ok ? "VERDICT: MATCH" : "VERDICT: MISMATCH"), std::string::npos);
  }
}

TEST(OplCompare, DrumsMatchOnlyTheirOwnKindAndNotesAreNotDrums) {
  Player a, b;
  for (Player *p : {&a, &b}) {
    p->W(0xBD, 0x20);
    p->Next();
  }
  a.W(0xBD, 0x28);  // SD
  b.W(0xBD, 0x21);  // HH at the same time
  oplnotes::Notes na = NotesOf(a), nb = NotesOf(b);
  auto r = oplnotes::Compare(na, nb, oplnotes::Tolerance{});
  EXPECT_FALSE(r.Ok());
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_EQ(r.missing[0]->kind, Kind::SD);
  ASSERT_EQ(r.extra.size(), 1u);
  EXPECT_EQ(r.extra[0]->kind, Kind::HH);
}

TEST(OplCompare, NothingToHearIsNotAMatch) {
  Player p;
  p.Patch(0, 0);
  oplnotes::Notes n = NotesOf(p);
  auto r = oplnotes::Compare(n, n, oplnotes::Tolerance{});
  EXPECT_FALSE(r.Ok());
  EXPECT_NE(r.Report().find("VERDICT: EMPTY"), std::string::npos);
}

}  // namespace
