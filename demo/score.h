// Songs written as text scores in our own note notation (demo/README.md describes it),
// and the ROL song a score makes.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "rol2cmf/formats/rol.h"

namespace tambrilo::score {

struct Voice {
  std::vector<std::pair<int, int>> notes;  // (key, ticks); key 0 = rest
  std::vector<std::pair<int, std::string>> timbres;
  std::vector<std::pair<int, float>> volumes, pitches;
};

struct Score {
  bool melodic = true;
  int tickBeat = 4;
  float tempo = 120;
  std::vector<std::pair<int, float>> tempos;  // (tick, multiplier of tempo)
  std::array<Voice, 11> voices;
};

// Appends notes written as "E5:4 F#5:2 R:2 | ...": note name, optional sharp (#) or
// flat (b), octave (4 is the one of middle C, MIDI 60) and length in ticks; R is a
// rest, and rests in a row make one. "|" ends a bar, "|*N" ends one played N times in
// all; "[ ... ]*N" plays what it encloses N times. An error names the bad word.
bool AddNotes(Voice& v, const std::string& text, std::string& error, int transpose = 0);

// Reads a whole score; an error names the line.
bool Parse(const std::string& text, Score& out, std::string& error);

// The ROL song of a score. Every voice and the tempo track start with an event of each
// kind, as the composer writes them: the voice's first timbre (PIANO1, or the drum's
// own on a drum voice), full volume, no bend, the basic tempo.
rol2cmf::RolSong ToRol(Score s);

}  // namespace tambrilo::score
