// The memos: each answer remembered is the one worked out anew, for every question that
// shares its entry (bends within one step of the ROL player, keys it plays alike,
// glides that reach the same lowest and highest pitch).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/check.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/players/info.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/pitch_memo.h"
#include "tests/rol2cmf/test_util.h"

using namespace tambrilo;

using namespace rol2cmf;

namespace {

bool SamePitch(const ChannelPitch& a, const ChannelPitch& b) {
  return a.detune == b.detune && a.bend == b.bend;
}

}  // namespace

TEST(PitchMemo, RemembersWhatThePitchFunctionsAnswer) {
  // Glides with one extreme in common (the next with the other one beyond), or both
  // (in either order, with other bends between).
  const std::vector<std::vector<RolValueEvent>> glides = {
      {},
      {{3, 1.9f}},
      {{3, 0.9f}, {5, 1.9f}, {7, 1.5f}},
      {{3, 1.1f}},
      {{3, 1.9f}, {5, 1.3f}, {7, 1.1f}},
      {{3, 1.1f}, {5, 1.5f}, {7, 1.9f}},
      {{2, 0.0f}, {4, 2.0f}},
      {{2, 0.49f}, {4, 0.5f}, {6, 0.51f}},
  };
  PitchMemo memo;  // one for every question, as in a song
  size_t asked = 0;
  for (int key = 0; key <= 127; ++key)
    for (int bend = 0; bend <= 0x3FFF; bend += key % 2 ? 97 : 331) {
      // Each bend and the last of its step: both in one entry.
      const uint16_t step = static_cast<uint16_t>(bend);
      uint16_t last = step;
      while (last < 0x3FFF && RolBendStep(static_cast<uint16_t>(last + 1)) == RolBendStep(step)) ++last;
      for (uint16_t b : {step, last})
        for (const auto& glide : glides) {
          const NoteKey want = ChooseKey(key, b, glide);
          const NoteKey got = memo.ChooseKey(key, b, glide);
          const std::string where = "key " + std::to_string(key) + " bend " + std::to_string(b);
          ASSERT_EQ(got.songKey, want.songKey) << where;
          ASSERT_EQ(got.key, want.key) << where << " glide of " << glide.size();
          ASSERT_TRUE(SamePitch(memo.PitchFor(got, b), PitchFor(want, b))) << where;
          ++asked;
        }
    }
  EXPECT_GT(asked, 10000u);
}

// A conversion's pitch answers, kept and handed to the check of what it made: every
// answer depends on the song alone, so the check (and what no CMF carries) comes out as
// with answers of its own, whichever driver the conversions were made for.
TEST(PitchMemo, ConversionsAnswersServeTheCheck) {
  auto bank = ReadBnk(fixtures::Bnk({{"PLAIN", fixtures::MakeRecord(1, 1)}}));
  ASSERT_TRUE(bank.Ok());
  fixtures::Song s;
  // Glides beyond the drivers' reach and within it, bends at the starts, keys at the
  // ends of the ROL player's table and beyond.
  s.voices[0].notes = {{60, 4}, {0, 2}, {62, 4}, {64, 4}, {5, 4}, {120, 4}};
  s.voices[0].timbres = {{0, "PLAIN"}};
  s.voices[0].pitches = {{0, 1.0f}, {2, 1.9f}, {6, 1.0f}, {7, 1.3f}, {10, 0.3f}, {14, 0.2f}, {19, 1.7f}};
  s.voices[1].notes = {{48, 3}, {49, 3}, {50, 6}};
  s.voices[1].timbres = {{0, "PLAIN"}};
  s.voices[1].pitches = {{1, 0.1f}, {4, 1.95f}, {8, 1.0f}, {9, 0.0f}};
  auto song = ReadRol(fixtures::Rol(s));
  ASSERT_TRUE(song.Ok());
  const Uncarried fresh = FindUncarried(song.Value(), &bank.Value());
  ASSERT_GT(fresh.glidesBeyondReach, 0u);
  PitchMemo shared;
  for (const DriverTarget& target : DriverTargets()) {
    Options opt;
    opt.driver = &target;
    auto own = Convert(song.Value(), bank.Value(), opt);
    auto kept = Convert(song.Value(), bank.Value(), opt, &shared);
    ASSERT_TRUE(own.Ok() && kept.Ok());
    EXPECT_EQ(own->cmf, kept->cmf) << target.Option();
    auto alone = CheckSong(song.Value(), bank.Value(), own->cmf, nullptr, CheckDetail::Summary);
    auto asked = CheckSong(song.Value(), bank.Value(), kept->cmf, nullptr, CheckDetail::Summary, &shared);
    ASSERT_TRUE(alone.Ok() && asked.Ok());
    const CheckNames names{"S.ROL", "", std::string(target.Option())};
    EXPECT_EQ(DescribeCheck(alone.Value(), names), DescribeCheck(asked.Value(), names)) << target.Option();
    const Uncarried u = FindUncarried(song.Value(), &bank.Value(), nullptr, &shared);
    EXPECT_EQ(u.glidesBeyondReach, fresh.glidesBeyondReach);
    EXPECT_EQ(u.largestGap, fresh.largestGap);
  }
}
