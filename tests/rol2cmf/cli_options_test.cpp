// The program's choices a user makes: which bank it takes when the one named is not
// there, --list-bank, -q and -v, the CMF header's texts, and the driver family from
// the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "tests/rol2cmf/cli_run.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;
using namespace clirun;

namespace fs = std::filesystem;
using fixtures::Song;

namespace {

// Two voices playing PIANO1 and BASS1.
Song PianoAndBass() {
  Song s;
  // A note is its pitch, then its length, and pitch 0 is a rest. The song therefore has three
  // sounding notes, two of PIANO1 and one of BASS1, and the note counts expected in the tests
  // below rest on that.
  s.voices[0].notes = {{60, 4}, {64, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[2].notes = {{0, 2}, {48, 6}};
  // The banks spell this name BASS1. A bank holds an instrument whatever the letter case, while
  // the messages quote the song's own spelling, so they say bass1.
  s.voices[2].timbres = {{0, "bass1"}};
  return s;
}

// A bank with both of the song's instruments; each tone sets their levels, so that the
// CMF shows which bank it was made from.
std::vector<uint8_t> FullBank(uint8_t tone) {
  return fixtures::Bnk(
      {{"PIANO1", fixtures::MakeRecord(tone, 4)}, {"BASS1", fixtures::MakeRecord(10, tone)}});
}
// Without BASS1 this bank holds one of the two instruments of PianoAndBass(), which is where the
// expected "lacks bass1" and "lacks 1 instrument" come from.
std::vector<uint8_t> PianoOnlyBank() { return fixtures::Bnk({{"PIANO1", fixtures::MakeRecord(20, 4)}}); }

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Counts newlines, so a last line that does not end in one is not counted.
size_t LineCount(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// Each case runs the program twice: first as the user typed it, with the bank asked for absent,
// then with -b naming the bank expected to stand in. The note on the error stream and the bytes of
// the two CMF files must both point to the same bank.
TEST(CliBankSearch, AMissingDefaultOrSlashBBankGivesWayToTheFirstBankThatHoldsTheSong) {
  enum Kind { Full, PianoOnly, Junk, Dir };
  struct File {
    std::string path;  // relative to the current folder
    Kind kind;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::vector<std::string> args;
    std::string chosen;  // the bank taken, as the note names it; empty: none fits
    // The last member, so a case may leave it out and expect the default bank's name. Only the
    // case that asks for /BMY.BNK sets it.
    std::string missing = "1238.BNK";
  };
  // The order tested is the song's own name, then STANDARD.BNK, then the rest by bytes. In the
  // third case SONG.BNK and A.BNK lack bass1, and B.BNK comes before a.BNK because 'B' (0x42) is
  // less than 'a' (0x61).
  const Case cases[] = {
      {"the bank named like the song first",
       {{"SONG.BNK", Full}, {"STANDARD.BNK", Full}, {"A.BNK", Full}},
       {"SONG.ROL", "/B1238.BNK"},
       "SONG.BNK"},
      {"then STANDARD.BNK in any letter case",
       {{"song.bnk", PianoOnly}, {"standard.bnk", Full}, {"A.BNK", Full}},
       {"SONG.ROL", "/B1238.BNK"},
       "standard.bnk"},
      {"then the others by bytes, skipping one that lacks an instrument",
       {{"SONG.BNK", PianoOnly}, {"A.BNK", PianoOnly}, {"B.BNK", Full}, {"a.BNK", Full}},
       {"SONG.ROL", "/B1238.BNK"},
       "B.BNK"},
      {"with no bank named, for the default", {{"Standard.Bnk", Full}}, {"SONG.ROL"}, "Standard.Bnk"},
      {"a /B bank that does not exist",
       {{"STANDARD.BNK", Full}},
       {"SONG.ROL", "/BMY.BNK"},
       "STANDARD.BNK",
       "MY.BNK"},
      {"the song's folder before the current one",
       {{"sub/SONG.ROL", Full}, {"sub/OTHER.BNK", Full}, {"STANDARD.BNK", Full}},
       {"sub/SONG.ROL", "/B1238.BNK"},
       "sub/OTHER.BNK"},
      {"the current folder when the song's has none that fits",
       {{"sub/SONG.ROL", Full}, {"sub/SONG.BNK", PianoOnly}, {"STANDARD.BNK", Full}},
       {"sub/SONG.ROL", "/B1238.BNK"},
       "STANDARD.BNK"},
      {"folders and files that are no bank are passed over",
       {{"A.BNK", Dir}, {"B.BNK", Junk}, {"C.BNK", Full}},
       {"SONG.ROL", "/B1238.BNK"},
       "C.BNK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since a bank left from an earlier one would join the search.
    Folder d;
    std::string songPath = "SONG.ROL";
    // Goes up with each full bank written, so no two full banks of a case are alike. In the first
    // case SONG.BNK gets 30, STANDARD.BNK 31 and A.BNK 32, and a CMF made from the wrong one
    // differs from the reference.
    uint8_t tone = 30;
    for (const File& f : c.files) {
      const fs::path p = d.Path() / f.path;
      fs::create_directories(p.parent_path());
      // An entry for the song only says where it goes, and its kind is ignored. The song itself is
      // written after the loop, into the folder that create_directories has just made for it.
      if (f.path.ends_with(".ROL")) {
        songPath = f.path;
        continue;
      }
      switch (f.kind) {
        case Full:
          Put(p, FullBank(tone++));
          break;
        case PianoOnly:
          Put(p, PianoOnlyBank());
          break;
        case Junk:
          Put(p, Bytes("not a bank at all, but long enough"));
          break;
        case Dir:
          fs::create_directory(p);
          break;
      }
    }
    Put(d.Path() / songPath, fixtures::Rol(PianoAndBass()));
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Cuts the four characters of ".ROL". For sub/SONG.ROL this leaves sub/SONG, which is both how
    // the note names the song and where its CMF is written: beside the song, not in the current
    // folder.
    const std::string stem = songPath.substr(0, songPath.size() - 4);
    // The whole error stream is compared, so a second note or a stray warning fails the case too.
    EXPECT_EQ(r.err, "rol2cmf: " + c.missing + " not found; using " + c.chosen +
                         ", which holds every instrument of " + stem + "\n");
    // The CMF is the one that bank makes when named.
    Outcome ref = RunRol2cmf(d.Path(), {"-b", c.chosen, "-o", "ref.cmf", songPath});
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(Slurp(d.Path() / (stem + ".CMF")), Slurp(d.Path() / "ref.cmf"));
  }
}

TEST(CliBankSearch, NoFallbackForDashBAndAnErrorListingWhatEachBankLacks) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
  Put(d.Path() / "STANDARD.BNK", FullBank(30));
  // -b names the bank the user wants: a bank found elsewhere is not it.
  Outcome r = RunRol2cmf(d.Path(), {"-b", "1238.BNK", "SONG.ROL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rol2cmf: 1238.BNK: cannot open the instrument bank: no such file\n");
  EXPECT_FALSE(fs::exists(d.Path() / "SONG.CMF"));
  // --info keeps the same rule: with -b it does not turn to STANDARD.BNK, although that bank holds
  // the song.
  r = RunRol2cmf(d.Path(), {"--info", "-b", "1238.BNK", "SONG.ROL"});
  EXPECT_EQ(r.status, 1);
  // --info finds the bank as a conversion does.
  r = RunRol2cmf(d.Path(), {"--info", "SONG.ROL"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("missing from STANDARD.BNK: none\n"), std::string::npos) << r.out;

  // Overwrites the full bank, so from here on no bank in the folder holds bass1 and the search has
  // to fail.
  Put(d.Path() / "STANDARD.BNK", PianoOnlyBank());
  Put(d.Path() / "JUNK.BNK", Bytes("ADLIB"));
  // A folder is passed over without a word: the error expected below lists STANDARD.BNK and
  // JUNK.BNK but not DIR.BNK. STANDARD.BNK stands before JUNK.BNK because the list follows the
  // order of the search, not the alphabet.
  fs::create_directory(d.Path() / "DIR.BNK");
  r = RunRol2cmf(d.Path(), {"SONG.ROL", "/B1238.BNK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "rol2cmf: SONG.ROL: no instrument bank: 1238.BNK not found, and no bank here holds every instrument of "
      "the song: STANDARD.BNK lacks bass1; JUNK.BNK: not an instrument bank: only 5 bytes\n");
  EXPECT_FALSE(fs::exists(d.Path() / "SONG.CMF"));
}

TEST(CliBankSearch, TheErrorNamesAtMostEightBanksTried) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
  // Twelve banks, A.BNK to L.BNK, all without bass1. The error names the first eight in byte order
  // and counts the other 12 - 8 = 4.
  for (char c = 'A'; c <= 'L'; ++c) Put(d.Path() / (std::string(1, c) + ".BNK"), PianoOnlyBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.ROL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "rol2cmf: SONG.ROL: no instrument bank: 1238.BNK not found, and no bank here holds every instrument of "
      "the song: A.BNK lacks bass1; B.BNK lacks bass1; C.BNK lacks bass1; D.BNK lacks bass1; E.BNK lacks "
      "bass1; F.BNK lacks bass1; G.BNK lacks bass1; H.BNK lacks bass1; and 4 more\n");
}

// Here the bank asked for exists but is incomplete. It gives way only when another bank holds the
// whole song and the bank was not named with -b; otherwise it is used as it is, and the notes it
// cannot sound are warned of.
TEST(CliBankSearch, ABankThatLacksInstrumentsTheNotesPlayGivesWayToOneThatHoldsThem) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool standardIsFull;
    std::string err;
    std::string madeWith;  // the bank whose CMF it is
  };
  const std::string taken =
      "rol2cmf: 1238.BNK lacks 1 instrument of SONG; using STANDARD.BNK, which holds every one\n";
  const std::string silent =
      "rol2cmf: warning: SONG.ROL: 1 note plays silent: instrument bass1 is not in 1238.BNK\n";
  const Case cases[] = {
      {"the default", {"SONG.ROL"}, true, taken, "STANDARD.BNK"},
      {"a /B bank", {"SONG.ROL", "/B1238.BNK"}, true, taken, "STANDARD.BNK"},
      {"never for -b", {"-b", "1238.BNK", "SONG.ROL"}, true, silent, "1238.BNK"},
      {"none holds them: the bank asked for, and one line", {"SONG.ROL"}, false, silent, "1238.BNK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder d;
    Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
    Put(d.Path() / "1238.BNK", PianoOnlyBank());
    // STANDARD.BNK is there in every case; only its contents decide whether it can stand in.
    Put(d.Path() / "STANDARD.BNK", c.standardIsFull ? FullBank(30) : PianoOnlyBank());
    Outcome r = RunRol2cmf(d.Path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    // The reference names its bank with -b, which rules out any replacement, so its bytes show
    // what that bank alone makes of the song.
    Outcome ref = RunRol2cmf(d.Path(), {"-q", "-b", c.madeWith, "-o", "ref.cmf", "SONG.ROL"});
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(Slurp(d.Path() / "SONG.CMF"), Slurp(d.Path() / "ref.cmf"));
  }

  // Many instruments missing: one line, with the notes that sound counted (not the rest)
  // and the first eight names.
  Folder d;
  Song s;
  // Each note lasts 2 ticks, so note i starts at tick 2 * i, where its own timbre is set: T1 at 0,
  // T2 at 2, up to T12 at 22. The bank holds none of the twelve.
  for (int i = 0; i < 12; ++i) {
    s.voices[0].notes.push_back({60 + i, 2});
    s.voices[0].timbres.push_back({2 * i, "T" + std::to_string(i + 1)});
  }
  // The rest starts at tick 24, right after the twelfth note, and has a timbre of its own. As
  // nothing sounds with it, both counts stay at 12 and RESTONLY is not named.
  s.voices[0].notes.push_back({0, 2});
  s.voices[0].timbres.push_back({24, "RESTONLY"});
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  Put(d.Path() / "1238.BNK", PianoOnlyBank());
  Outcome r = RunRol2cmf(d.Path(), {"SONG.ROL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.err,
      "rol2cmf: warning: SONG.ROL: 12 notes play silent: 1238.BNK lacks 12 instruments: T1, T2, T3, T4, T5, "
      "T6, T7, T8 and 4 more\n");
}

// A, B and C are converted in one run. A and B are the same song and share one note about the bank
// standing in, while C needs FLUTE9 and goes its own way.
TEST(CliBankSearch, InABatchEachBankStandingInForAnotherIsToldOnce) {
  Song flute = PianoAndBass();
  flute.voices[3].notes = {{50, 3}};
  flute.voices[3].timbres = {{0, "FLUTE9"}};  // in no bank here
  struct Case {
    const char* what;
    bool askedIsThere;  // 1238.BNK, with PIANO1 only
    std::string err;
  } cases[] = {
      {"missing", false,
       "rol2cmf: 1238.BNK not found; using STANDARD.BNK, which holds every instrument of A\n"
       "rol2cmf: C.ROL: no instrument bank: 1238.BNK not found, and no bank here holds every instrument of "
       "the "
       "song: STANDARD.BNK lacks FLUTE9\n"},
      {"lacking", true,
       "rol2cmf: 1238.BNK lacks 1 instrument of A; using STANDARD.BNK, which holds every one\n"
       "rol2cmf: warning: C.ROL: 2 notes play silent: 1238.BNK lacks 2 instruments: bass1, FLUTE9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder d;
    Put(d.Path() / "A.ROL", fixtures::Rol(PianoAndBass()));
    Put(d.Path() / "B.ROL", fixtures::Rol(PianoAndBass()));
    Put(d.Path() / "C.ROL", fixtures::Rol(flute));
    Put(d.Path() / "STANDARD.BNK", FullBank(30));
    if (c.askedIsThere) Put(d.Path() / "1238.BNK", PianoOnlyBank());
    Outcome r = RunRol2cmf(d.Path(), {"A.ROL", "B.ROL", "C.ROL"});
    // With 1238.BNK missing, C has no bank at all and its failure sets the status of the whole
    // run, though A and B are converted. With 1238.BNK present, C is still made from it, with two
    // silent notes: the one of bass1 at pitch 48 and the one of FLUTE9. That is a warning, so the
    // status is 0.
    EXPECT_EQ(r.status, c.askedIsThere ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
    // The note names only A, so the equal bytes are what shows that B was made with the same bank.
    EXPECT_EQ(Slurp(d.Path() / "A.CMF"), Slurp(d.Path() / "B.CMF"));
  }
}

TEST(CliOutput, QuietDropsWarningsAndNotesVerboseSaysWhatWasWritten) {
  Folder d;
  Song s = PianoAndBass();
  s.voices[3].notes = {{50, 3}};
  s.voices[3].timbres = {{0, "FLUTE9"}};  // in no bank: a warning
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  // PIANO1 and BASS1 have the same records as in FullBank(30), so FLUTE9 is all that sets this
  // bank apart from 1238.BNK.
  Put(d.Path() / "STANDARD.BNK", fixtures::Bnk({{"PIANO1", fixtures::MakeRecord(30, 4)},
                                                {"BASS1", fixtures::MakeRecord(10, 30)},
                                                {"FLUTE9", fixtures::MakeRecord(10, 3)}}));
  Put(d.Path() / "1238.BNK", FullBank(30));

  // -b takes the bank named, which lacks FLUTE9: a warning.
  Outcome plain = RunRol2cmf(d.Path(), {"-b", "1238.BNK", "SONG.ROL"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err,
            "rol2cmf: warning: SONG.ROL: 1 note plays silent: instrument FLUTE9 is not in 1238.BNK\n");
  // Kept to compare with the next conversion without -b, which overwrites SONG.CMF.
  const std::string written = Slurp(d.Path() / "SONG.CMF");

  // -q: neither the warning nor the note of the bank taken; an error stays.
  Outcome quiet = RunRol2cmf(d.Path(), {"-q", "-b", "1238.BNK", "SONG.ROL"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  // One song that converts and one that does not exist: the first is still written, the note that
  // STANDARD.BNK stood in is dropped, and the error and status 1 remain.
  quiet = RunRol2cmf(d.Path(), {"--quiet", "SONG.ROL", "NOSUCH.ROL"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "rol2cmf: NOSUCH.ROL: cannot open: No such file or directory\n");
  EXPECT_NE(Slurp(d.Path() / "SONG.CMF"), written) << "made with STANDARD.BNK, which has FLUTE9";
  // With the default bank gone, the next run has exactly one note to give, that of the bank taken.
  fs::remove(d.Path() / "1238.BNK");

  Outcome verbose = RunRol2cmf(d.Path(), {"-v", "-o", "OUT.CMF", "SONG.ROL"});
  EXPECT_EQ(verbose.status, 0);
  const std::string cmf = Slurp(d.Path() / "OUT.CMF");
  cmfcheck::Parsed p;
  EXPECT_TRUE(cmfcheck::Check(Bytes(cmf), &p).empty());
  // The notes are counted from the CMF itself, over all 16 channels, so the count does not depend
  // on which channel a voice went to. Two of PIANO1, one of BASS1 and one of FLUTE9 make 4; the
  // rest adds none.
  size_t notes = 0;
  for (int ch = 0; ch < 16; ++ch) notes += NoteOns(p, ch).size();
  EXPECT_EQ(notes, 4u);
  EXPECT_EQ(verbose.out, "rol2cmf: wrote OUT.CMF: 4 notes, " + std::to_string(p.ticksPerSecond) +
                             " ticks per second, " + std::to_string(cmf.size()) + " bytes\n");
  EXPECT_EQ(LineCount(verbose.err), 1u) << verbose.err;  // the bank's note, as without -v
}

TEST(CliListBank, InstrumentsAndTheRecordsAPlayerMayReadOtherwise) {
  Folder d;
  // 0x19 is 25, more than the 7 that 3 bits can hold, and the report gives it as "modulator FB 25
  // (0..7)".
  fixtures::Record wide = fixtures::MakeRecord(20, 4, 0x19);  // modulator feedback beyond 3 bits
  // The carrier's fields start at byte 15 of a record, so this is the tenth of them. 0xBD is
  // reported as 189.
  wide[15 + 9] = 0xBD;                                        // carrier AM, a 1-bit field
  fixtures::Record snare = fixtures::MakeRecord(8, 0);
  // A 1 in the first byte makes the record percussive, and the second byte picks the drum: 7 is
  // listed as the snare drum and 6, in the record below, as the bass drum.
  snare[0] = 1, snare[1] = 7;
  for (int i = 15; i < 28; ++i) snare[i] = 0xFF;  // a single slot: its carrier is never read
  snare[29] = 0xFF;
  fixtures::Record bass = fixtures::MakeRecord(6, 9);
  bass[0] = 1, bass[1] = 6;
  // The listing numbers the records by name without regard to case, not in the order given here.
  // PIANO1 and piano1 thus become 3 and 4 and count as one duplicated name.
  Put(d.Path() / "X.BNK", fixtures::Bnk({{"PIANO1", fixtures::MakeRecord(20, 4)},
                                         {"piano1", fixtures::MakeRecord(21, 4)},
                                         {"SNARE", snare},
                                         {"BD\x01", bass},
                                         {"WIDE", wide},
                                         {"NINECHARS", fixtures::MakeRecord(1, 1)}}));
  Outcome r = RunRol2cmf(d.Path(), {"--list-bank", "x.bnk"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The heading repeats the name as typed, x.bnk, though the file found is X.BNK. SNARE is not
  // among the fields beyond their widths, although its carrier bytes are all 0xFF.
  EXPECT_EQ(r.out,
            "x.bnk: 6 instruments: 4 melodic, 2 percussive\n"
            "   1  BD\\x01    percussive (bass drum)\n"
            "   2  NINECHARS melodic\n"
            "   3  PIANO1    melodic\n"
            "   4  piano1    melodic\n"
            "   5  SNARE     percussive (snare drum)\n"
            "   6  WIDE      melodic\n"
            "duplicate names: 1\n"
            "  PIANO1: records 3, 4 (the first is used)\n"
            "names not printable: 1\n"
            "  1 BD\\x01\n"
            "fields beyond their widths: 2\n"
            "  2 NINECHARS: name of 9 characters (8)\n"
            "  6 WIDE: modulator FB 25 (0..7), carrier AM 189 (0..1)\n");

  Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
  // A file that cannot be used gives status 1, a wrong command line status 2. In neither case does
  // anything go to standard output.
  struct Bad {
    std::vector<std::string> args;
    int status;
    const char* err;
  } bad[] = {
      {{"--list-bank", "SONG.ROL"}, 1, "rol2cmf: SONG.ROL: not an instrument bank (no ADLIB- signature)\n"},
      {{"--list-bank", "NONE.BNK"}, 1, "rol2cmf: NONE.BNK: cannot open: No such file or directory\n"},
      {{"--list-bank", "X.BNK", "SONG.ROL"}, 2, "rol2cmf: --list-bank takes no song (try --help)\n"},
  };
  for (const Bad& b : bad) {
    Outcome o = RunRol2cmf(d.Path(), b.args);
    EXPECT_EQ(o.status, b.status) << b.args[1];
    EXPECT_EQ(o.err, b.err);
    EXPECT_EQ(o.out, "");
  }
}

TEST(CliHeaderTexts, TitleComposerAndRemarksGoBetweenTheHeaderAndTheInstruments) {
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
  Put(d.Path() / "1238.BNK", FullBank(30));
  ASSERT_EQ(RunRol2cmf(d.Path(), {"-o", "PLAIN.CMF", "SONG.ROL"}).status, 0);
  const std::string plain = Slurp(d.Path() / "PLAIN.CMF");
  // 0x28 is where the instruments start in a CMF without texts. The substr calls below cut there,
  // and substr throws when the start lies beyond the end.
  ASSERT_GT(plain.size(), 0x28u);

  // Reads a 16-bit number, low byte first. The casts to uint8_t matter where char is signed: a
  // byte of 0x80 or more would otherwise be extended with ones and spoil the high byte.
  auto u16 = [](const std::string& b, size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
  };
  // A header field holds the offset of its text, with 0 for no text. The text itself runs to its
  // NUL.
  auto text = [&](const std::string& b, size_t field) {
    const size_t at = u16(b, field);
    return at == 0 ? std::string("(none)") : std::string(b.c_str() + at);
  };
  // The longest texts taken: one more character, 32 for the remarks or 256 for the title, is
  // refused further down.
  const std::string remarks(31, 'r'), longTitle(255, 't');
  struct Case {
    std::vector<std::string> args;
    std::string title, composer, remarks;
  } cases[] = {
      {{"--title=Hip Hop", "--composer", "A. Writer", "--remarks=" + remarks},
       "Hip Hop",
       "A. Writer",
       remarks},
      {{"--composer=Only Me"}, "(none)", "Only Me", "(none)"},
      {{"--title=" + longTitle, "--remarks= ~"}, longTitle, "(none)", " ~"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "T.CMF", "SONG.ROL"});
    Outcome r = RunRol2cmf(d.Path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cmf = Slurp(d.Path() / "T.CMF");
    EXPECT_TRUE(cmfcheck::Check(Bytes(cmf)).empty()) << Join(cmfcheck::Check(Bytes(cmf)));
    EXPECT_EQ(text(cmf, 0x0E), c.title);
    EXPECT_EQ(text(cmf, 0x10), c.composer);
    EXPECT_EQ(text(cmf, 0x12), c.remarks);
    // The texts, each with its NUL, fill the room before the instruments exactly, and
    // everything from there on is what the plain conversion wrote.
    size_t room = 0;
    // In the first case "Hip Hop" takes 7 + 1 bytes, "A. Writer" 9 + 1 and the remarks 31 + 1, 50
    // in all, so the instruments start at 40 + 50 = 90.
    for (const std::string* t : {&c.title, &c.composer, &c.remarks})
      if (*t != "(none)") room += t->size() + 1;
    EXPECT_EQ(u16(cmf, 6), 0x28 + room);
    // The offsets at 6 and 8, of the instruments and of the music, must move by the same amount,
    // so the distance between them stays as in the plain file.
    EXPECT_EQ(u16(cmf, 8) - u16(cmf, 6), u16(plain, 8) - u16(plain, 6));
    EXPECT_EQ(cmf.substr(u16(cmf, 6)), plain.substr(0x28));
    // The header's bytes after the three text offsets, which end at 0x13, do not change either.
    EXPECT_EQ(cmf.substr(0x14, 0x28 - 0x14), plain.substr(0x14, 0x28 - 0x14));
  }

  // One character too many for the remarks and for the title, then a control character, letters
  // outside ASCII and a terminal escape sequence.
  const std::vector<std::string> bad[] = {
      {"--remarks=" + remarks + "r"},
      {"--title=" + longTitle + "t"},
      {"--title=tab\there"},
      {"--composer=Dvo\xc5\x99\xc3\xa1k"},
      {"--title=\x1b[2J"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-o", "BAD.CMF", "SONG.ROL"});
    Outcome r = RunRol2cmf(d.Path(), a);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    // The message must not send the escape character on to the user's terminal.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(d.Path() / "BAD.CMF"));
  }
}

// adplay, as a user runs it, shows what the header says.
TEST(CliHeaderTexts, AdplayShowsTheTitleAndAuthor) {
  if (!fs::exists("/usr/bin/adplay")) GTEST_SKIP() << "adplay is not installed";
  Folder d;
  Put(d.Path() / "SONG.ROL", fixtures::Rol(PianoAndBass()));
  Put(d.Path() / "1238.BNK", FullBank(30));
  ASSERT_EQ(RunRol2cmf(d.Path(), {"--title=Piano and Bass", "--composer=T. Writer", "SONG.ROL"}).status, 0);
  platform::SpawnOptions o;
  // The disk output written to /dev/null needs no sound device. Should the player not finish,
  // timeout ends it after 60 seconds with a status other than 0, and the assertion fails instead
  // of the test hanging.
  o.argv = {"/usr/bin/timeout", "60", "/usr/bin/adplay", "-O", "disk", "-d", "/dev/null", "-o", "-i",
            "SONG.CMF"};
  // SONG.CMF is given without a folder, so the player has to start in the scratch folder.
  o.directory = d.Path().string();
  o.output = (d.Path() / "adplay.out").string();
  o.error = (d.Path() / "adplay.err").string();
  ASSERT_EQ(platform::SpawnAndWait(o).status, 0) << Slurp(d.Path() / "adplay.out");
  const std::string shown = Slurp(d.Path() / "adplay.err");  // where adplay writes what it shows
  EXPECT_NE(shown.find("Title : Piano and Bass\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Author: T. Writer\n"), std::string::npos) << shown;
}

TEST(CliDriverFamily, TakenFromTheEnvironmentWhenTheCommandLineNamesNone) {
  Folder d;
  Song s = PianoAndBass();
  s.voices[0].volumes = {{0, 0.5f}};  // a level the two families reach differently
  Put(d.Path() / "SONG.ROL", fixtures::Rol(s));
  Put(d.Path() / "1238.BNK", FullBank(30));
  // Converts the song with the arguments given and whatever ROL2CMF_DRIVER holds at that moment.
  // T.CMF is overwritten by each call, so its bytes are returned.
  auto made = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-o", "T.CMF", "SONG.ROL"});
    Outcome r = RunRol2cmf(d.Path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Slurp(d.Path() / "T.CMF");
  };
  ::unsetenv("ROL2CMF_DRIVER");
  // Both references are made with the variable unset, so that only --driver decides them.
  const std::string v13 = made({"--driver=1.3"}), v11 = made({"--driver=1.1"});
  // If the two families gave the same bytes, the comparisons below could not tell which one was
  // taken.
  ASSERT_NE(v13, v11);
  // An empty variable counts as none and gives 1.3. An option on the command line wins over the
  // variable, and --target does so as well: adplug gives 1.3 and driver gives 1.1. With such an
  // option even a value that names no family passes without complaint.
  struct Case {
    const char* env;
    std::vector<std::string> args;
    const std::string* want;
  } cases[] = {
      {"", {}, &v13},
      {"1.1", {}, &v11},
      {"1.3", {}, &v13},
      {"1.1", {"--driver=1.3"}, &v13},
      {"1.1", {"--target=adplug"}, &v13},
      {"1.3", {"--target=driver"}, &v11},
      {"bogus", {"--driver=1.1"}, &v11},
  };
  for (const Case& c : cases) {
    ::setenv("ROL2CMF_DRIVER", c.env, 1);
    EXPECT_EQ(made(c.args), *c.want) << "ROL2CMF_DRIVER=" << c.env;
  }
  // The value must match a family's name exactly: 1.10 is not read as the number 1.1, and adplug
  // is a word for --target only. The run ends with status 2 before a CMF is written.
  for (const char* bad : {"1.2", "adplug", "1.10"}) {
    ::setenv("ROL2CMF_DRIVER", bad, 1);
    Outcome r = RunRol2cmf(d.Path(), {"-o", "BAD.CMF", "SONG.ROL"});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err,
              std::string("rol2cmf: ROL2CMF_DRIVER=") + bad + " names no driver family (1.3 or 1.1)\n");
    EXPECT_FALSE(fs::exists(d.Path() / "BAD.CMF"));
  }
  ::unsetenv("ROL2CMF_DRIVER");
}
