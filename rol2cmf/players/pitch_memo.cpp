#include "rol2cmf/players/pitch_memo.h"

#include <algorithm>
#include <cstdlib>

#include "rol2cmf/players/families/rol_player.h"

namespace tambrilo::rol2cmf {

namespace {

// A bend step (-25..24, or GlideSteps::kNone) in 6 bits.
uint32_t StepBits(int step) { return static_cast<uint32_t>(step == GlideSteps::kNone ? 63 : step + 25); }

}  // namespace

const NoteStart& PitchMemo::Start(int songKey, int key, int bendStep) {
  static_assert(GlideSteps::kNone > 24);
  const int played = std::clamp(songKey, 12, 107);  // ClampKey, inline: asked once a note and more
  std::unique_ptr<Starts>& starts = starts_[static_cast<size_t>(played - 12)];
  if (!starts) starts = std::make_unique<Starts>();
  std::optional<NoteStart>& start =
      (*starts)[static_cast<size_t>((key - played + 2) * kSteps + bendStep + 25)];
  if (!start) start = StartOn(songKey, key, bendStep);
  return *start;
}

NoteKey PitchMemo::ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring) {
  const int step = RolBendStep(bendAtStart);
  const int played = std::clamp(key, 12, 107);
  const GlideSteps glide = GlideOf(key, bendsDuring);
  uint8_t* sent = &keysSent_[static_cast<size_t>((played - 12) * kSteps + step + 25)];
  if (glide.lowest != GlideSteps::kNone) {
    const uint32_t id = static_cast<uint32_t>(played) << 18 | StepBits(step) << 12 |
                        StepBits(glide.lowest) << 6 | StepBits(glide.highest);
    sent = keysSentGliding_.TryEmplace(id).first;
  }
  if (*sent == 0) {
    // The keys tried lie within two of the song's key as played: Start holds them.
    const KeysToTry keys = KeysNear(key, step);
    std::array<double, 3> attacks{};
    for (size_t i = 0; i < keys.count; ++i) attacks[i] = Start(key, keys.keys[i], step).attackError;
    *sent = static_cast<uint8_t>(ChooseAmong(key, step, glide, keys, std::span(attacks).first(keys.count)));
  }
  return {key, *sent};
}

ChannelPitch PitchMemo::PitchFor(NoteKey note, uint16_t bend) {
  // A key sent for the song's key is within two of it; any other is worked out each time.
  if (std::abs(note.key - std::clamp(note.songKey, 12, 107)) > 2) return rol2cmf::PitchFor(note, bend);
  return Start(note.songKey, note.key, RolBendStep(bend)).pitch;
}

}  // namespace tambrilo::rol2cmf
