// The round trip through the players' own arithmetic: each song converted for each
// driver family, its CMF replayed through the level and pitch model of that driver
// family and of AdPlug, and every note of the ROL found there at its level and pitch.
//
// The ROL side is computed here from the song and the bank directly (timbre, volume
// and bend in effect at each note); the CMF side only from the file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/players/check.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/families/adplug.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/conversion/levels.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/players.h"
#include "rol2cmf/formats/rol.h"
#include "rol2cmf/formats/tempo.h"
#include "tests/rol2cmf/cmf_check.h"
#include "tests/roundtrip/song_files.h"

using namespace tambrilo;

using namespace rol2cmf;

namespace {

const std::string kShared = TAMBRILO_SHARED_DIR;
const std::string kDemo = TAMBRILO_DEMO_DIR;
const std::string kTestSongs = TAMBRILO_TEST_SONGS_DIR;

using songfiles::BytesOf;
using songfiles::Exists;
using songfiles::SongFile;

std::vector<SongFile> Songs() { return songfiles::ModelSongs(kDemo, kTestSongs, kShared); }

TEST(ModelRoundTrip, CoversTheWholeCorpus) {
  auto m = songfiles::CorpusManifest(kShared);
  if (m.empty()) GTEST_SKIP() << "no corpus under " << kShared;
  auto all = Songs();
  for (const auto& [rol, bank] : m) {
    std::string name = rol + "+" + bank;
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const SongFile& s) { return s.name == name; })) << name;
  }
}

// ---------------------------------------------------------------- the comparison

class ModelRoundTrip : public ::testing::TestWithParam<std::tuple<SongFile, const DriverTarget*>> {};

TEST_P(ModelRoundTrip, EveryNoteAtItsLevelAndPitchOnTheDriverAndInAdPlug) {
  const auto& [file, target] = GetParam();
  if (!Exists(file.rol) || !Exists(file.bank)) GTEST_SKIP() << "no " << file.rol << " or " << file.bank;
  auto song = ReadRol(BytesOf(file.rol));
  ASSERT_TRUE(song.Ok()) << song.Error();
  auto bank = ReadBnk(BytesOf(file.bank));
  ASSERT_TRUE(bank.Ok()) << bank.Error();
  Options opt;
  opt.driver = target;
  auto conv = Convert(song.Value(), bank.Value(), opt);
  ASSERT_TRUE(conv.Ok()) << conv.Error();
  cmfcheck::Parsed p;
  auto problems = cmfcheck::Check(conv->cmf, &p);
  ASSERT_TRUE(problems.empty()) << problems.front();
  // Levels rounded to fit 128 records are allowed that much more.
  int step = 1;
  for (const auto& n : conv->notes)
    if (auto at = n.find("steps of "); at != std::string::npos) step = std::stoi(n.substr(at + 9));
  const int levelTol = 1 + step / 2;

  // What rol2cmf --check reports, note by note.
  auto checked = CheckSong(song.Value(), bank.Value(), conv->cmf);
  ASSERT_TRUE(checked.Ok()) << checked.Error();
  const CmfCheck& check = checked.Value();
  EXPECT_EQ(check.extra, 0u);
  // The families through the table: the target's, its companion's, and every one's pitch.
  const FamilyCheck* driver = nullptr;
  const FamilyCheck* companion = nullptr;
  for (const FamilyCheck& f : check.families) {
    if (f.family == target->family) driver = &f;
    if (f.family == target->companion) companion = &f;
  }
  ASSERT_TRUE(driver && companion);
  // The companion's drums are exact where its CMFs are made with this target's value.
  const bool companionDrums = std::string_view(companion->family->option) == target->Option();
  int driverOff = 0, adplugOff = 0, pitchOff = 0, missing = 0;
  std::ostringstream why;
  auto noteWhere = [&](const CheckedNote& n) {
    std::ostringstream o;
    o << "voice " << n.voice << " tick " << n.tick << " (" << n.seconds << " s) key " << n.key << ": ";
    return o.str();
  };
  for (size_t i = 0; i < check.notes.size(); ++i) {
    const CheckedNote& n = check.notes[i];
    const NoteOnFamily& d = driver->notes[i];
    if (!d.present || d.ticks > 0.5 + 1e-6) {
      if (missing++ < 5) why << noteWhere(n) << "not at its time\n";
      continue;
    }
    // The level on the family the CMF was made for (for 1.11-1.22 both halves of a
    // drum record, since 1.11 reads the other half).
    if (d.levelSteps > levelTol && driverOff++ < 5)
      why << noteWhere(n) << driver->family->name << " level " << d.levelSteps << " steps off\n";
    // The companion: melodic notes always; drums where its CMFs are made so, as near as
    // its velocity formula reaches (nothing quieter than 33).
    if (n.sound == Sound::Melodic || companionDrums) {
      int allowed = levelTol;
      if (n.sound == Sound::BD || n.sound == Sound::TOM || n.sound == Sound::HH)
        allowed = std::max(allowed, std::abs(AdplugDrumLevel(AdplugDrumVelocity(n.level)) - n.level));
      if (companion->notes[i].levelSteps > allowed && adplugOff++ < 5)
        why << noteWhere(n) << companion->family->name << " level " << companion->notes[i].levelSteps
            << " steps off\n";
    }
    // Pitch, each family on its own tables: the attack first, within 5 cents on every
    // family (AdPlug 2.3.3's F-numbers for keys below 24 lie 10 cents apart: half of
    // that there); after each bend within 10 cents on the families that follow bends
    // and, on those that hold the note, within 5 cents of the song or of the edge of
    // the detune reach around the key.
    for (const FamilyCheck& f : check.families) {
      const NoteOnFamily& o = f.notes[i];
      const double attack = &f == companion && n.key < 24 ? 5.1 : 5;
      const bool off = o.attackCents > attack || (f.family->followsBends ? o.Cents() > 10 : o.glideCents > 5);
      if (off && pitchOff++ < 5)
        why << noteWhere(n) << f.family->name << ": attack off by " << o.attackCents << " cents, then "
            << o.glideCents << "\n";
    }
  }
  EXPECT_FALSE(check.notes.empty());
  EXPECT_EQ(missing, 0) << why.str();
  EXPECT_EQ(driverOff, 0) << why.str();
  EXPECT_EQ(adplugOff, 0) << why.str();
  EXPECT_EQ(pitchOff, 0) << why.str();
}

INSTANTIATE_TEST_SUITE_P(Songs, ModelRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Songs()),
                                            ::testing::ValuesIn(songfiles::Targets())),
                         [](const auto& info) { return songfiles::SongAndFamilyName(info); });

}  // namespace
