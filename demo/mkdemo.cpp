// mkdemo: writes TAMBRILO's own instrument bank (1238.BNK) and demo songs
// (*.ROL) into a folder. Every instrument is our own design and every melody
// is a traditional tune in the public domain, so nothing third-party ships.
//
//   mkdemo DIR          writes DIR/1238.BNK and DIR/<SONG>.ROL
//   mkdemo --list       prints the file names it writes, one a line
//   mkdemo --test-songs DIR
//                       writes the round-trip harness's own inputs (not music)
//
// Files are written beside their final name and renamed into place, so a
// build interrupted half-way never leaves a truncated song behind.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bnk.h"
#include "platform/atomic_file.h"
#include "rol.h"

namespace {

// ---------------------------------------------------------------- the bank

// Field order: ksl mult fb ar sl eg dr rr tl am vib ksr fm. fb and fm count
// only on the modulator (fm = 1: frequency modulation, 0: additive). The
// single-operator drums (snare, tom, cymbal, hi-hat) sound from the
// modulator's fields; their carrier repeats them so that no field holds junk.
using Op = rol2cmf::BnkOperator;
struct Instrument {
  const char *name;  // upper case, at most 8 characters
  uint8_t mode;      // 0 melodic, 1 percussive
  uint8_t voice;     // percussive: the voice it is meant for (6 BD .. 10 HH)
  Op mod, car;
  uint8_t wave_mod, wave_car;
};
const Instrument kInstruments[] = {
    {"PIANO1", 0, 0, {1, 1, 3, 15, 5, 0, 3, 5, 22, 0, 0, 1, 1}, {0, 1, 0, 15, 7, 0, 2, 5, 0, 0, 0, 1, 0}, 0, 0},
    {"BASS1", 0, 0, {0, 0, 5, 15, 3, 1, 4, 8, 18, 0, 0, 0, 1}, {0, 1, 0, 15, 4, 1, 3, 8, 0, 0, 0, 0, 0}, 0, 0},
    {"ORGAN1", 0, 0, {0, 2, 0, 15, 0, 1, 0, 10, 8, 0, 0, 0, 0}, {0, 1, 0, 15, 0, 1, 0, 10, 2, 0, 0, 0, 0}, 0, 0},
    {"FLUTE1", 0, 0, {0, 1, 6, 6, 2, 1, 2, 7, 40, 0, 1, 0, 1}, {0, 1, 0, 7, 1, 1, 1, 7, 0, 0, 1, 0, 0}, 0, 0},
    {"CLARINET", 0, 0, {0, 2, 4, 7, 1, 1, 2, 6, 24, 0, 0, 0, 1}, {0, 1, 0, 7, 1, 1, 1, 6, 0, 0, 0, 0, 0}, 0, 0},
    {"STRINGS1", 0, 0, {0, 1, 5, 5, 1, 1, 1, 5, 26, 0, 1, 0, 1}, {0, 1, 0, 6, 1, 1, 1, 6, 0, 0, 1, 0, 0}, 0, 0},
    {"BRASS1", 0, 0, {0, 1, 6, 7, 2, 1, 3, 6, 22, 0, 0, 0, 1}, {0, 1, 0, 8, 2, 1, 2, 7, 0, 0, 0, 0, 0}, 0, 0},
    {"VIBES1", 0, 0, {0, 4, 0, 15, 6, 0, 5, 4, 30, 1, 0, 0, 1}, {0, 1, 0, 15, 6, 0, 4, 4, 0, 1, 0, 0, 0}, 0, 0},
    {"GUITAR1", 0, 0, {0, 1, 5, 15, 4, 0, 4, 6, 24, 0, 0, 1, 1}, {0, 1, 0, 15, 5, 0, 3, 6, 0, 0, 0, 1, 0}, 0, 0},
    {"HARP1", 0, 0, {0, 2, 3, 15, 5, 0, 4, 5, 32, 0, 0, 0, 1}, {0, 1, 0, 15, 6, 0, 3, 5, 0, 0, 0, 0, 0}, 0, 0},
    {"MARIMBA1", 0, 0, {0, 4, 0, 15, 8, 0, 7, 7, 28, 0, 0, 0, 1}, {0, 1, 0, 15, 8, 0, 6, 7, 0, 0, 0, 0, 0}, 0, 0},
    {"SAX1", 0, 0, {1, 1, 6, 6, 3, 1, 2, 5, 18, 0, 0, 0, 1}, {0, 1, 0, 7, 2, 1, 2, 6, 2, 0, 0, 0, 0}, 0, 1},
    {"BDRUM", 1, 6, {0, 0, 6, 15, 15, 0, 8, 8, 12, 0, 0, 0, 1}, {0, 0, 0, 15, 15, 0, 6, 6, 0, 0, 0, 0, 0}, 0, 0},
    {"SNARE", 1, 7, {0, 2, 0, 15, 15, 0, 7, 7, 0, 0, 0, 0, 1}, {0, 2, 0, 15, 15, 0, 7, 7, 0, 0, 0, 0, 1}, 0, 0},
    {"TOM", 1, 8, {0, 2, 0, 15, 15, 0, 6, 6, 2, 0, 0, 0, 1}, {0, 2, 0, 15, 15, 0, 6, 6, 2, 0, 0, 0, 1}, 0, 0},
    {"CYMBAL", 1, 9, {0, 1, 0, 15, 15, 0, 4, 4, 0, 0, 0, 0, 1}, {0, 1, 0, 15, 15, 0, 4, 4, 0, 0, 0, 0, 1}, 0, 0},
    {"HIHAT", 1, 10, {0, 1, 0, 15, 15, 0, 9, 9, 0, 0, 0, 0, 1}, {0, 1, 0, 15, 15, 0, 9, 9, 0, 0, 0, 0, 1}, 0, 0},
};
constexpr std::size_t kCount = sizeof kInstruments / sizeof kInstruments[0];

// The bank: the name list right after a 28-byte header, the data records in
// the order of the table above.
std::vector<uint8_t> make_bank() {
  std::vector<rol2cmf::BankEntry> entries;
  for (const Instrument &in : kInstruments)
    entries.push_back({in.name, {in.mode, in.voice, in.mod, in.car, in.wave_mod, in.wave_car}});
  return rol2cmf::write_bnk(entries);
}

// ---------------------------------------------------------------- songs

struct Voice {
  std::vector<std::pair<int, int>> notes;  // (key, ticks); key 0 = rest
  std::vector<std::pair<int, std::string>> timbres;
  std::vector<std::pair<int, float>> volumes, pitches;
  int length() const {
    int t = 0;
    for (const auto &n : notes) t += n.second;
    return t;
  }
};

struct Song {
  std::string file;
  bool melodic = true;
  int tick_beat = 4;
  float tempo = 120;
  std::vector<std::pair<int, float>> tempos;  // (tick, multiplier of tempo)
  Voice voices[11];
};

int semitone(char c) {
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

// Appends a melody written as "E5:4 F#5:2 R:2 ...": note name, optional
// sharp (#) or flat (b), octave (4 is the one of middle C, MIDI 60) and
// length in ticks; R is a rest. A bad token is a bug in this file: stop loudly.
void add(Voice &v, const std::string &tune, int transpose = 0) {
  std::size_t p = 0;
  while (p < tune.size()) {
    while (p < tune.size() && (tune[p] == ' ' || tune[p] == '|')) ++p;
    if (p >= tune.size()) break;
    std::size_t end = tune.find_first_of(" |", p);
    std::string tok = tune.substr(p, end == std::string::npos ? std::string::npos : end - p);
    p = end == std::string::npos ? tune.size() : end;
    std::size_t colon = tok.find(':');
    int ticks = colon == std::string::npos ? 0 : std::atoi(tok.c_str() + colon + 1);
    int key = 0;
    if (tok[0] != 'R') {
      int st = semitone(tok[0]);
      std::size_t i = 1;
      if (i < tok.size() && tok[i] == '#') ++st, ++i;
      else if (i < tok.size() && tok[i] == 'b') --st, ++i;
      bool digit = i < tok.size() && tok[i] >= '0' && tok[i] <= '9';
      key = (semitone(tok[0]) < 0 || !digit) ? -1 : 12 * (std::atoi(tok.c_str() + i) + 1) + st + transpose;
    }
    if (ticks <= 0 || key < 0 || (key != 0 && (key < 12 || key > 107))) {
      std::fprintf(stderr, "mkdemo: bad note '%s'\n", tok.c_str());
      std::exit(2);
    }
    if (key == 0 && !v.notes.empty() && v.notes.back().first == 0)
      v.notes.back().second += ticks;  // one rest, however it was written
    else
      v.notes.push_back({key, ticks});
  }
}

// Repeats a one-bar pattern `bars` times.
void repeat(Voice &v, const std::string &bar, int bars) {
  for (int i = 0; i < bars; ++i) add(v, bar);
}

// A voice with nothing to play still carries one event of each kind, as the
// composer writes them.
void defaults(Voice &v, const char *timbre) {
  if (v.timbres.empty() || v.timbres.front().first != 0) v.timbres.insert(v.timbres.begin(), {0, timbre});
  if (v.volumes.empty() || v.volumes.front().first != 0) v.volumes.insert(v.volumes.begin(), {0, 1.0f});
  if (v.pitches.empty() || v.pitches.front().first != 0) v.pitches.insert(v.pitches.begin(), {0, 1.0f});
}

// "Ode to Joy" (Beethoven, 1824): melodic mode. The tune moves from piano
// to flute to brass (timbre changes), the strings swell (volume changes), a
// detuned second flute thickens the last verse (pitch events) and the end
// slows down (tempo changes).
Song ode_to_joy() {
  Song s;
  s.file = "ODETOJOY.ROL";
  s.melodic = true;
  s.tempo = 112;
  const std::string a1 = "E5:4 E5:4 F5:4 G5:4 | G5:4 F5:4 E5:4 D5:4 | C5:4 C5:4 D5:4 E5:4 | E5:6 D5:2 D5:8 |";
  const std::string a2 = "E5:4 E5:4 F5:4 G5:4 | G5:4 F5:4 E5:4 D5:4 | C5:4 C5:4 D5:4 E5:4 | D5:6 C5:2 C5:8 |";
  const std::string b = "D5:4 D5:4 E5:4 C5:4 | D5:4 E5:2 F5:2 E5:4 C5:4 | D5:4 E5:2 F5:2 E5:4 D5:4 | C5:4 D5:4 G4:8 |";
  Voice &tune = s.voices[0];
  add(tune, a1 + a2 + b + a2 + a1 + a2 + b + a2);  // 32 bars of 16 ticks
  tune.timbres = {{0, "PIANO1"}, {128, "FLUTE1"}, {256, "BRASS1"}, {384, "PIANO1"}};
  tune.volumes = {{0, 0.85f}, {256, 1.0f}};

  // Chords, one a bar: C G C G/C, C G C G/C, G C G C, C G C G/C ...
  const char *roots[16] = {"C", "G", "C", "GC", "C", "G", "C", "GC", "G", "C", "G", "CG", "C", "G", "C", "GC"};
  auto triad = [](const std::string &root, int which) -> std::string {
    // which: 0 bottom, 1 middle, 2 top note of the chord
    static const char *const c[3] = {"C4", "E4", "G4"}, *const g[3] = {"B3", "D4", "G4"};
    return root == "C" ? c[which] : g[which];
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const char *r : roots) {
      std::string rs = r;
      for (int w = 0; w < 3; ++w) {
        if (rs.size() == 1)
          add(s.voices[2 + w], triad(rs, w) + ":16");
        else
          add(s.voices[2 + w], triad(rs.substr(0, 1), w) + ":8 " + triad(rs.substr(1, 1), w) + ":8");
      }
      // Bass: root and fifth in quarters, an octave down.
      auto bass = [](char root) { return root == 'C' ? std::string("C3:4 G2:4 ") : std::string("G2:4 D3:4 "); };
      add(s.voices[1], rs.size() == 1 ? bass(rs[0]) + bass(rs[0]) : bass(rs[0]) + bass(rs[1]));
    }
  }
  s.voices[1].timbres = {{0, "BASS1"}};
  for (int w = 0; w < 3; ++w) {
    Voice &v = s.voices[2 + w];
    v.timbres = {{0, "STRINGS1"}};
    // A swell over the first verse, quieter for the middle, full at the end.
    v.volumes = {{0, 0.45f}, {32, 0.6f}, {64, 0.75f}, {96, 0.9f}, {128, 0.7f}, {256, 0.8f}, {384, 1.0f}};
  }
  // The second half doubled an octave down on a flute a tenth of a semitone
  // sharp, then flat: the two beat against each other like a chorus.
  Voice &echo = s.voices[5];
  add(echo, "R:256");
  add(echo, a1 + a2 + b + a2, -12);
  echo.timbres = {{0, "FLUTE1"}};
  echo.volumes = {{0, 0.7f}};
  echo.pitches = {{0, 1.0f}, {256, 1.1f}, {448, 0.9f}};
  // Ritardando over the last two bars.
  s.tempos = {{0, 1.0f}, {480, 0.9f}, {488, 0.8f}, {496, 0.7f}, {504, 0.6f}};
  return s;
}

// "Frere Jacques" (traditional), a round in four voices, melodic mode: each
// voice enters two bars after the one before on its own timbre; the second
// time round the voices change timbre and the tempo picks up; at the end the
// voices fade one after the other.
Song frere_jacques() {
  Song s;
  s.file = "FRERE.ROL";
  s.melodic = true;
  s.tempo = 100;
  const std::string round =
      "C5:4 D5:4 E5:4 C5:4 | C5:4 D5:4 E5:4 C5:4 | E5:4 F5:4 G5:8 | E5:4 F5:4 G5:8 |"
      "G5:2 A5:2 G5:2 F5:2 E5:4 C5:4 | G5:2 A5:2 G5:2 F5:2 E5:4 C5:4 | C5:4 G4:4 C5:8 | C5:4 G4:4 C5:8 |";
  const char *first[4] = {"ORGAN1", "CLARINET", "HARP1", "VIBES1"};
  const char *second[4] = {"MARIMBA1", "FLUTE1", "GUITAR1", "ORGAN1"};
  const int transpose[4] = {0, -12, 0, -12};
  for (int v = 0; v < 4; ++v) {
    Voice &voice = s.voices[v];
    int start = 32 * v;
    if (start) add(voice, "R:" + std::to_string(start));
    add(voice, round + round, transpose[v]);
    add(voice, "R:" + std::to_string(96 - start + 4));
    voice.timbres = {{0, first[v]}, {start + 128, second[v]}};
    int end = start + 256;
    voice.volumes = {{0, 0.9f}, {end - 32, 0.7f}, {end - 16, 0.5f}};
  }
  // A drone on the tonic under it all, a bar at a time.
  Voice &drone = s.voices[4];
  repeat(drone, "C3:8 G2:8", 22);
  drone.timbres = {{0, "BASS1"}};
  drone.volumes = {{0, 0.8f}};
  s.tempos = {{0, 1.0f}, {128, 1.15f}, {256, 1.3f}, {320, 1.0f}};
  return s;
}

// "When the Saints Go Marching In" (traditional): percussive mode, five
// drums. Two choruses, the second on saxophone and faster; blue-note bends
// on the tune; hi-hat accents by volume; tom fills at the phrase ends.
Song saints() {
  Song s;
  s.file = "SAINTS.ROL";
  s.melodic = false;
  s.tempo = 132;
  const std::string chorus =
      "R:4 C5:4 E5:4 F5:4 | G5:16 | R:4 C5:4 E5:4 F5:4 | G5:16 |"
      "R:4 C5:4 E5:4 F5:4 | G5:8 E5:8 | C5:8 E5:8 | D5:16 |"
      "R:4 E5:4 E5:4 D5:4 | C5:12 C5:4 | E5:8 G5:8 | G5:4 F5:12 |"
      "R:4 E5:4 F5:4 G5:4 | E5:8 C5:8 | D5:8 D5:8 | C5:16 |";
  Voice &tune = s.voices[0];
  add(tune, chorus + chorus);
  tune.timbres = {{0, "BRASS1"}, {256, "SAX1"}};
  tune.volumes = {{0, 0.8f}, {192, 0.9f}, {256, 0.85f}, {448, 1.0f}};
  // Bends: the "saints" G scooped from a quarter tone flat, the blue E of
  // the third phrase a third of a semitone flat, and back.
  for (int c = 0; c < 2; ++c) {
    int o = 256 * c;
    tune.pitches.push_back({o + 16, 0.75f});
    tune.pitches.push_back({o + 18, 1.0f});
    tune.pitches.push_back({o + 48, 0.75f});
    tune.pitches.push_back({o + 50, 1.0f});
    tune.pitches.push_back({o + 132, 0.67f});
    tune.pitches.push_back({o + 140, 1.0f});
  }
  // Chords a bar each: C C C C | C C G G | C C7 F F | C G C C, twice.
  const char *bars = "CCCCCCGGCXFFCGCC";
  auto chord = [](char c) -> std::vector<std::string> {
    switch (c) {
      case 'G': return {"B3", "D4", "G4", "G2", "D3"};
      case 'F': return {"A3", "C4", "F4", "F2", "C3"};
      case 'X': return {"Bb3", "E4", "G4", "C3", "G2"};  // C7
      default: return {"G3", "C4", "E4", "C3", "G2"};
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const char *b = bars; *b; ++b) {
      auto n = chord(*b);
      add(s.voices[1], n[3] + ":4 " + n[4] + ":4 " + n[3] + ":4 " + n[4] + ":4");
      add(s.voices[2], "R:4 " + n[0] + ":4 R:4 " + n[0] + ":4");  // off-beat piano
      add(s.voices[3], "R:4 " + n[1] + ":4 R:4 " + n[1] + ":4");
      add(s.voices[4], "R:4 " + n[2] + ":4 R:4 " + n[2] + ":4");
    }
  }
  s.voices[1].timbres = {{0, "BASS1"}};
  for (int v = 2; v <= 4; ++v) {
    s.voices[v].timbres = {{0, "PIANO1"}, {256, "GUITAR1"}};
    s.voices[v].volumes = {{0, 0.6f}};
  }
  // Drums. 32 bars; a fill on the tom in the last bar of each four.
  Voice &bd = s.voices[6], &sd = s.voices[7], &tom = s.voices[8], &cym = s.voices[9], &hh = s.voices[10];
  for (int bar = 0; bar < 32; ++bar) {
    bool fill = bar % 4 == 3;
    add(bd, fill ? "C2:2 R:6 C2:2 R:2 C2:2 R:2" : "C2:2 R:6 C2:2 R:6");
    add(sd, fill ? "R:4 E4:2 R:2 E4:1 E4:1 E4:1 E4:1 R:4" : "R:4 E4:2 R:6 E4:2 R:2");
    add(tom, fill ? "R:8 G3:2 E3:2 C3:2 A2:2" : "R:16");
    add(cym, bar % 8 == 0 ? "C4:4 R:12" : "R:16");
    add(hh, "F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1");
  }
  bd.timbres = {{0, "BDRUM"}};
  sd.timbres = {{0, "SNARE"}};
  tom.timbres = {{0, "TOM"}};
  cym.timbres = {{0, "CYMBAL"}};
  hh.timbres = {{0, "HIHAT"}};
  bd.volumes = {{0, 0.9f}};
  sd.volumes = {{0, 0.8f}, {256, 0.9f}};
  tom.volumes = {{0, 0.85f}};
  cym.volumes = {{0, 0.7f}};
  // Hi-hat: accents on the beat, softer off the beat.
  for (int t = 0; t < 512; t += 2) hh.volumes.push_back({t, (t % 4 == 0) ? 0.75f : 0.5f});
  s.tempos = {{0, 1.0f}, {256, 1.12f}, {496, 0.9f}};
  return s;
}

// The song with the composer's defaults: every voice and the tempo track
// start with an event of each kind.
std::vector<uint8_t> make_rol(Song s) {
  const char *fallback = "PIANO1";
  const char *drum_timbre[11] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 "BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"};
  for (int v = 0; v < 11; ++v) defaults(s.voices[v], !s.melodic && drum_timbre[v] ? drum_timbre[v] : fallback);
  if (s.tempos.empty() || s.tempos.front().first != 0) s.tempos.insert(s.tempos.begin(), {0, 1.0f});

