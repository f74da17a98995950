// The pitch answers of one song, each worked out once: pitch.h's functions are pure,
// and a song asks them the same few questions again and again (a song at the format's
// limits asks hundreds of thousands of times about a few thousand). Each answer is
// kept under what it depends on: the ROL player's pitch of the song's key (its key
// table stops at 12 and 107, its bends move in 1/25 semitone), and the key sent.
#pragma once

#include <cstdint>
#include <span>

#include "rol2cmf/flat_map.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

class PitchMemo {
 public:
  // pitch.h's ChooseKey and PitchFor, remembered.
  NoteKey ChooseKey(int key, uint16_t bendAtStart, std::span<const RolValueEvent> bendsDuring);
  ChannelPitch PitchFor(NoteKey note, uint16_t bend);

 private:
  // StartOn, per song key, key sent and bend step.
  const NoteStart& Start(int songKey, int key, int bendStep);

  FlatMap<uint32_t, NoteStart> starts_;
  // The key sent, per song key, bend step at the start and the glide's steps.
  FlatMap<uint32_t, uint8_t> keysSent_;
};

}  // namespace tambrilo::rol2cmf
