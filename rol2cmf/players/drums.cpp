/*
 * Finds what a drum note depends on at a tick: the last tom-tom key, from which SD, HH and CYM get
 * theirs, and the timbre and volume of a partner voice that is sounding. Both searches resume
 * where the last one stopped, so rising ticks are cheap and an earlier tick only costs a new
 * search. The lists must be in tick order.
 */
#include "rol2cmf/players/drums.h"

#include "rol2cmf/players/families/rol_player.h"

#include <algorithm>

namespace tambrilo::rol2cmf {

int TomPitch::LastTom(uint32_t tick) const {
  if (starts_.empty() || starts_.front().first > tick) return kTomKeyAtStart;
  if (at_ >= starts_.size() || starts_[at_].first > tick) {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), tick,
                               [](uint32_t t, const std::pair<uint32_t, int>& s) { return t < s.first; });
    // The first start is at or before tick, so the search never returns begin and the subtraction
    // cannot wrap: starts 0, 96, 192 and tick 100 give index 1.
    at_ = static_cast<size_t>(it - starts_.begin()) - 1;
  }
  while (at_ + 1 < starts_.size() && starts_[at_ + 1].first <= tick) ++at_;
  return starts_[at_].second;
}

int TomPitch::KeyFor(Sound sound, uint32_t tick, int key) const {
  return sound == Sound::SD || sound == Sound::HH || sound == Sound::CYM ? DrumKey(sound, key, LastTom(tick))
                                                                         : key;
}

namespace {

// How many of a sorted list come before a tick (first: the events before it; else those
// at or before it), from where the last count for an earlier tick stopped.
template <class List, class Tick>
size_t CountFrom(const List& list, size_t from, Tick tickOf, uint32_t tick, bool atToo) {
  auto before = [&](size_t i) { return atToo ? tickOf(list[i]) <= tick : tickOf(list[i]) < tick; };
  // A kept count holds only while its last counted event still qualifies; otherwise counting
  // restarts from zero.
  if (from > list.size() || (from > 0 && !before(from - 1))) from = 0;
  while (from < list.size() && before(from)) ++from;
  return from;
}

}  // namespace

std::optional<PartnerState> PartnerAt(const VoiceEvents& partner, uint32_t tick, PartnerCursor& at) {
  const auto& spans = partner.spans;
  // Starts count strictly before tick, changes below also at it: a note from 96 to 192 is found
  // for ticks 97 to 191.
  at.note = CountFrom(spans, at.note, [](const NoteSpan& s) { return s.start; }, tick, false);
  if (at.note == 0 || spans[at.note - 1].end <= tick) return std::nullopt;
  auto tickOf = [](const auto& e) { return e.tick; };
  PartnerState state;
  at.timbre = CountFrom(partner.timbres, at.timbre, tickOf, tick, true);
  if (at.timbre > 0) state.timbre = &partner.timbres[at.timbre - 1].name;
  at.volume = CountFrom(partner.volumes, at.volume, tickOf, tick, true);
  if (at.volume > 0) state.vol = RolVolume(partner.volumes[at.volume - 1].value);
  return state;
}

}  // namespace tambrilo::rol2cmf