  rol2cmf::RolSong r;
  r.tickBeat = uint16_t(s.tick_beat);
  r.beatMeasure = 4;
  r.melodic = s.melodic;
  r.basicTempo = s.tempo;
  auto values = [](const std::vector<std::pair<int, float>> &from) {
    std::vector<rol2cmf::RolValueEvent> to;
    for (const auto &[tick, x] : from) to.push_back({uint32_t(tick), x});
    return to;
  };
  r.tempo = values(s.tempos);
  for (const Voice &v : s.voices) {
    rol2cmf::RolVoice &rv = r.voices.emplace_back();
    for (const auto &[key, ticks] : v.notes) rv.notes.push_back({key, uint32_t(ticks)});
    for (const auto &[tick, name] : v.timbres) rv.timbres.push_back({uint32_t(tick), name});
    rv.volumes = values(v.volumes);
    rv.pitches = values(v.pitches);
  }
  return rol2cmf::write_rol(r);
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data) {
  const mode_t mask = umask(0);
  umask(mask);
  if (int err = platform::write_file_atomically(path, data, 0666 & ~mask)) {
    std::fprintf(stderr, "mkdemo: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return false;
  }
  return true;
}

std::vector<Song> songs() { return {ode_to_joy(), frere_jacques(), saints()}; }

// ---------------------------------------------------------------- songs for the round-trip harness
// Not music: inputs that press on the places where a converter can go wrong.

// Deterministic pseudo-random numbers, the same on every machine.
struct Lcg {
  uint32_t x;
  unsigned next(unsigned n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
};

// Percussive mode: timbre names in any letter case and one the bank lacks,
// the same key struck again and again, one-tick notes, a volume change on
// every note, bends at note starts (one beyond half a semitone) and in the
// middle of notes, pitch events on drum voices (which the ROL player
// ignores), tom notes that move the snare's and hi-hat's pitch, all five
// drums at once, and a tempo change every bar.
Song edges() {
  Song s;
  s.file = "EDGES.ROL";
  s.melodic = false;
  s.tick_beat = 8;
  s.tempo = 90;
  Voice &v0 = s.voices[0];
  add(v0, "C5:1 C5:1 C5:1 C5:1 C5:4 R:8 D5:1 E5:1 D5:1 E5:1 D5:12 | G4:16 | A4:8 A4:8 | B4:6 R:2 C5:8 |");
  add(v0, "C5:1 C5:1 C5:1 C5:1 C5:4 R:8 D5:1 E5:1 D5:1 E5:1 D5:12 | G4:16 | A4:8 A4:8 | B4:6 R:2 C5:8 |");
  v0.timbres = {{0, "piano1"}, {32, "Flute1"}, {64, "SAX1"}, {72, "sax1"}, {96, "PIANO1"}};
  v0.pitches = {{0, 1.0f}, {32, 1.45f}, {36, 1.0f}, {48, 0.55f}, {56, 1.0f}, {80, 0.3f}, {88, 1.0f}, {104, 1.25f}};
  Voice &v1 = s.voices[1];  // an instrument the bank lacks: silent for every player
  add(v1, "C3:16 G2:16 C3:16 G2:16 C3:16 G2:16 C3:16 G2:16");
  v1.timbres = {{0, "NOSUCH"}, {64, "BASS1"}};
  Voice &v2 = s.voices[2];  // a new volume for every note
  Lcg rnd{7};
  for (int t = 0; t < 128; t += 4) {
    add(v2, "E4:4");
    v2.volumes.push_back({t, float(1 + rnd.next(100)) / 100.0f});
  }
  v2.timbres = {{0, "STRINGS1"}, {50, "ORGAN1"}};  // the change falls inside a note
  Voice &v3 = s.voices[3];  // the range of keys players agree on
  add(v3, "C1:8 C2:8 C3:8 C4:8 C5:8 C6:8 B7:8 R:8 B7:8 A7:8 C1:8 D1:8 R:32");
  v3.timbres = {{0, "MARIMBA1"}};
  v3.volumes = {{0, 0.7f}, {50, 0.3f}, {51, 0.9f}};  // changes inside a note
  Voice &bd = s.voices[6], &sd = s.voices[7], &tom = s.voices[8], &cym = s.voices[9], &hh = s.voices[10];
  for (int bar = 0; bar < 8; ++bar) {
    add(bd, bar % 2 ? "C2:2 R:6 G1:2 R:6" : "C2:2 R:2 C2:1 C2:1 R:10");
    add(tom, bar % 2 ? "A2:2 R:6 D3:2 R:6" : "G3:2 R:6 C3:2 R:6");
    add(sd, "R:4 D4:2 R:6 D4:1 D4:1 R:2");
    add(cym, "R:8 C4:4 R:4");
    add(hh, "R:2 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 R:2 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1");
  }
  add(bd, "C2:4");  // the last tick: all five at once
  add(sd, "D4:4");
  add(tom, "E3:4");
  add(cym, "C4:4");
  add(hh, "F#4:4");
  bd.timbres = {{0, "bdrum"}};
  sd.timbres = {{0, "SNARE"}};
  tom.timbres = {{0, "TOM"}};
  cym.timbres = {{0, "CYMBAL"}};
  hh.timbres = {{0, "HiHat"}};
  sd.pitches = {{0, 1.0f}, {20, 1.5f}, {40, 0.5f}};
  tom.pitches = {{0, 0.8f}};
  hh.volumes = {{0, 0.9f}, {19, 0.55f}, {66, 0.6f}};
  for (int bar = 0; bar < 8; ++bar) s.tempos.push_back({bar * 16, bar % 2 ? 0.85f : 1.2f + 0.1f * float(bar)});
  return s;
}

// Melodic mode, nine voices, nearly the longest song AdPlug's ROL player can
// count (32000 ticks, about eight minutes), a tempo change every 97 ticks and
// note lengths that fall between CMF ticks: any error that accumulates over
// a long song shows at its end.
Song long_song() {
  Song s;
  s.file = "LONG.ROL";
  s.melodic = true;
  s.tick_beat = 24;
  s.tempo = 140;
  const int length = 32000;
  const int lengths[9] = {5, 7, 11, 13, 17, 19, 23, 29, 31};
  const char *timbres[9] = {"PIANO1", "BASS1", "ORGAN1", "FLUTE1", "CLARINET", "STRINGS1", "BRASS1", "VIBES1", "HARP1"};
  for (int v = 0; v < 9; ++v) {
    Voice &voice = s.voices[v];
    Lcg rnd{uint32_t(v + 1)};
    int t = 0;
    while (t < length) {
      int d = std::min(lengths[v] + int(rnd.next(5)), length - t);
      int key = 36 + 3 * v + int(rnd.next(24));
      voice.notes.push_back({rnd.next(6) == 0 ? 0 : key, d});
      t += d;
    }
    voice.timbres = {{0, timbres[v]}};
    voice.volumes = {{0, 0.5f + 0.05f * float(v)}};
  }
  Lcg rnd{99};
  for (int t = 0; t < length; t += 97) s.tempos.push_back({t, 0.3f + float(rnd.next(271)) / 100.0f});
  return s;
}

std::vector<Song> test_songs() { return {edges(), long_song()}; }

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    std::puts("1238.BNK");
    for (const Song &s : songs()) std::puts(s.file.c_str());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--test-songs") == 0) {
    bool ok = true;
    for (const Song &s : test_songs()) ok = write_file(std::string(argv[2]) + "/" + s.file, make_rol(s)) && ok;
    return ok ? 0 : 1;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: mkdemo DIR | mkdemo --list | mkdemo --test-songs DIR\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  bool ok = write_file(dir + "/1238.BNK", make_bank());
  for (const Song &s : songs()) ok = write_file(dir + "/" + s.file, make_rol(s)) && ok;
  return ok ? 0 : 1;
}
