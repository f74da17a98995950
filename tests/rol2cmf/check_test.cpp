// rol2cmf --check as a user runs it: the verdict, the table of the player families,
// the warnings, and what the check counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rol2cmf/players/check.h"
#include "rol2cmf/players/players.h"
#include "tests/rol2cmf/cli_run.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using fixtures::Song;
using namespace clirun;

namespace {

// The same song with every instrument in the bank.
Song SongInTheBank() {
  Song s = SongWithTwoVoices();
  s.voices[2].timbres = {{0, "BASS1"}};
  return s;
}

const char* const kFamilies[] = {"drivers 1.11-1.22", "drivers 1.30-1.34", "AdPlug up to 2.4",
                                 "AdPlug with pull request 268"};

// A family's row of the table: in place, missing, extra.
struct Row {
  long inPlace = -1, missing = -1, extra = -1;
  bool operator==(const Row&) const = default;
};
Row RowOf(const std::string& out, const std::string& family) {
  Row r;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(family + " ", 0) == 0) {
      std::istringstream(line.substr(family.size())) >> r.inPlace >> r.missing >> r.extra;
      return r;
    }
  return r;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

TEST(Check, TheVerdictFirstThenATableOfTheFamilies) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongInTheBank()));
  Put(d.Path() / "1238.BNK", TestBank());
  ASSERT_EQ(RunRol2cmf(d.Path(), {"--driver=1.1", "-o", "OLD.CMF", "SONG.ROL"}).status, 0);
  const std::string on13 = "on drivers 1.30-1.34 and on AdPlug up to 2.4";
  struct Case {
    std::vector<std::string> args;
    std::string verdict;
    std::set<std::string> exact;
  } cases[] = {
      // Its own conversion, made in memory; the DOS form too; a CMF file given.
      {{"--check", "SONG.ROL"},
       "SONG.ROL, converted with --driver=1.3, plays as the song " + on13 +
           "; for drivers 1.11-1.22 and AdPlug with pull request 268, convert with --driver=1.1.",
       {kFamilies[1], kFamilies[2]}},
      {{"--check", "SONG.ROL", "/B1238.BNK"},
       "SONG.ROL, converted with --driver=1.3, plays as the song " + on13 +
           "; for drivers 1.11-1.22 and AdPlug with pull request 268, convert with --driver=1.1.",
       {kFamilies[1], kFamilies[2]}},
      // Exact on AdPlug up to 2.4 too (no drums): only drivers 1.30-1.34 want the other
      // value, although AdPlug up to 2.4 shares it.
      {{"--check", "--driver=1.1", "SONG.ROL"},
       "SONG.ROL, converted with --driver=1.1, plays as the song on drivers 1.11-1.22, on AdPlug up to 2.4 "
       "and "
       "on AdPlug with pull request 268; for drivers 1.30-1.34, convert with --driver=1.3.",
       {kFamilies[0], kFamilies[2], kFamilies[3]}},
      {{"--check", "SONG.ROL", "OLD.CMF"},
       "OLD.CMF plays as SONG.ROL on drivers 1.11-1.22, on AdPlug up to 2.4 and on AdPlug with pull request "
       "268; "
       "for drivers 1.30-1.34, convert with --driver=1.3.",
       {kFamilies[0], kFamilies[2], kFamilies[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FirstLine(r.out), c.verdict);
    // A row for each family in the table's order, every line of the table within 80
    // columns.
    size_t last = 0;
    for (const char* f : kFamilies) {
      const size_t at = r.out.find(std::string("\n") + f + " ");
      ASSERT_NE(at, std::string::npos) << f << "\n" << r.out;
      EXPECT_GT(at, last) << f;
      last = at;
      EXPECT_LE(r.out.find('\n', at + 1) - at - 1, 80u) << f;
      const Row row = RowOf(r.out, f);
      EXPECT_EQ(row.inPlace == 3, c.exact.count(f) > 0) << f << "\n" << r.out;
      EXPECT_EQ(row.missing, 0) << f;
      EXPECT_EQ(row.extra, 0) << f;
    }
    EXPECT_NE(r.out.find("\nno CMF carries: "), std::string::npos) << r.out;
    // Every line after the verdict fits a terminal of 80 columns.
    std::istringstream lines(r.out.substr(r.out.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(d.Names(), (std::set<std::string>{"SONG.ROL", "1238.BNK", "OLD.CMF"}));
  }
}

TEST(Check, CountsWhatIsMissingExtraAndSilent) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongInTheBank()));
  Put(d.Path() / "FLUTE.ROL", fixtures::Rol(SongWithTwoVoices()));  // FLUTE9 is not in the bank
  Put(d.Path() / "1238.BNK", TestBank());
  // Someone else's CMFs: one of the song without its last note, one of the song with a
  // note more.
  Song shorter = SongInTheBank();
  shorter.voices[0].notes = {{60, 4}};
  Put(d.Path() / "SHORT.ROL", fixtures::Rol(shorter));
  Song longer = SongInTheBank();
  longer.voices[1].notes = {{72, 2}};
  longer.voices[1].timbres = {{0, "PIANO1"}};
  Put(d.Path() / "LONG.ROL", fixtures::Rol(longer));
  // A bank that has none of the song's instruments.
  Put(d.Path() / "OTHER.BNK", fixtures::Bnk({{"CELESTA", fixtures::MakeRecord(10, 0)}}));
  ASSERT_EQ(RunRol2cmf(d.Path(), {"SHORT.ROL", "LONG.ROL"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    Row exactFamily;     // drivers 1.30-1.34
    const char* silent;  // the line on silent notes, or none
    const char* verdictEnd;
  } cases[] = {
      {{"--check", "SONG.ROL", "SHORT.CMF"},
       {2, 1, 0},
       nullptr,
       "on no player family; drivers 1.30-1.34 comes "
       "nearest, with 2 of 3 notes in place."},
      {{"--check", "SONG.ROL", "LONG.CMF"}, {3, 0, 1}, nullptr, "convert with --driver=1.1."},
      // A note whose instrument is missing is silent on every player: never in place.
      {{"--check", "FLUTE.ROL"},
       {2, 0, 0},
       "1 of them play silent on every player",
       "on no player family; drivers 1.30-1.34 comes nearest, with 2 of 3 notes in place."},
      {{"--check", "-b", "OTHER.BNK", "SONG.ROL"},
       {0, 0, 0},
       "3 of them play silent on every player",
       "on no player family; drivers 1.11-1.22 comes nearest, with 0 of 3 notes in place."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RowOf(r.out, kFamilies[1]), c.exactFamily) << r.out;
    const std::string verdict = FirstLine(r.out);
    EXPECT_EQ(verdict.substr(verdict.size() - std::min(verdict.size(), std::strlen(c.verdictEnd))),
              c.verdictEnd)
        << verdict;
    EXPECT_EQ(r.out.find("play silent") != std::string::npos, c.silent != nullptr) << r.out;
    if (c.silent) {
      EXPECT_NE(r.out.find(c.silent), std::string::npos) << r.out;
    }
  }
}

TEST(Check, WarnsOfTheMissingTimbresTheSongPlaysAndOfNoOther) {
  // NOSUCH is the timbre of a voice of rests only: no player sounds it, so neither the
  // conversion, --info nor the check, with or without a CMF, warns of it.
  Folder d;
  Song s;
  s.voices[0].notes = {{60, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[1].notes = {{0, 4}};
  s.voices[1].timbres = {{0, "NOSUCH"}};
  Put(d.Path() / "RESTS.ROL", fixtures::Rol(s));
  Put(d.Path() / "SONG.ROL", fixtures::Rol(SongWithTwoVoices()));
  Put(d.Path() / "1238.BNK", TestBank());
  ASSERT_EQ(RunRol2cmf(d.Path(), {"RESTS.ROL", "SONG.ROL"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    const char* warned;  // the missing timbre warned of, or none
  } cases[] = {
      {{"RESTS.ROL"}, nullptr},
      {{"--check", "RESTS.ROL"}, nullptr},
      {{"--check", "RESTS.ROL", "RESTS.CMF"}, nullptr},
      {{"--check", "SONG.ROL"}, "FLUTE9"},
      {{"--check", "SONG.ROL", "SONG.CMF"}, "FLUTE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("NOSUCH"), std::string::npos) << r.err;
    if (c.warned) {
      EXPECT_NE(r.err.find(std::string("1 note plays silent: instrument ") + c.warned + " is not in 1238.BNK"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  Outcome info = RunRol2cmf(d.Path(), {"--info", "RESTS.ROL"});
  EXPECT_NE(info.out.find("missing from 1238.BNK: none"), std::string::npos) << info.out;
}

namespace {

// A percussive song with some of all the check compares, drawn by a fixed sequence:
// glides (some beyond the drivers' reach), drums, volume changes, a tempo change and a
// timbre the bank lacks.
Song BusySong() {
  Song s;
  s.melodic = false;
  s.tempo = {{0, 1.0f}, {40, 1.7f}};
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* const timbres[] = {"PIANO1", "BASS1", "SNARE", "TOM", "hihat", "CYMBAL", "BDRUM", "FLUTE9"};
  for (size_t v = 0; v < 11; ++v) {
    int at = 0;
    for (int i = 0; i < 40; ++i) {
      const int length = 1 + static_cast<int>(next(4));
      s.voices[v].notes.push_back({next(5) == 0 ? 0 : 30 + static_cast<int>(next(60)), length});
      if (next(6) == 0) s.voices[v].timbres.push_back({at, timbres[next(8)]});
      if (next(3) == 0)
        s.voices[v].volumes.push_back({at + static_cast<int>(next(2)), 0.3f + 0.1f * next(7)});
      if (next(2) == 0) s.voices[v].pitches.push_back({at + static_cast<int>(next(3)), 0.05f * next(41)});
      at += length;
    }
    s.voices[v].timbres.insert(s.voices[v].timbres.begin(), {0, timbres[v < 6 ? v % 2 : v - 4]});
  }
  return s;
}

std::vector<uint8_t> CmfOf(const Song& song, const char* driver) {
  return ConvertChecked(fixtures::Rol(song), TestBank(), Target(driver)).conversion.cmf;
}

// A family's summary as the notes on it add up.
rol2cmf::FamilySummary SummedUp(const rol2cmf::CmfCheck& c, const rol2cmf::FamilyCheck& f) {
  rol2cmf::FamilySummary s;
  for (size_t i = 0; i < c.notes.size(); ++i) {
    const rol2cmf::NoteOnFamily& o = f.notes[i];
    const double at = c.notes[i].seconds;
    if (c.notes[i].silent) continue;
    if (!o.present) {
      ++s.missing;
      continue;
    }
    s.within += o.Within();
    if (o.ticks > s.worstTicks) s.worstTicks = o.ticks, s.worstTicksAt = at;
    if (o.Cents() > s.worstCents) s.worstCents = o.Cents(), s.worstCentsAt = at;
    if (o.levelSteps > s.worstLevel) s.worstLevel = o.levelSteps, s.worstLevelAt = at;
  }
  return s;
}

bool operator==(const rol2cmf::FamilySummary& a, const rol2cmf::FamilySummary& b) {
  return std::tie(a.within, a.missing, a.worstTicks, a.worstTicksAt, a.worstCents, a.worstCentsAt,
                  a.worstLevel, a.worstLevelAt) == std::tie(b.within, b.missing, b.worstTicks, b.worstTicksAt,
                                                            b.worstCents, b.worstCentsAt, b.worstLevel,
                                                            b.worstLevelAt);
}

}  // namespace

// The report keeps only the summaries; the picture and the tests keep every note. Both
// must say the same, and the summaries must be what the notes add up to.
TEST(Check, TheSummariesKeptAloneAreTheNotesAddedUp) {
  const Song busy = BusySong();
  Song shorter = busy;
  shorter.voices[3].notes.resize(20);
  const struct {
    const char* name;
    Song song;
    std::vector<uint8_t> cmf;
  } cases[] = {
      {"its own CMF, 1.3", busy, CmfOf(busy, "1.3")},
      {"its own CMF, 1.1", busy, CmfOf(busy, "1.1")},
      {"a CMF that lacks notes", busy, CmfOf(shorter, "1.3")},
      {"a CMF with notes more", shorter, CmfOf(busy, "1.1")},
      {"another song's CMF", busy, CmfOf(SongInTheBank(), "1.3")},
  };
  const auto bank = rol2cmf::ReadBnk(TestBank());
  ASSERT_TRUE(bank.Ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rol2cmf::RolSong song = fixtures::ToRolSong(c.song);
    const auto full = rol2cmf::CheckSong(song, bank.Value(), c.cmf, nullptr, rol2cmf::CheckDetail::Notes);
    const auto brief = rol2cmf::CheckSong(song, bank.Value(), c.cmf, nullptr, rol2cmf::CheckDetail::Summary);
    ASSERT_TRUE(full.Ok() && brief.Ok());
    const rol2cmf::CmfCheck &f = full.Value(), &b = brief.Value();
    EXPECT_GT(f.noteCount, 100u);
    EXPECT_EQ(f.noteCount, f.notes.size());
    EXPECT_EQ(b.noteCount, f.noteCount);
    EXPECT_TRUE(b.notes.empty());
    EXPECT_EQ(std::tie(b.extra, b.silent, b.depthNotes, b.volumeInsideNotes, b.beyondReachNotes),
              std::tie(f.extra, f.silent, f.depthNotes, f.volumeInsideNotes, f.beyondReachNotes));
    ASSERT_EQ(b.families.size(), f.families.size());
    for (size_t i = 0; i < f.families.size(); ++i) {
      SCOPED_TRACE(f.families[i].family->name);
      EXPECT_TRUE(b.families[i].notes.empty());
      EXPECT_TRUE(f.families[i].summary == SummedUp(f, f.families[i]));
      EXPECT_TRUE(b.families[i].summary == f.families[i].summary);
    }
    const rol2cmf::CheckNames names{"BUSY.ROL", "BUSY.CMF", ""};
    EXPECT_EQ(rol2cmf::DescribeCheck(b, names), rol2cmf::DescribeCheck(f, names));
  }
  // The cases differ where the check can: not every one is in place on every family.
  const auto own = rol2cmf::CheckSong(fixtures::ToRolSong(busy), bank.Value(), cases[0].cmf);
  ASSERT_TRUE(own.Ok());
  EXPECT_GT(own.Value().silent, 0u);
  EXPECT_GT(own.Value().beyondReachNotes, 0u);
}

// The check asks each channel's pitch at its notes, mostly in time order; the walk that
// answers it must answer as the search over the whole replay does, in any order.
TEST(Check, AWalkOverTheReplaysPitchAnswersAsItsSearch) {
  const std::vector<uint8_t> cmf = CmfOf(BusySong(), "1.3");
  const auto music = rol2cmf::ReadCmfMusic(cmf);
  ASSERT_TRUE(music.Ok());
  const rol2cmf::Replay replay = rol2cmf::ReplayOf(music.Value());
  std::vector<std::pair<int, uint64_t>> asked;  // channel, time
  for (size_t i = 0; i < replay.NoteCount(); ++i)
    for (uint64_t later : {0, 1, 7}) asked.push_back({replay.Note(i).channel, replay.TimeOf(i) + later});
  const size_t inOrder = asked.size();
  for (size_t i = inOrder; i-- > 0;) asked.push_back(asked[i]);                           // backwards
  for (size_t i = 0; i < inOrder; i += 13) asked.push_back(asked[(i * 7919) % inOrder]);  // anywhere
  rol2cmf::PitchWalk walk(replay);
  size_t bent = 0;
  for (const auto& [channel, time] : asked) {
    const rol2cmf::PitchState want = replay.PitchAt(channel, time), got = walk.At(channel, time);
    ASSERT_TRUE(got.detune == want.detune && got.bend == want.bend)
        << "channel " << channel << " at " << time;
    bent += want.bend != 0x2000;
  }
  EXPECT_GT(bent, 20u);
}
