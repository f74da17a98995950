// A picture of a check, as one self-contained SVG 1.1 file: the song as a piano roll
// (one lane a voice, what no CMF carries marked on it) and under it one band for each
// CMF player family, where the notes that play otherwise are marked by kind, all on one
// time axis. The drawing knows nothing of the check: it draws the plain value below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tambrilo::rol2cmf {

// How a note plays otherwise on a family.
enum class MarkKind : uint8_t { Timing, Pitch, Level, Silent, Missing, Extra };
constexpr size_t kMarkKinds = 6;
// What the song does that no CMF carries, marked on the roll.
enum class RollMarkKind : uint8_t { Depth, VolumeInside, BeyondReach };
constexpr size_t kRollMarkKinds = 3;

struct PlotLane {
  std::string name;        // from the song: any bytes
  std::string instrument;  // the instruments it plays, from the song
  bool drum = false;       // hits without a key
};

struct PlotNote {
  float start = 0, end = 0;  // seconds
  uint16_t lane = 0;
  int16_t key = 0;  // MIDI number; ignored on a drum lane
};

struct PlotMark {
  float seconds = 0;
  float amount = 0;  // ticks, cents, level steps; volume, semitones on the roll
  uint16_t lane = 0;
};

struct PlotBand {
  std::string family;
  std::array<std::vector<PlotMark>, kMarkKinds> marks;  // by kind, each in any order
};

struct Plot {
  std::string song, bank, cmf;  // the files, as named
  std::string writtenFor;       // the family the CMF was written for; empty: not known
  std::string verdict;
  std::vector<PlotLane> lanes;
  std::vector<PlotNote> notes;
  std::array<std::vector<PlotMark>, kRollMarkKinds> roll;
  std::vector<PlotBand> bands;  // in the order of the players' table
};

// The SVG text. Its size is bounded by the picture's pixels, not by the song: notes
// and marks closer than a pixel column merge into one that counts them.
std::string DrawPlot(const Plot& plot);

}  // namespace tambrilo::rol2cmf
