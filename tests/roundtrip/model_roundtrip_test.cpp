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

#include "rol2cmf/bnk.h"
#include "rol2cmf/check.h"
#include "rol2cmf/convert.h"
#include "rol2cmf/levels.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/players.h"
#include "rol2cmf/rol.h"
#include "rol2cmf/tempo.h"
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

class ModelRoundTrip : public ::testing::TestWithParam<std::tuple<SongFile, DriverFamily>> {};

TEST_P(ModelRoundTrip, EveryNoteAtItsLevelAndPitchOnTheDriverAndInAdPlug) {
  const auto& [file, family] = GetParam();
  if (!Exists(file.rol) || !Exists(file.bank)) GTEST_SKIP() << "no " << file.rol << " or " << file.bank;
  auto song = ReadRol(BytesOf(file.rol));
  ASSERT_TRUE(song.Ok()) << song.Error();
  auto bank = ReadBnk(BytesOf(file.bank));
  ASSERT_TRUE(bank.Ok()) << bank.Error();
  Options opt;
  opt.driver = family;
  auto conv = Convert(song.Value(), bank.Value(), opt);
  ASSERT_TRUE(conv.Ok()) << conv.Error();
  cmfcheck::Parsed p;
  auto problems = cmfcheck::Check(conv->cmf, &p);
  ASSERT_TRUE(problems.empty()) << problems.front();
  const bool v13 = family == DriverFamily::V13;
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
  const auto playedOn = v13 ? PlayerFamily::Driver13 : PlayerFamily::Driver11;
  constexpr size_t kDriver11 = 0, kDriver13 = 1, kAdplug = 2, kRewritten = 3;
  const size_t driver = v13 ? kDriver13 : kDriver11;
  int driverOff = 0, adplugOff = 0, pitchOff = 0, missing = 0;
  std::ostringstream why;
  auto noteWhere = [&](const CheckedNote& n) {
    std::ostringstream o;
    o << "voice " << n.voice << " tick " << n.tick << " (" << n.seconds << " s) key " << n.key << ": ";
    return o.str();
  };
  for (const CheckedNote& n : check.notes) {
    if (!n.on[driver].present || n.on[driver].ticks > 0.5 + 1e-6) {
      if (missing++ < 5) why << noteWhere(n) << "not at its time\n";
      continue;
    }
    // The level on the driver family the CMF was made for (for 1.11-1.22 both halves
    // of a drum record, since 1.11 reads the other half).
    if (n.on[driver].levelSteps > levelTol && driverOff++ < 5)
      why << noteWhere(n) << PlayerFamilyName(playedOn) << " level " << n.on[driver].levelSteps
          << " steps off\n";
    // AdPlug: melodic notes always; drums on 1.3, as near as its velocity formula
    // reaches (nothing quieter than 33).
    if (n.sound == Sound::Melodic || v13) {
      int allowed = levelTol;
      if (n.sound == Sound::BD || n.sound == Sound::TOM || n.sound == Sound::HH)
        allowed = std::max(allowed, std::abs(AdplugDrumLevel(AdplugDrumVelocity(n.level)) - n.level));
      if (n.on[kAdplug].levelSteps > allowed && adplugOff++ < 5)
        why << noteWhere(n) << "AdPlug level " << n.on[kAdplug].levelSteps << " steps off\n";
    }
    // Pitch, each player on its own tables: the attack first, within 5 cents on every
    // player (AdPlug 2.3.3's F-numbers for keys below 24 lie 10 cents apart: half of
    // that there); after each bend within 10 cents in both AdPlugs and, on the drivers,
    // within 5 cents of the song or of the edge of the detune reach around the key.
    const auto& d = n.on[driver];
    const auto& a = n.on[kAdplug];
    const auto& w = n.on[kRewritten];
    const double adplugAttack = n.key < 24 ? 5.1 : 5;
    if ((d.attackCents > 5 || a.attackCents > adplugAttack || w.attackCents > 5 || d.glideCents > 5 ||
         a.cents > 10 || w.cents > 10) &&
        pitchOff++ < 5)
      why << noteWhere(n) << "attack off by " << d.attackCents << " cents on the drivers, " << a.attackCents
          << " in AdPlug, " << w.attackCents << " in the rewritten AdPlug; then " << d.glideCents << ", "
          << a.glideCents << ", " << w.glideCents << "\n";
  }
  EXPECT_FALSE(check.notes.empty());
  EXPECT_EQ(missing, 0) << why.str();
  EXPECT_EQ(driverOff, 0) << why.str();
  EXPECT_EQ(adplugOff, 0) << why.str();
  EXPECT_EQ(pitchOff, 0) << why.str();
}

INSTANTIATE_TEST_SUITE_P(Songs, ModelRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(Songs()),
                                            ::testing::Values(DriverFamily::V13, DriverFamily::V11)),
                         [](const auto& info) { return songfiles::SongAndFamilyName(info); });

}  // namespace
