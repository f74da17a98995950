/*
 * Turns the text of a score into a Score, and that into a ROL song. Parse walks the lines and
 * stores settings and event tracks as it meets them, but only gathers the note text of each voice.
 * Once the last line is read it sorts the tracks that had ranges and hands each voice's text to
 * AddNotes, which splits it into words, writes out the repeats and has Note check and convert what
 * remains. ToRol then takes the filled Score and supplies the opening events it may lack.
 */
#include "demo/score.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace tambrilo::score {

namespace {

// Semitones above C; -1 for any other character, lower-case letters included, which Note takes as
// no note name.
int Semitone(char c) {
  switch (c) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
  }
  return -1;
}

// The whole string must be one decimal number. An empty one is refused first, since strtol would
// stop at its terminator and it would pass as 0. errno is cleared because strtol sets it on
// overflow but never resets it.
bool WholeInt(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool WholeFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtof(s.c_str(), &end);
  return errno == 0 && *end == '\0';
}

// Words at blanks; "|", "[" and "]" are words of their own even when written against
// a note, with the "*N" that may follow "|" or "]".
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur), cur.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      flush();
    } else if (c == '|' || c == '[' || c == ']') {
      // Ends the word before the sign, so "[C4:2 D4:2]*3" gives "[", "C4:2", "D4:2" and "]*3".
      flush();
      cur = c;
      if (c != '[' && i + 1 < text.size() && text[i + 1] == '*')
        for (cur += text[++i]; i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';) cur += text[++i];
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

// "|*N" or "]*N": N, at least 1; -1 when the count is bad.
long Times(const std::string& w) {
  long n = 0;
  // The callers have already matched the two-character prefix, so substr(2) stays within the word;
  // a bare "|*" leaves an empty count, which is bad.
  return WholeInt(w.substr(2), n) && n >= 1 && n <= 10000 ? n : -1;
}

bool Note(const std::string& w, int transpose, int& key, int& ticks) {
  size_t colon = w.find(':');
  long t = 0;
  if (colon == std::string::npos || !WholeInt(w.substr(colon + 1), t) || t <= 0 || t > 65535) return false;
  ticks = static_cast<int>(t);
  std::string name = w.substr(0, colon);
  // A rest leaves before the transposing below, so its key stays 0.
  if (name == "R") return key = 0, true;
  int st = name.empty() ? -1 : Semitone(name[0]);
  size_t i = 1;
  if (i < name.size() && name[i] == '#') ++st, ++i;
  else if (i < name.size() && name[i] == 'b') --st, ++i;
  long octave = 0;
  // The letter is looked up again because st cannot tell: the C flat of "Cb4" has st -1 and is a
  // note. This test stands first so that an empty name fails here, before substr(1) would throw.
  if (Semitone(name[0]) < 0 || !WholeInt(name.substr(i), octave) || octave < 0 || octave > 9) return false;
  // C4 gives 12 * 5 + 0 = 60 and Cb4 gives 59. The limits below, C0 to B7, apply after transposing
  // and keep a note off 0, the key of a rest.
  key = static_cast<int>(12 * (octave + 1)) + st + transpose;
  return key >= 12 && key <= 107;
}

}  // namespace

// Keeps a stack with one level for the text itself and one for each open "[". Words stay unchecked
// while repeats are written out; only the flat list goes through Note. A bad note therefore stops
// the work with the notes before it already in v.
bool AddNotes(Voice& v, const std::string& text, std::string& error, int transpose) {
  // Repeats are expanded first; the notes then go in one after another.
  struct Level {
    std::vector<std::string> notes;
    size_t bar = 0;  // where the bar being written starts
  };
  std::vector<Level> levels(1);
  for (const std::string& w : Words(text)) {
    Level& top = levels.back();
    if (w == "|") {
      top.bar = top.notes.size();
    } else if (w.rfind("|*", 0) == 0) {
      long n = Times(w);
      if (n < 0) return error = "bad repeat '" + w + "'", false;
      // The bar is copied out first because inserting a vector's own elements into itself is not
      // allowed. It already stands there once, so "|*3" adds two copies.
      std::vector<std::string> bar(top.notes.begin() + static_cast<long>(top.bar), top.notes.end());
      for (long i = 1; i < n; ++i) top.notes.insert(top.notes.end(), bar.begin(), bar.end());
      top.bar = top.notes.size();
    } else if (w == "[") {
      levels.emplace_back();
    } else if (w.rfind("]*", 0) == 0) {
      long n = Times(w);
      if (n < 0 || levels.size() < 2) return error = "bad repeat '" + w + "'", false;
      // Moved out before pop_back destroys the level that top refers to.
      std::vector<std::string> group = std::move(top.notes);
      levels.pop_back();
      Level& outer = levels.back();
      for (long i = 0; i < n; ++i) outer.notes.insert(outer.notes.end(), group.begin(), group.end());
      // The next bar starts after the group, so a following "|*N" repeats only what comes after
      // the "]*N".
      outer.bar = outer.notes.size();
    } else if (w == "]") {
      return error = "']' without '*N'", false;
    } else {
      top.notes.push_back(w);
    }
  }
  if (levels.size() != 1) return error = "'[' without its ']*N'", false;
  for (const std::string& w : levels[0].notes) {
    int key = 0, ticks = 0;
    if (!Note(w, transpose, key, ticks)) return error = "bad note '" + w + "'", false;
    // Looks at v itself, so a rest also joins one left by an earlier call: R:2 R:4 becomes (0, 6).
    if (key == 0 && !v.notes.empty() && v.notes.back().first == 0)
      v.notes.back().second += ticks;  // one rest, however it was written
    else
      v.notes.push_back({key, ticks});
  }
  return true;
}

bool Parse(const std::string& text, Score& out, std::string& error) {
  out = Score{};
  std::istringstream in(text);
  std::string line;
  int number = 0, voice = -1;
  // Note text is kept until the end, so a "[" may close on a later line and a voice may be taken
  // up again. Errors in it name the voice, not the line.
  std::string notes[11];
  bool ranged[11][2] = {}, rangedTempo = false;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // "T:X" or, for a value every S ticks from A to B, "A..B/S:X".
  auto values = [&](std::istringstream& ws, std::vector<std::pair<int, float>>& to, bool& anyRange) {
    for (std::string w; ws >> w;) {
      size_t colon = w.find(':');
      float x = 0;
      if (colon == std::string::npos || !WholeFloat(w.substr(colon + 1), x))
        return fail("bad event '" + w + "'");
      std::string at = w.substr(0, colon);
      size_t dots = at.find(".."), slash = at.find('/');
      long a = 0, b = 0, step = 1;
      if (dots == std::string::npos) {
        if (!WholeInt(at, a)) return fail("bad event '" + w + "'");
        // A single time is a range of one: with b equal to a the loop below runs once.
        b = a;
      } else if (slash == std::string::npos || slash < dots || !WholeInt(at.substr(0, dots), a) ||
                 !WholeInt(at.substr(dots + 2, slash - dots - 2), b) ||
                 !WholeInt(at.substr(slash + 1), step) || step <= 0) {
        return fail("bad event range '" + w + "'");
      } else {
        anyRange = true;
      }
      if (a < 0 || b > 65535 || a > b) return fail("event time out of 0..65535 in '" + w + "'");
      // B itself is reached only when the steps land on it: "0..10/4:0.5" gives events at 0, 4 and
      // 8.
      for (long t = a; t <= b; t += step) to.push_back({static_cast<int>(t), x});
    }
    return true;
  };
  while (std::getline(in, line)) {
    ++number;
    // A comment starts with a word that begins with '#' (F#4 is a note).
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line.resize(i);
        break;
      }
    std::istringstream ws(line);
    std::string key;
    if (!(ws >> key)) continue;
    std::string word;
    if (key == "mode") {
      if (!(ws >> word) || (word != "melodic" && word != "percussive")) return fail("mode is melodic or percussive");
      out.melodic = word == "melodic";
    } else if (key == "ticks-per-beat") {
      long n = 0;
      if (!(ws >> word) || !WholeInt(word, n) || n < 1 || n > 65535) return fail("bad ticks per beat");
      out.tickBeat = static_cast<int>(n);
    } else if (key == "tempo") {
      // Written as !(tempo > 0) so that a NaN, which strtof accepts, is refused as well.
      if (!(ws >> word) || !WholeFloat(word, out.tempo) || !(out.tempo > 0)) return fail("bad tempo");
    } else if (key == "tempo-changes") {
      if (!values(ws, out.tempos, rangedTempo)) return false;
    } else if (key == "voice") {
      long n = 0;
      if (!(ws >> word) || !WholeInt(word, n) || n < 0 || n > 10) return fail("voices are 0 to 10");
      // Stays in force until the next "voice" line; the words handled below use it as an index, so
      // they are refused while it is -1.
      voice = static_cast<int>(n);
    } else if (voice < 0) {
      return fail("'" + key + "' before the first voice");
    } else if (key == "notes") {
      notes[voice] += " " + line.substr(line.find("notes") + 5);
    } else if (key == "timbres") {
      for (std::string w; ws >> w;) {
        size_t colon = w.find(':');
        long t = 0;
        if (colon == std::string::npos || !WholeInt(w.substr(0, colon), t) || t < 0 || t > 65535 ||
            w.size() - colon - 1 > 8)
          return fail("bad timbre event '" + w + "'");
        out.voices[voice].timbres.push_back({static_cast<int>(t), w.substr(colon + 1)});
      }
    } else if (key == "volumes" || key == "pitches") {
      bool p = key == "pitches";
      if (!values(ws, p ? out.voices[voice].pitches : out.voices[voice].volumes, ranged[voice][p])) return false;
    } else {
      return fail("unknown word '" + key + "'");
    }
  }
  // Ranges are written value by value; the track goes in time order.
  auto byTime = [](std::vector<std::pair<int, float>>& v) {
    // Stable, so events on the same tick keep their written order. "0..8/4:1 2:0.5" is stored as
    // 0, 4, 8, 2 and becomes 0, 2, 4, 8; tracks without a range stay as written.
    std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first < b.first; });
  };
  if (rangedTempo) byTime(out.tempos);
  for (int v = 0; v < 11; ++v) {
    if (ranged[v][0]) byTime(out.voices[v].volumes);
    if (ranged[v][1]) byTime(out.voices[v].pitches);
    std::string why;
    if (!AddNotes(out.voices[v], notes[v], why)) {
      error = "voice " + std::to_string(v) + ": " + why;
      return false;
    }
  }
  return true;
}

