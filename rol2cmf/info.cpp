/*
 * Builds a text report on a song and returns it as one string: mode, tempo and its changes,
 * length, voices, instruments and those the bank lacks. The tempo map is built first, since both
 * the list of changes and the length in seconds are read from it. One pass over the played voices
 * then gathers note counts and instrument names, which the closing sections print and check
 * against the bank.
 */
#include "info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "convert.h"
#include "visible.h"

namespace rol2cmf {

namespace {
std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// In a percussive song v must stay below 11, as the table holds five names; voice 8 gives "TOM
// (voice 8)".
std::string voice_name(const RolSong& s, size_t v) {
  static const char* const kDrums[] = {"BD", "SD", "TOM", "CYM", "HH"};
  if (!s.melodic && v >= 6) return std::string(kDrums[v - 6]) + " (voice " + std::to_string(v) + ")";
  return "voice " + std::to_string(v);
}
}  // namespace

std::string describe_song(const RolSong& s, const Bank* bank, const std::string& bankLabel) {
  std::string out;
  out += s.melodic ? "mode: melodic (9 voices)\n" : "mode: percussive (6 melodic voices and 5 drums)\n";
  if (s.signature != "\\roll\\default") out += "comment: " + text::visible(s.signature) + "\n";
  out += "tempo: " + fixed(s.basicTempo, 2) + " beats a minute, " + std::to_string(s.tickBeat) + " ticks a beat, " +
         std::to_string(s.beatMeasure) + " beats a measure\n";

  TempoMap tempo(s.basicTempo, s.tickBeat, s.tempo);
  std::vector<const TempoMap::Segment*> changes;
  // A segment at tick 0 with multiplier 1 is just the basic tempo, so it is no change; one at tick
  // 0 with another multiplier is listed.
  for (const auto& seg : tempo.segments())
    if (seg.tick != 0 || seg.multiplier != 1.0) changes.push_back(&seg);
  if (changes.empty()) {
    out += "tempo changes: none\n";
  } else {
    out += "tempo changes: " + std::to_string(changes.size()) + "\n";
    size_t shown = 0;
    for (const auto* seg : changes) {
      // Counted before the test, so 20 changes print in full and 25 print 20 lines and "5 more".
      if (++shown > 20) {
        out += "  ... and " + std::to_string(changes.size() - 20) + " more\n";
        break;
      }
      out += "  tick " + std::to_string(seg->tick) + " (" + fixed(seg->start, 2) + " s): x" + fixed(seg->multiplier, 2) +
             " = " + fixed(s.basicTempo * seg->multiplier, 1) + " beats a minute\n";
    }
  }

  // The song may hold fewer voices than its mode plays, so both limits apply.
  size_t voices = std::min(s.playedVoices(), s.voices.size());
  uint32_t end = 0;
  for (size_t v = 0; v < voices; ++v) end = std::max(end, s.voices[v].length());
  out += "length: " + fixed(tempo.seconds(end), 1) + " s (" + std::to_string(end) + " ticks)\n";
  if (s.tickBeat > 60) out += "note: AdPlug plays songs of more than 60 ticks a beat slower\n";

  std::string used;
  std::map<std::string, std::set<size_t>> instruments;  // upper-cased name -> voices
  std::map<std::string, std::string> spelling;
  for (size_t v = 0; v < voices; ++v) {
    const RolVoice& rv = s.voices[v];
    size_t notes = 0;
    for (const RolNote& n : rv.notes)
      if (n.key != 0 && n.duration > 0) ++notes;
    // A voice that sounds nothing is left out with its timbres, which therefore cannot be reported
    // as missing.
    if (notes == 0) continue;
    used += (used.empty() ? "" : ", ") + voice_name(s, v) + ": " + std::to_string(notes) + " notes";
    const uint32_t length = rv.length();
    for (const RolTimbreEvent& t : rv.timbres) {
      // A timbre set at or after the voice's end is never heard: with a length of 100 ticks, tick
      // 99 counts and tick 100 does not.
      if (t.tick >= length) continue;
      instruments[upper(t.name)].insert(v);
      // emplace keeps the first spelling met; later ones that differ only in case change nothing.
      spelling.emplace(upper(t.name), t.name);
    }
  }
  out += "voices used: " + (used.empty() ? std::string("none") : used) + "\n";
  out += "instruments:";
  if (instruments.empty()) out += " none";
  out += "\n";
  std::vector<std::string> missing;
  for (const auto& [key, vs] : instruments) {
    out += "  " + text::visible(key) + " (";
    bool firstVoice = true;
    for (size_t v : vs) out += (firstVoice ? "" : ", ") + voice_name(s, v), firstVoice = false;
    out += ")\n";
    // The search goes by the upper-cased key, the report by the song's own spelling, which the
    // voice loop stored for each key.
    if (bank && !bank->find(key)) missing.push_back(spelling[key]);
  }
  // Without a bank nothing can be called missing, so the report says only that it was not found.
  if (!bank) {
    out += "bank: " + text::visible(bankLabel) + " not found\n";
  } else {
    out += "missing from " + text::visible(bankLabel) + ": ";
    if (missing.empty()) out += "none";
    for (size_t i = 0; i < missing.size(); ++i) out += (i ? ", " : "") + text::visible(missing[i]);
    out += "\n";
  }
  return out;
}

}  // namespace rol2cmf
