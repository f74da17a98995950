/*
 * Answers two questions about a tick of a song: which key a drum sounds at, given the tom-tom
 * notes so far, and what a partner voice is set to while it has a note on. Both rest on binary
 * searches, so the event lists must be sorted by tick.
 */
#include "rol2cmf/drums.h"

#include <algorithm>

namespace tambrilo::rol2cmf {

int TomPitch::LastTom(uint32_t tick) const {
  // Before any tom-tom note the channels hold key 36.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), tick,
                             [](uint32_t t, const std::pair<uint32_t, int>& s) { return t < s.first; });
  // A note counts from its own tick: with starts at 10 and 20, tick 20 gives the second key and
  // tick 9 gives 36.
  return it == starts_.begin() ? 36 : (it - 1)->second;
}

int TomPitch::KeyFor(Sound sound, uint32_t tick, int key) const {
  switch (sound) {
    case Sound::SD:
    case Sound::HH:
      // The cap matters above key 100: a last tom of 103 would give 110 and becomes 107.
      return std::min(107, LastTom(tick) + 7);
    case Sound::CYM:
      return LastTom(tick);
    default:
      return key;
  }
}

std::optional<PartnerState> PartnerAt(const VoiceEvents& partner, uint32_t tick) {
  const auto& spans = partner.spans;
  auto note = std::lower_bound(spans.begin(), spans.end(), tick,
                               [](const NoteSpan& s, uint32_t t) { return s.start < t; });
  // Only a note that began before tick and ends after it counts: a span 10..20 matches ticks 11 to
  // 19.
  if (note == spans.begin() || (note - 1)->end <= tick) return std::nullopt;
  auto after = [](uint32_t t, const auto& e) { return t < e.tick; };
  PartnerState state;
  auto ti = std::upper_bound(partner.timbres.begin(), partner.timbres.end(), tick, after);
  // This points at the name inside partner's list, so the state must not outlive it.
  if (ti != partner.timbres.begin()) state.timbre = &(ti - 1)->name;
  auto vi = std::upper_bound(partner.volumes.begin(), partner.volumes.end(), tick, after);
  if (vi != partner.volumes.begin()) state.vol = RolVolume((vi - 1)->value);
  return state;
}

}  // namespace tambrilo::rol2cmf
