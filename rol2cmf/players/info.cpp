/*
 * Turns a parsed song and an optional bank into a plain-text report, and counts what the song
 * holds that a CMF cannot carry. FindUncarried walks each played voice note by note, moving
 * cursors over the timbre, volume and pitch events so that the state in force at a note's start is
 * known. DescribeSong builds the text section by section and calls FindUncarried near the end for
 * its last figures. Both stop at the lesser of PlayedVoices() and the voices present, and a null
 * bank means that nothing can be said about instruments.
 */
#include "rol2cmf/players/info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "rol2cmf/formats/layout.h"
#include "rol2cmf/formats/tempo.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/pitch_memo.h"
#include "text/visible.h"

namespace tambrilo::rol2cmf {

namespace {
std::string Fixed(double v, int digits) {
  // snprintf stops at the buffer's size, so a huge value comes out cut short.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string VoiceName(const RolSong& s, size_t v) {
  if (const DrumPlace* d = DrumOfVoice(s.melodic, v))
    return std::string(d->name) + " (voice " + std::to_string(v) + ")";
  return "voice " + std::to_string(v);
}
}  // namespace

// Entries are appended to where, one for each thing counted, voice by voice; it is not cleared
// first. Passing keyChoices lets the caller share key choices already worked out.
Uncarried FindUncarried(const RolSong& s, const Bank* bank, std::vector<UncarriedAt>* where,
                        PitchMemo* keyChoices) {
  Uncarried u;
  size_t voices = std::min(s.PlayedVoices(), s.voices.size());
  // The voice's own list when it is in order (as songs are), else a sorted copy.
  auto byTick = [](const auto& v, auto& copy) -> const auto& {
    auto earlier = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    if (std::is_sorted(v.begin(), v.end(), earlier)) return v;
    // The result may refer to this copy, so the caller's vector has to live as long as the result
    // is read.
    copy = v;
    // Stable, so that of several events at one tick the last in the song still wins.
    std::stable_sort(copy.begin(), copy.end(), earlier);
    return copy;
  };
  std::optional<BankNames> names;
  if (bank) names.emplace(*bank);
  PitchMemo ownChoices;  // the conversion's key choice, each worked out once
  PitchMemo& choices = keyChoices ? *keyChoices : ownChoices;
  for (size_t v = 0; v < voices; ++v) {
    const RolVoice& rv = s.voices[v];
    const Sound sound = SoundOfVoice(s.melodic, v);
    const bool oneSlot = OneSlot(sound);
    std::vector<RolTimbreEvent> timbreCopy;
    std::vector<RolValueEvent> volumeCopy, pitchCopy;
    const auto& timbres = byTick(rv.timbres, timbreCopy);
    const auto& volumes = byTick(rv.volumes, volumeCopy);
    const auto& pitches = byTick(rv.pitches, pitchCopy);
    const bool melodic = sound == Sound::Melodic;
    // The cursors only move forward, which works because note starts never go back and the events
    // are in tick order.
    size_t ti = 0, vi = 0, pi = 0;
    // The centre of the bend range: no bend until the first pitch event.
    uint16_t bend = 0x2000;
    std::vector<RolValueEvent> during;
    const BnkInstrument* in = nullptr;
    float volume = 1.0f;
    uint32_t t = 0;
    for (const RolNote& n : rv.notes) {
      // Notes carry no tick of their own: a start is the sum of the durations before it, silent
      // notes included.
      const uint32_t start = t, end = t + n.duration;
      t = end;
      const size_t before = ti;
      while (ti < timbres.size() && timbres[ti].tick <= start) ++ti;
      // Looked up only when the cursor has moved. Without a bank it stays null, and no note of the
      // voice counts for depth.
      if (ti != before) in = names ? names->Find(timbres[ti - 1].name) : nullptr;  // the last one counts
      for (; vi < volumes.size() && volumes[vi].tick <= start; ++vi) volume = volumes[vi].value;
      for (; pi < pitches.size() && pitches[pi].tick <= start; ++pi) bend = RolBend(pitches[pi].value);
      // Skipped only after time and cursors have moved on, so a volume change during a rest is not
      // counted as inside a note.
      if (!n.Sounds()) continue;
      if (melodic) {
        during.clear();
        // A cursor of its own leaves pi in place for the next note to take these events up. An
        // event at end is the next note's: for a note over ticks 0 to 48, a bend at 47 is a glide
        // and one at 48 is not.
        for (size_t p = pi; p < pitches.size() && pitches[p].tick < end; ++p) during.push_back(pitches[p]);
        const double gap = GlideBeyondReach(choices.ChooseKey(ClampKey(n.key), bend, during), during);
        if (gap > 0) {
          ++u.glidesBeyondReach;
          u.largestGap = std::max(u.largestGap, gap);
          if (where) where->push_back({UncarriedAt::BeyondReach, v, start, gap});
        }
      }
      auto depth = [](const BnkOperator& op) { return (op.am & 1) || (op.vib & 1); };
      // For a single-slot drum the carrier half is left out. A note counts once even when both
      // operators have depth.
      if (in && (depth(in->mod) || (!oneSlot && depth(in->car)))) {
        ++u.depthNotes;
        if (where) where->push_back({UncarriedAt::Depth, v, start, 0});
      }
      for (; vi < volumes.size() && volumes[vi].tick < end; ++vi) {
        // Compared with the volume just before, so a repeated value is no change: from 1.0, events
        // 0.8, 0.8 and 0.5 count as two.
        if (volumes[vi].value != volume) {
          ++u.volumeInsideNotes;
          if (where) where->push_back({UncarriedAt::VolumeInside, v, volumes[vi].tick, volumes[vi].value});
        }
        volume = volumes[vi].value;
      }
    }
  }
  return u;
}

std::string DescribeSong(const RolSong& s, const Bank* bank, const std::string& bankLabel) {
  std::string out;
  out += s.melodic ? "mode: melodic (9 voices)\n" : "mode: percussive (6 melodic voices and 5 drums)\n";
  if (s.signature != "\\roll\\default") out += "comment: " + text::Visible(s.signature) + "\n";
  out += "tempo: " + Fixed(s.basicTempo, 2) + " beats a minute, " + std::to_string(s.tickBeat) +
         " ticks a beat, " + std::to_string(s.beatMeasure) + " beats a measure\n";

  TempoMap tempo(s.basicTempo, s.tickBeat, s.tempo);
  // Pointers into the map's segments, so tempo must outlive this list. A plain x1 segment at tick
  // 0 changes nothing and is left out.
  std::vector<const TempoMap::Segment*> changes;
  for (const auto& seg : tempo.Segments())
    if (seg.tick != 0 || seg.multiplier != 1.0) changes.push_back(&seg);
  if (changes.empty()) {
    out += "tempo changes: none\n";
  } else {
    out += "tempo changes: " + std::to_string(changes.size()) + "\n";
    size_t shown = 0;
    for (const auto* seg : changes) {
      // With 25 changes, 20 are printed and the 21st pass writes "and 5 more"; with exactly 20
      // that line does not appear.
      if (++shown > 20) {
        out += "  ... and " + std::to_string(changes.size() - 20) + " more\n";
        break;
      }
      out += "  tick " + std::to_string(seg->tick) + " (" + Fixed(seg->start, 2) + " s): x" +
             Fixed(seg->multiplier, 2) + " = " + Fixed(s.basicTempo * seg->multiplier, 1) +
             " beats a minute\n";
    }
  }

  size_t voices = std::min(s.PlayedVoices(), s.voices.size());
  // The song ends with its longest voice; the tempo map then turns that tick into seconds, tempo
  // changes included.
  uint32_t end = 0;
  for (size_t v = 0; v < voices; ++v) end = std::max(end, s.voices[v].Length());
  out += "length: " + Fixed(tempo.Seconds(end), 1) + " s (" + std::to_string(end) + " ticks)\n";
  if (s.tickBeat > kRolPlayerMostTicksBeat)
    out += "note: AdPlug plays songs of more than " + std::to_string(kRolPlayerMostTicksBeat) +
           " ticks a beat slower\n";

  std::string used;
  for (size_t v = 0; v < voices; ++v) {
    size_t notes = 0;
    for (const RolNote& n : s.voices[v].notes)
      if (n.Sounds()) ++notes;
    if (notes > 0)
      used += (used.empty() ? "" : ", ") + VoiceName(s, v) + ": " + std::to_string(notes) + " notes";
  }
  // The map sorts the listing by name. Its values point into timbres, which must stay unchanged
  // until the loop below is done.
  std::map<std::string, const UsedTimbre*> instruments;  // by upper-cased name
  const std::vector<UsedTimbre> timbres = UsedTimbres(s);
  for (const UsedTimbre& t : timbres) instruments.emplace(Upper(t.name), &t);
  out += "voices used: " + (used.empty() ? std::string("none") : used) + "\n";
  out += "instruments:";
  if (instruments.empty()) out += " none";
  out += "\n";
  std::vector<std::string> missing;
  for (const auto& [key, t] : instruments) {
    out += "  " + text::Visible(key) + " (";
    bool firstVoice = true;
    for (size_t v : t->voices) out += (firstVoice ? "" : ", ") + VoiceName(s, v), firstVoice = false;
    out += ")\n";
    // Searched by the upper-cased key, but listed in the song's own spelling.
    if (bank && !bank->Find(key)) missing.push_back(t->name);
  }
  if (!bank) {
    out += "bank: " + text::Visible(bankLabel) + " not found\n";
  } else {
    out += "missing from " + text::Visible(bankLabel) + ": ";
    if (missing.empty()) out += "none";
    for (size_t i = 0; i < missing.size(); ++i) out += (i ? ", " : "") + text::Visible(missing[i]);
    out += "\n";
  }

  // What a CMF cannot carry, so that no one looks for it in the file.
  Uncarried u = FindUncarried(s, bank);
  // Without a bank the count is zero for want of instruments to look at, so the line is left out
  // rather than print a misleading 0.
  if (bank) {
    out += "vibrato and tremolo: " + std::to_string(u.depthNotes) + " notes use instruments with them";
    // The family table gives 1.20 here, from its first entry that forces the depth bits.
    if (const std::string_view from = DepthForcedFrom(); !from.empty())
      out += "; CMF drivers from " + std::string(from) +
             " on play these deeper than the song (they switch the chip's depth bits on, whatever the file "
             "says)";
    out += "\n";
  }
  out += "volume changes inside notes: " + std::to_string(u.volumeInsideNotes) +
         (u.volumeInsideNotes ? " (a CMF note keeps the level it starts with: each is heard from the next note on)\n"
                              : "\n");
  // The gap is in semitones, hence the factor 100 below: 0.25 prints as 25.0 cents.
  out += "glides beyond the drivers' detune reach: " + std::to_string(u.glidesBeyondReach);
  if (u.glidesBeyondReach)
    out +=
        ", the largest by " + Fixed(u.largestGap * 100, 1) +
        " cents (each starts in tune; the drivers hold it at the edge of the reach, AdPlug follows the whole "
        "glide)";
  out += "\n";
  return out;
}

}  // namespace tambrilo::rol2cmf