// Takes the score by value, so the events inserted here do not reach the caller's copy.
rol2cmf::RolSong ToRol(Score s) {
  static const char* const kDrumTimbre[11] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              "BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"};
  for (int i = 0; i < 11; ++i) {
    Voice& v = s.voices[i];
    const char* timbre = !s.melodic && kDrumTimbre[i] ? kDrumTimbre[i] : "PIANO1";
    // Only the front event is looked at, so the earliest must come first. A volume track starting
    // at tick 8 gets (0, 1.0) put before it.
    if (v.timbres.empty() || v.timbres.front().first != 0) v.timbres.insert(v.timbres.begin(), {0, timbre});
    if (v.volumes.empty() || v.volumes.front().first != 0) v.volumes.insert(v.volumes.begin(), {0, 1.0f});
    if (v.pitches.empty() || v.pitches.front().first != 0) v.pitches.insert(v.pitches.begin(), {0, 1.0f});
  }
  if (s.tempos.empty() || s.tempos.front().first != 0) s.tempos.insert(s.tempos.begin(), {0, 1.0f});

  rol2cmf::RolSong r;
  // Parse admits 1 to 65535, which fits 16 bits.
  r.tickBeat = static_cast<uint16_t>(s.tickBeat);
  r.beatMeasure = 4;
  r.melodic = s.melodic;
  r.basicTempo = s.tempo;
  auto values = [](const std::vector<std::pair<int, float>>& from) {
    std::vector<rol2cmf::RolValueEvent> to;
    for (const auto& [tick, x] : from) to.push_back({static_cast<uint32_t>(tick), x});
    return to;
  };
  r.tempo = values(s.tempos);
  for (const Voice& v : s.voices) {
    rol2cmf::RolVoice& rv = r.voices.emplace_back();
    for (const auto& [key, ticks] : v.notes) rv.notes.push_back({key, static_cast<uint32_t>(ticks)});
    for (const auto& [tick, name] : v.timbres) rv.timbres.push_back({static_cast<uint32_t>(tick), name});
    rv.volumes = values(v.volumes);
    rv.pitches = values(v.pitches);
  }
  return r;
}

}  // namespace tambrilo::score
