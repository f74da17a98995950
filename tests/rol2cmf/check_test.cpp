// rol2cmf --check as a user runs it: the verdict, the table of the player families,
// the warnings, and what the check counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/rol2cmf/cli_run.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using fixtures::Song;
using namespace clirun;

namespace {

// A song of two melodic voices; voice 2's second timbre, FLUTE9, is not in the bank.
Song SongWithTwoVoices() {
  Song s;
  s.tempo = {{0, 1.0f}, {4, 2.0f}};
  s.voices[0].notes = {{60, 4}, {64, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[2].notes = {{0, 2}, {48, 6}};
  s.voices[2].timbres = {{0, "BASS1"}, {1, "FLUTE9"}};
  return s;
}

}  // namespace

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
    if (c.warned)
      EXPECT_NE(r.err.find(std::string("instrument ") + c.warned + " is not in 1238.BNK; it plays silent"),
                std::string::npos)
          << r.err;
    else EXPECT_EQ(r.err, "");
  }
  Outcome info = RunRol2cmf(d.Path(), {"--info", "RESTS.ROL"});
  EXPECT_NE(info.out.find("missing from 1238.BNK: none"), std::string::npos) << info.out;
}
