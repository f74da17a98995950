// The memos: each answer remembered is the one worked out anew, for every question that
// shares its entry (bends within one step of the ROL player, keys it plays alike,
// glides that reach the same lowest and highest pitch).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/pitch_memo.h"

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
