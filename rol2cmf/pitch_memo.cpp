/*
 * Packs each pitch question into a 32-bit id and computes the answer only when the id is new.
 * Choosing a key reads the attack errors of nearby keys from the same table of starts the pitch
 * lookup uses, so the lookup can find entries the choice already filled.
 */
#include "rol2cmf/pitch_memo.h"

#include <array>

#include "rol2cmf/families/rol_player.h"

namespace tambrilo::rol2cmf {

namespace {

// A bend step (-25..24, or GlideSteps::kNone) in 6 bits.
uint32_t StepBits(int step) { return static_cast<uint32_t>(step == GlideSteps::kNone ? 63 : step + 25); }

}  // namespace

const NoteStart& PitchMemo::Start(int songKey, int key, int bendStep) {
  static_assert(GlideSteps::kNone > 24);
  // The key sent takes seven bits above six of bend step: song key 60, key 61 and step 0 give 60
  // << 13 | 61 << 6 | 25 = 495449.
  const uint32_t id = static_cast<uint32_t>(ClampKey(songKey)) << 13 | static_cast<uint32_t>(key & 127) << 6 |
                      StepBits(bendStep);
  auto [start, fresh] = starts_.TryEmplace(id);
  if (fresh) *start = StartOn(songKey, key, bendStep);
  return *start;
}

NoteKey PitchMemo::ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring) {
  const int step = RolBendStep(bendAtStart);
  const GlideSteps glide = GlideOf(key, bendsDuring);
  const uint32_t id = static_cast<uint32_t>(ClampKey(key)) << 18 | StepBits(step) << 12 |
                      StepBits(glide.lowest) << 6 | StepBits(glide.highest);
  // Start inserts into starts_ alone, so sent, which points into keysSent_, stays valid through
  // the loop below.
  auto [sent, fresh] = keysSent_.TryEmplace(id);
  if (fresh) {
    const KeysToTry keys = KeysNear(key, step);
    std::array<double, 3> attacks{};
    for (size_t i = 0; i < keys.count; ++i) attacks[i] = Start(key, keys.keys[i], step).attackError;
    *sent = static_cast<uint8_t>(ChooseAmong(key, step, glide, keys, std::span(attacks).first(keys.count)));
  }
  return {key, *sent};
}

ChannelPitch PitchMemo::PitchFor(NoteKey note, uint16_t bend) {
  // A key sent is one every player shares (12..107); any other is worked out each time.
  if (note.key != ClampKey(note.key)) return rol2cmf::PitchFor(note, bend);
  return Start(note.songKey, note.key, RolBendStep(bend)).pitch;
}

}  // namespace tambrilo::rol2cmf
