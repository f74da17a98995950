// The pitch answers of one song, each worked out once: pitch.h's functions are pure,
// and a song asks them the same few questions again and again (a song at the format's
// limits asks hundreds of thousands of times about a few thousand). Each answer is
// kept under what it depends on: the ROL player's pitch of the song's key (its key
// table stops at 12 and 107, its bends move in 1/25 semitone), and the key sent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "rol2cmf/formats/flat_map.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

class PitchMemo {
 public:
  // pitch.h's ChooseKey and PitchFor, remembered.
  NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring);
  ChannelPitch PitchFor(NoteKey note, uint16_t bend);

 private:
  // The song's keys as the ROL player plays them (12..107), the keys sent for one
  // (within two of it), and the bend steps (-25..24).
  static constexpr int kKeys = 96, kKeysSent = 5, kSteps = 50;
  // StartOn, per song key, key sent and bend step: a block of each song key's, made
  // when the song first plays it.
  const NoteStart& Start(int songKey, int key, int bendStep);
  using Starts = std::array<std::optional<NoteStart>, kKeysSent * kSteps>;
  std::array<std::unique_ptr<Starts>, kKeys> starts_;
  // The key sent (0: not yet known) per song key and bend step at the start, for a note
  // without bends while it sounds, as most are; per the glide's steps too for others.
  std::array<uint8_t, kKeys * kSteps> keysSent_{};
  FlatMap<uint32_t, uint8_t> keysSentGliding_;
};

}  // namespace tambrilo::rol2cmf
