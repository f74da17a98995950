// Rebuilds the notes a listener hears from a log of OPL register writes, and
// compares two such note lists: the oracle half of the round-trip harness.
//
// A melodic note is a key-on (bit 5 of 0xB0+ch going 0 -> 1); a drum hit is a
// drum bit of 0xBD going 0 -> 1 while rhythm mode (bit 5) is on. Each carries
// the pitch, instrument and level in force at the end of the player tick in
// which it started, since a player writes a note's registers in any order
// within one tick. Voices are not compared: players allocate them freely.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace oplnotes {

// One call a player made on the chip. reg < 0 marks an init() (chip reset).
struct Write {
  long tick = 0;     // index of the player update() that made it (0 = loading)
  double ms = 0;     // song time of that update
  int chip = 0;
  int reg = 0;
  int val = 0;
};

struct Log {
  std::vector<Write> writes;
  // Updates from this one on are the player's last (the one that reported
  // the end of the song); AdPlug's CMF player already loops back to the start
  // inside it, so key-ons there are not part of the song.
  long finalTick = -1;
  double endMs = 0;
};

// Parses AdPlug's reference log format ("reg <- val", "init", "setchip(n)",
// "r<refresh>" after each update). Returns false and sets error on a bad line.
bool ParseRef(const std::string& text, Log& out, std::string& error);

enum class Kind { Note, BD, SD, TT, CY, HH };
const char* KindName(Kind k);

struct Event {
  Kind kind = Kind::Note;
  double ms = 0;
  double endMs = -1;  // key-off time, -1 while still sounding at the end
  long tick = 0;
  int bank = 0;        // chip * 2 + register bank (OPL3 high half)
  int channel = 0;     // OPL channel whose frequency the sound uses
  int fnum = 0, block = 0;
  double pitch = 0;    // MIDI note number (60 = middle C), fractional; NaN if fnum is 0
  std::vector<int> instrument;  // register fields that make the timbre, level excluded
  std::vector<int> level;       // carrier TL (both operators' TL when additive)
  // Melodic notes: the pitch changes while the note sounds, as (ms, pitch)
  // at the end of each update that changed it (a bend).
  std::vector<std::pair<double, double>> bends;
  std::string Describe() const;
};

struct Notes {
  std::vector<Event> events;  // in time order
  int droppedFinal = 0;       // key-ons dropped in the final update
  double endMs = 0;
};

Notes Reconstruct(const Log& log, bool keepFinalTick = false);

struct Tolerance {
  double timeMs = 5;
  double pitchCents = 10;
  int levelSteps = 0;
  bool compareLevel = true;
  bool compareDrumLevel = true;  // with compareLevel: also the drums'
  // Drum levels quieter than this in A are compared as this (a player that cannot go
  // quieter); 63 compares them as they are.
  int drumLevelFloor = 63;
  bool compareInstrument = true;
  bool compareDrumPitch = true;
  bool compareBends = true;  // after each bend of either, the other within bendCents within timeMs
  double bendCents = 15;
};

struct Pair {
  const Event *a;
  const Event *b;
};

struct Comparison {
  int notesA = 0, notesB = 0, drumsA = 0, drumsB = 0;
  int matched = 0;
  std::vector<const Event *> missing;  // in A only
  std::vector<const Event *> extra;    // in B only
  std::vector<Pair> pitch, instrument, level, bend;
  double maxDtMs = 0;
  double maxCents = 0;  // largest pitch difference of a matched pair
  bool Ok() const {
    return missing.empty() && extra.empty() && pitch.empty() && instrument.empty() && level.empty() &&
           bend.empty() && notesA + drumsA > 0;
  }
  // Counts, up to `show` examples of each difference, and a last line
  // "VERDICT: MATCH ..." / "VERDICT: MISMATCH ..." / "VERDICT: EMPTY ...".
  std::string Report(std::size_t show = 10) const;
};

// The result points into a and b, which must outlive it.
Comparison Compare(const Notes& a, const Notes& b, const Tolerance& tol);

}  // namespace oplnotes
