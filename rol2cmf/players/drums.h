// The drums of a percussive ROL on the CMF's rhythm channels, and where the players
// couple them: the tom-tom's note tunes three other drums, and AdPlug writes two
// drums' levels into their partners' slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rol2cmf/formats/layout.h"
#include "rol2cmf/players/voice.h"

namespace tambrilo::rol2cmf {

// A drum and where its events go within a tick, by order: AdPlug writes the level of a
// snare hit into the hi-hat's slot and that of a cymbal hit into the tom-tom's, so the
// hi-hat and the tom-tom go after them. The partner is the voice whose slot AdPlug
// writes into. (Where each drum lies is the layout's, layout.h.)
struct DrumSlot {
  Sound sound;
  size_t voice;
  uint8_t channel;
  int order;  // among the channels' events of a tick (a melodic channel's is its number)
  std::optional<size_t> partnerVoice;
};

namespace drum_slots {
constexpr DrumSlot Slot(const DrumPlace& d, int order, std::optional<size_t> partnerVoice = std::nullopt) {
  return {d.sound, d.voice, d.channel, order, partnerVoice};
}
}  // namespace drum_slots
inline constexpr std::array<DrumSlot, 5> kDrumSlots{{
    drum_slots::Slot(kDrums[0], kDrums[0].channel),
    drum_slots::Slot(kDrums[1], kDrums[1].channel, kDrums[4].voice),
    drum_slots::Slot(kDrums[2], kDrums[3].channel),  // after the cymbal
    drum_slots::Slot(kDrums[3], kDrums[2].channel, kDrums[2].voice),
    drum_slots::Slot(kDrums[4], kDrums[4].channel),
}};

// The tom-tom note sounding at the end of a tick sets the pitch of the drums it tunes
// (DrumKey). The tom-tom voice is walked first, so that its notes are known when the
// others ask.
class TomPitch {
 public:
  void Add(uint32_t tick, int key) { starts_.emplace_back(tick, key); }
  // The key a hit of this drum at this tick sounds, given the key the song has for it.
  int KeyFor(Sound sound, uint32_t tick, int key) const;

 private:
  int LastTom(uint32_t tick) const;

  std::vector<std::pair<uint32_t, int>> starts_;  // (tick, key) of every tom-tom note
  mutable size_t at_ = 0;  // where the last tick asked lay: a voice asks in order
};

// What the partner voice plays in its slot at a tick, when one of its notes started
// before the tick and still sounds at it (otherwise its level does not matter).
struct PartnerState {
  const TimbreName* timbre = nullptr;  // none before its first timbre event
  int vol = 127;
};
// Ticks are asked in order: at holds where the last one lay in each list.
struct PartnerCursor {
  size_t note = 0, timbre = 0, volume = 0;
};
std::optional<PartnerState> PartnerAt(const VoiceEvents& partner, uint32_t tick, PartnerCursor& at);

}  // namespace tambrilo::rol2cmf
