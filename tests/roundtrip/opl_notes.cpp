/*
 * Replays a log of OPL register writes through an image of the registers, turns key-on and
 * drum-bit edges into timed events, and pairs the events of two such lists to find where they
 * differ. ParseRef builds the Log from text, Reconstruct runs it through a Rebuilder, and Compare
 * matches two of the resulting Notes for Comparison::Report to print. Inside the Rebuilder,
 * WriteReg detects the edges, Start and Stop open and close events, and Flush fills in their sound
 * once an update is complete. Matching relies on the time order that Take establishes.
 */
#include "tests/roundtrip/opl_notes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace oplnotes {
namespace {

constexpr double kOplClockHz = 49716.0;  // 14.31818 MHz / 288

struct Drum {
  Kind kind;
  int bit;      // in register 0xBD
  int channel;  // whose F-number/block gives the pitch
  int op;       // operator slot that makes the sound (BD: its carrier; both count)
};
// SD and HH share channel 7, TT and CY channel 8, so a channel alone does not identify a drum. The
// table order is also the order in which drums started by one write enter the event list.
constexpr std::array<Drum, 5> kDrums = {{{Kind::BD, 0x10, 6, 0x13},
                                         {Kind::SD, 0x08, 7, 0x14},
                                         {Kind::TT, 0x04, 8, 0x12},
                                         {Kind::CY, 0x02, 8, 0x15},
                                         {Kind::HH, 0x01, 7, 0x11}}};

// Channels come in groups of three, and each group starts 8 slots after the last: channel 4 gives
// 1 * 8 + 1 = 9. The carrier is 3 slots further on, so channel 6 has 0x10 and 0x13, the latter
// being the BD entry above.
int ModulatorOf(int ch) { return (ch / 3) * 8 + ch % 3; }

const char *const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                    "F#", "G", "G#", "A", "A#", "B"};

// Events are referred to by index, not by pointer, because out_.events grows while notes are
// sounding. Take sorts that vector and moves it out, which makes the indices stale, so it has to
// be the last call.
class Rebuilder {
 public:
  explicit Rebuilder(bool keepFinal) : keepFinal_(keepFinal) {}

  // Writes of one tick must be adjacent in the log: a change of tick is what closes an update and
  // triggers Flush.
  void Feed(const Log& log) {
    for (const Write &w : log.writes) {
      if (w.tick != tick_) {
        // Must run before the new write is applied, or the notes of the finished update would pick
        // up registers from the next one.
        Flush();
        tick_ = w.tick;
      }
      now_ = w.ms;
      final_ = log.finalTick >= 0 && w.tick >= log.finalTick;
      if (w.reg < 0) {
        Reset(w.chip);
      } else {
        // Bit 8 of the register picks the chip's second bank: chip 1, register 0x105 becomes bank
        // 3, register 0x05.
        WriteReg(2 * w.chip + ((w.reg >> 8) & 1), w.reg & 0xFF, w.val & 0xFF);
      }
    }
    // No later write follows the last update to close it, so it is flushed here.
    Flush();
    // A log built by hand may leave endMs at 0; the time of the last write then serves as the end.
    out_.endMs = std::max(log.endMs, now_);
  }

  Notes Take() {
    // A stable sort keeps events with equal times in the order they were keyed on.
    std::stable_sort(out_.events.begin(), out_.events.end(),
                     [](const Event &x, const Event &y) { return x.ms < y.ms; });
    return std::move(out_);
  }

 private:
  using Regs = std::array<int, 256>;

  // A bank not seen yet starts with all registers 0. Callers may hold the reference while other
  // banks are added, since std::map insertion does not move existing elements; OpTimbre depends on
  // this when it calls Wave.
  Regs& RegsOf(int bank) {
    auto it = banks_.find(bank);
    if (it == banks_.end()) it = banks_.emplace(bank, Regs{}).first;
    return it->second;
  }

  // The mode bits belong to the chip, not the bank: the OPL3 flag is read from its odd bank, the
  // waveform enable from its even one. A register value of 5 thus counts as 5 in OPL3 mode, as 1
  // with waveforms enabled, and as 0 otherwise, so bits without effect cause no instrument
  // difference.
  int Wave(int bank, int op) {
    const Regs& r = RegsOf(bank);
    if (RegsOf(bank | 1)[0x05] & 1) return r[0xE0 + op] & 7;  // OPL3 mode
    return (RegsOf(bank & ~1)[0x01] & 0x20) ? (r[0xE0 + op] & 3) : 0;
  }

  void OpTimbre(std::vector<int>& v, int bank, int op) {
    const Regs& r = RegsOf(bank);
    v.push_back(r[0x20 + op]);
    // Only the key scale bits belong to the timbre; the low six bits are the level, which Snapshot
    // handles.
    v.push_back(r[0x40 + op] & 0xC0);
    v.push_back(r[0x60 + op]);
    v.push_back(r[0x80 + op]);
    v.push_back(Wave(bank, op));
  }

  // Reads the registers as they stand at the moment of the call, so the caller decides which state
  // the event gets.
  void Snapshot(Event& e) {
    const Regs& r = RegsOf(e.bank);
    int ch = e.channel;
    // The F-number has 10 bits: 0x57 in 0xA0 and 0x31 in 0xB0 give 0x157, with block (0x31 >> 2) &
    // 7 = 4.
    e.fnum = r[0xA0 + ch] | ((r[0xB0 + ch] & 3) << 8);
    e.block = (r[0xB0 + ch] >> 2) & 7;
    if (e.fnum) {
      // F-number 343 in block 4 gives 343 * 49716 / 65536, about 260.2 Hz, which is pitch 59.904.
      double hz = e.fnum * kOplClockHz / double(1 << (20 - e.block));
      e.pitch = 69.0 + 12.0 * std::log2(hz / 440.0);
    } else {
      e.pitch = std::numeric_limits<double>::quiet_NaN();
    }
    e.instrument.clear();
    e.level.clear();
    if (e.kind == Kind::Note || e.kind == Kind::BD) {
      int mod = ModulatorOf(ch), car = mod + 3;
      // Keeps feedback and the connection bit; the upper bits of this register are OPL3 output
      // routing and do not count as timbre.
      int fbc = r[0xC0 + ch] & 0x0F;
      bool additive = fbc & 1;
      OpTimbre(e.instrument, e.bank, mod);
      OpTimbre(e.instrument, e.bank, car);
      e.instrument.push_back(fbc);
      // A modulator that only modulates shapes the timbre; an additive one is heard.
      e.instrument.push_back(additive ? -1 : (r[0x40 + mod] & 0x3F));
      if (additive) e.level.push_back(r[0x40 + mod] & 0x3F);
      e.level.push_back(r[0x40 + car] & 0x3F);
    } else {
      int op = 0;
      for (const Drum &d : kDrums)
        if (d.kind == e.kind) op = d.op;
      OpTimbre(e.instrument, e.bank, op);
      e.level.push_back(r[0x40 + op] & 0x3F);
    }
  }

  // Goes through Snapshot so that bends and starting pitches come from the same formula and
  // compare exactly; the rest of the probe is discarded.
  double PitchNow(int bank, int ch) {
    Event probe;
    probe.bank = bank;
    probe.channel = ch;
    Snapshot(probe);
    return probe.pitch;
  }

  // Ends an update. New events are filled in first, then the retuned channels are checked for
  // bends; both lists are left empty for the next update.
  void Flush() {
    for (std::size_t i : pending_) Snapshot(out_.events[i]);
    // A sounding note whose frequency registers were written in this update,
    // after the one that keyed it on: a bend, if the pitch really moved.
    for (const auto &[key, ms] : retuned_) {
      // Looks up melodic notes only, so a drum whose channel is retuned gets no bend.
      auto it = active_.find({key.first, int(Kind::Note), key.second});
      if (it == active_.end()) continue;
      Event &e = out_.events[it->second];
      // A note keyed on in this same update already has the final frequency from its Snapshot.
      if (std::find(pending_.begin(), pending_.end(), it->second) != pending_.end()) continue;
      // The reference is the last pitch reached, so rewriting an unchanged frequency after a bend
      // adds nothing.
      double was = e.bends.empty() ? e.pitch : e.bends.back().second;
      double now = PitchNow(key.first, key.second);
      // If just one of the two is NaN, the difference is NaN and the comparison false, so gaining
      // or losing a pitch is recorded as a change.
      bool same = (std::isnan(was) && std::isnan(now)) || std::fabs(was - now) < 1e-6;
      if (!same) e.bends.push_back({ms, now});
    }
    retuned_.clear();
    pending_.clear();
  }

  // Opens an event without its sound: pitch, instrument and level stay at their defaults until
  // Flush or an early Stop takes the Snapshot.
  void Start(Kind kind, int bank, int ch) {
    if (final_ && !keepFinal_) {
      // Returning before active_ is touched means that a later key-off of this note finds nothing
      // to stop.
      ++out_.droppedFinal;
      return;
    }
    Event e;
    e.kind = kind;
    e.ms = now_;
    e.tick = tick_;
    e.bank = bank;
    e.channel = ch;
    out_.events.push_back(e);
    pending_.push_back(out_.events.size() - 1);
    active_[{bank, int(kind), ch}] = out_.events.size() - 1;
  }

  // Does nothing if no such sound is active, as after a key-on dropped in the final update.
  void Stop(Kind kind, int bank, int ch) {
    auto it = active_.find({bank, int(kind), ch});
    if (it == active_.end()) return;
    std::size_t i = it->second;
    active_.erase(it);
    auto p = std::find(pending_.begin(), pending_.end(), i);
    if (p != pending_.end()) {  // keyed on and off within one update
      // The event is leaving pending_, so Flush will not see it; its registers have to be read
      // now.
      pending_.erase(p);
      Snapshot(out_.events[i]);
    }
    out_.events[i].endMs = now_;
  }

  // Compares the old and new values of a register to find key edges. Rewriting 0xB0+ch with the
  // key bit unchanged is a plain store and starts no note.
  void WriteReg(int bank, int reg, int val) {
    Regs& r = RegsOf(bank);
    int old = r[reg];
    // emplace keeps the first time noted for a channel. Whether the pitch really changed is left
    // to Flush, when both halves of the F-number have been written.
    if ((reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8)) retuned_.emplace(std::make_pair(bank, reg & 0x0F), now_);
    if (reg >= 0xB0 && reg <= 0xB8 && ((old ^ val) & 0x20)) {
      int ch = reg - 0xB0;
      if (val & 0x20) {
        r[reg] = val;
        Start(Kind::Note, bank, ch);
      } else {
        // Stop comes before the store because its Snapshot may still need the block and high
        // F-number bits the note was keyed with.
        Stop(Kind::Note, bank, ch);
        r[reg] = val;
      }
      return;
    }
    if (reg == 0xBD) {
      // A drum sounds when both the rhythm mode bit and its own bit are set. Going from 0x10 to
      // 0x30 therefore starts BD, and clearing bit 5 stops all sounding drums at once.
      auto on = [](int v, int bit) { return (v & 0x20) && (v & bit); };
      for (const Drum &d : kDrums)
        if (on(old, d.bit) && !on(val, d.bit)) Stop(d.kind, bank, d.channel);
      r[reg] = val;
      for (const Drum &d : kDrums)
        if (!on(old, d.bit) && on(val, d.bit)) Start(d.kind, bank, d.channel);
      return;
    }
    r[reg] = val;
  }

  // Ends what sounds on both banks of the chip before clearing them, so that a note keyed on in
  // this update is still read from the old registers.
  void Reset(int chip) {
    for (int bank : {2 * chip, 2 * chip + 1}) {
      // The keys are copied first because Stop erases from active_, which would invalidate the
      // iterator of a direct loop.
      std::vector<std::tuple<int, int, int>> keys;
      for (const auto &kv : active_)
        if (std::get<0>(kv.first) == bank) keys.push_back(kv.first);
      for (const auto& k : keys) Stop(Kind(std::get<1>(k)), bank, std::get<2>(k));
      banks_.erase(bank);
    }
  }

  bool keepFinal_;
  bool final_ = false;
  long tick_ = 0;
  double now_ = 0;
  std::map<int, Regs> banks_;
  // (bank, kind, channel) -> index in out_.events. The kind is part of the key because several
  // drums and a melodic note can use one channel.
  std::map<std::tuple<int, int, int>, std::size_t> active_;
  // Events started in the current update whose registers have not been read yet.
  std::vector<std::size_t> pending_;
  std::map<std::pair<int, int>, double> retuned_;  // (bank, channel) -> time of the update
  Notes out_;
};

// Two events without pitch count as equal; one with and one without are infinitely far apart and
// exceed any finite tolerance.
double CentsBetween(const Event& a, const Event& b) {
  bool na = std::isnan(a.pitch), nb = std::isnan(b.pitch);
  if (na || nb) return na && nb ? 0.0 : std::numeric_limits<double>::infinity();
  return std::fabs(a.pitch - b.pitch) * 100.0;
}

int LevelGap(const Event& a, const Event& b) {
  // One level against two means different connections. 64 is more than two 6-bit levels can
  // differ, so it stands out from any real gap.
  if (a.level.size() != b.level.size()) return 64;
  int gap = 0;
  for (std::size_t i = 0; i < a.level.size(); ++i)
    gap = std::max(gap, std::abs(a.level[i] - b.level[i]));
  return gap;
}

std::string HexList(const std::vector<int>& v) {
  std::string s;
  static const char kHex[] = "0123456789abcdef";
  for (int x : v) {
    // Skips the -1 that Snapshot stores for additive voices; 0x21 and 0xC0 print as "21.c0".
    if (x < 0) continue;
    if (!s.empty()) s += '.';
    s += kHex[(x >> 4) & 15];
    s += kHex[x & 15];
  }
  return s;
}

using Rank = std::tuple<int, int, int, double, int>;

// Greedy matching in time order: each event of a takes the nearest unused
// event of b within the time tolerance that `acceptable` allows; events less
// than 1 ms further away count as equally near and are ranked by `rank`.
template <class Accept, class Ranker>
std::vector<Pair> Match(const std::vector<const Event*>& a, const std::vector<const Event*>& b, double tol,
                        Accept acceptable, Ranker rank) {
  std::vector<Pair> pairs;
  std::vector<bool> used(b.size(), false);
  for (const Event *x : a) {
    // The binary search needs b sorted by time. The extra 1e-6 keeps an event exactly at the
    // tolerance from being lost to rounding in the summed times.
    auto lo = std::lower_bound(b.begin(), b.end(), x->ms - tol - 1e-6,
                               [](const Event *e, double t) { return e->ms < t; });
    std::vector<std::size_t> cands;
    double best = std::numeric_limits<double>::infinity();
    for (auto it = lo; it != b.end() && (*it)->ms <= x->ms + tol + 1e-6; ++it) {
      std::size_t i = std::size_t(it - b.begin());
      if (used[i] || !acceptable(*x, **it)) continue;
      cands.push_back(i);
      best = std::min(best, std::fabs((*it)->ms - x->ms));
    }
    if (cands.empty()) continue;
    std::size_t pick = cands.front();
    bool have = false;
    std::pair<Rank, double> pickKey;
    for (std::size_t i : cands) {
      double dt = std::fabs(b[i]->ms - x->ms);
      // With the nearest candidate 0.2 ms away and tol 5, those up to 1.2 ms away compete by rank,
      // and one at 1.5 ms is out.
      if (dt > best + std::min(1.0, tol)) continue;
      auto key = std::make_pair(rank(*x, *b[i]), dt);
      // The strict comparison leaves a complete tie with the earlier event of b.
      if (!have || key < pickKey) {
        pick = i;
        pickKey = key;
        have = true;
      }
    }
    used[pick] = true;
    pairs.push_back({x, b[pick]});
  }
  return pairs;
}

// The pointers refer into n.events and keep its time order, as Match requires.
std::vector<const Event*> OfKind(const Notes& n, Kind k) {
  std::vector<const Event *> v;
  for (const Event &e : n.events)
    if (e.kind == k) v.push_back(&e);
  return v;
}

// Compares by address, not by content, so identical events stay distinct. The order of `all` is
// kept, which lets the result go straight into another Match.
template <class T>
std::vector<const Event*> Unused(const std::vector<const Event*>& all, const std::vector<Pair>& pairs,
                                 T Pair::*side) {
  std::vector<const Event *> rest;
  for (const Event *e : all) {
    bool taken = std::any_of(pairs.begin(), pairs.end(), [&](const Pair &p) { return p.*side == e; });
    if (!taken) rest.push_back(e);
  }
  return rest;
}

}  // namespace

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Note: return "note";
    case Kind::BD: return "BD";
    case Kind::SD: return "SD";
    case Kind::TT: return "TT";
    case Kind::CY: return "CY";
    case Kind::HH: return "HH";
  }
  return "?";
}

std::string Event::Describe() const {
  std::ostringstream s;
  char buf[64];
  std::snprintf(buf, sizeof buf, "t=%.3fms", ms);
  s << buf;
  if (endMs >= 0) {
    std::snprintf(buf, sizeof buf, " dur %.1fms", endMs - ms);
    s << buf;
  }
  if (kind == Kind::Note)
    s << " note ch" << channel << (bank ? " bank" + std::to_string(bank) : "");
  else s << " " << KindName(kind);
  if (std::isnan(pitch)) {
    s << " no-pitch";
  } else {
    // Rounds to the nearest key and gives the remainder in cents: 59.904 becomes key 60 and -10
    // cents, printed as C4-10c.
    int n = int(std::lround(pitch));
    int cents = int(std::lround((pitch - n) * 100));
    s << " " << kNoteNames[((n % 12) + 12) % 12] << (n / 12 - 1);
    if (cents) s << (cents > 0 ? "+" : "") << cents << "c";
    s << " (key " << n << ")";
  }
  s << " fnum " << fnum << " blk " << block << " inst " << HexList(instrument) << " level ";
  for (std::size_t i = 0; i < level.size(); ++i) s << (i ? "/" : "") << level[i];
  // Each bend is shown relative to the starting pitch, not to the bend before it.
  for (const auto &[t, p] : bends) {
    std::snprintf(buf, sizeof buf, " bend@%.3fms %+.1fc", t, (p - pitch) * 100);
    s << buf;
  }
  return s.str();
}

// Clears out first and stops at the first bad line, leaving in out the writes read up to there.
// The text is read line by line, with chip, tick and time carried along as the state that later
// writes are stamped with.
bool ParseRef(const std::string& text, Log& out, std::string& error) {
  out = Log{};
  std::istringstream in(text);
  std::string line;
  int chip = 0;
  long tick = 0;
  double ms = 0;
  long lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto arrow = line.find(" <- ");
    if (arrow != std::string::npos) {
      char *end1 = nullptr, *end2 = nullptr;
      std::string r = line.substr(0, arrow), v = line.substr(arrow + 4);
      long reg = std::strtol(r.c_str(), &end1, 16);
      long val = std::strtol(v.c_str(), &end2, 16);
      // An empty field has to be tested separately, since strtol would read it as 0 with nothing
      // left over. Values are hexadecimal, so "b0 <- 131" fails as 0x131 is above 0xFF.
      if (r.empty() || v.empty() || *end1 || *end2 || reg < 0 || reg > 0x1FF || val < 0 || val > 0xFF) {
        error = "line " + std::to_string(lineno) + ": bad register write '" + line + "'";
        return false;
      }
      out.writes.push_back({tick, ms, chip, int(reg), int(val)});
    } else if (line == "init") {
      out.writes.push_back({tick, ms, chip, -1, 0});
    } else if (line.rfind("setchip(", 0) == 0 && line.back() == ')') {
      chip = std::atoi(line.c_str() + 8);
    } else if (line[0] == 'r') {
      char *end = nullptr;
      double hz = std::strtod(line.c_str() + 1, &end);
      // Written as !(hz > 0) so that NaN is refused along with zero and negative rates, before the
      // division below.
      if (*end || !(hz > 0)) {
        error = "line " + std::to_string(lineno) + ": bad refresh '" + line + "'";
        return false;
      }
      // A refresh line closes the update before it: after "r50.00" the next writes belong to the
      // following tick, 20 ms later.
      ++tick;
      ms += 1000.0 / hz;
    } else {
      error = "line " + std::to_string(lineno) + ": unrecognised '" + line + "'";
      return false;
    }
  }
  // Writes after the last refresh line come from the update that ended the song.
  if (!out.writes.empty() && out.writes.back().tick == tick) out.finalTick = tick;
  out.endMs = ms;
  return true;
}

Notes Reconstruct(const Log& log, bool keepFinalTick) {
  Rebuilder r(keepFinalTick);
  r.Feed(log);
  return r.Take();
}

// Melodic notes are paired in two passes, first within the pitch tolerance, then the leftovers by
// time alone; drums are paired kind by kind. A pair may land in several difference lists and
// counts as matched only if it lands in none.
Comparison Compare(const Notes& a, const Notes& b, const Tolerance& tol) {
  Comparison c;
  auto sameInst = [&](const Event& x, const Event& y) { return x.instrument == y.instrument; };
  auto sameLevel = [&](const Event& x, const Event& y) {
    // The floor applies to drums with a single level. Higher values are quieter: with a floor of
    // 40, a level of 50 in A is compared as 40. x must therefore be the event from A.
    if (x.kind == Kind::Note || x.level.size() != 1) return LevelGap(x, y) <= tol.levelSteps;
    Event floored = x;
    floored.level[0] = std::min(floored.level[0], tol.drumLevelFloor);
    return LevelGap(floored, y) <= tol.levelSteps;
  };
  auto dt = [&](const Pair& p) { c.maxDtMs = std::max(c.maxDtMs, std::fabs(p.b->ms - p.a->ms)); };
  // The pitch while a note sounds, as a curve: after each bend of either note the other
  // must reach the same pitch (within bendCents) within timeMs of it. A bend smaller
  // than that, which one player's F-number steps cannot follow, is no difference.
  auto followed = [&](const Event& x, const Event& y) {
    for (const auto& bend : x.bends) {
      const double t = bend.first, px = bend.second;
      bool near = false;
      double py = y.pitch;  // y's pitch up to t - timeMs, then every value it takes until t + timeMs
      auto close = [&](double q) {
        return (std::isnan(px) && std::isnan(q)) || std::fabs(px - q) * 100 <= tol.bendCents + 1e-9;
      };
      for (const auto& [u, q] : y.bends) {
        // With timeMs 5 and a bend of x at 20 ms, a bend of y at 28 ms comes too late, so y is
        // judged by the pitch it held before.
        if (u > t + tol.timeMs + 1e-6) break;
        // Tests the pitch held until this bend, which was in force for part of the window; bends
        // before the window merely update py.
        if (u >= t - tol.timeMs - 1e-6) near = near || close(py);
        py = q;
      }
      // Covers the last pitch y holds in the window, and the case where y has no bends.
      if (!(near || close(py))) return false;
    }
    return true;
  };
  // Both directions are needed: followed walks the bends of x, so a bend found only in y would go
  // unnoticed.
  auto sameBends = [&](const Event& x, const Event& y) { return followed(x, y) && followed(y, x); };
  auto check = [&](const Pair &p, bool drum) {
    bool ok = true;
    if (!drum && tol.compareBends && !sameBends(*p.a, *p.b)) {
      c.bend.push_back(p);
      ok = false;
    }
    // Only drums are tested here, because melodic pairs reach this point already within
    // pitchCents.
    if (drum && tol.compareDrumPitch && CentsBetween(*p.a, *p.b) > tol.pitchCents) {
      c.pitch.push_back(p);
      ok = false;
    }
    if (tol.compareInstrument && !sameInst(*p.a, *p.b)) {
      c.instrument.push_back(p);
      ok = false;
    }
    if (tol.compareLevel && (!drum || tol.compareDrumLevel) && !sameLevel(*p.a, *p.b)) {
      c.level.push_back(p);
      ok = false;
    }
    if (ok) ++c.matched;
  };

  auto na = OfKind(a, Kind::Note), nb = OfKind(b, Kind::Note);
  c.notesA = int(na.size());
  c.notesB = int(nb.size());
  auto pairs = Match(
      na, nb, tol.timeMs,
      [&](const Event& x, const Event& y) { return CentsBetween(x, y) <= tol.pitchCents; },
      [&](const Event& x, const Event& y) {
        // false sorts before true, so a matching instrument outweighs level, and level outweighs
        // pitch distance. The channel merely breaks remaining ties.
        return Rank{!sameInst(x, y), !sameLevel(x, y), 0, CentsBetween(x, y), x.channel != y.channel};
      });
  for (const Pair &p : pairs) {
    dt(p);
    c.maxCents = std::max(c.maxCents, CentsBetween(*p.a, *p.b));
    check(p, false);
  }
  auto restA = Unused(na, pairs, &Pair::a), restB = Unused(nb, pairs, &Pair::b);
  // Left over at the same time: the same note played at a wrong pitch.
  auto wrongPitch = Match(
      restA, restB, tol.timeMs, [](const Event&, const Event&) { return true; },
      [&](const Event& x, const Event& y) {
        return Rank{!sameInst(x, y), 0, 0, CentsBetween(x, y), 0};
      });
  for (const Pair& p : wrongPitch) {
    dt(p);
    // These pairs skip check, so a wrong note is listed once under pitch even if its instrument or
    // level differs too. F-number 459 against 433 is about 101 cents off and ends up here.
    c.pitch.push_back(p);
  }
  for (const Event* e : Unused(restA, wrongPitch, &Pair::a)) c.missing.push_back(e);
  for (const Event* e : Unused(restB, wrongPitch, &Pair::b)) c.extra.push_back(e);

  for (const Drum &d : kDrums) {
    auto da = OfKind(a, d.kind), db = OfKind(b, d.kind);
    c.drumsA += int(da.size());
    c.drumsB += int(db.size());
    auto dp = Match(
        da, db, tol.timeMs, [](const Event&, const Event&) { return true; },
        [&](const Event& x, const Event& y) {
          // Drums are accepted at any pitch, so pitch leads the ranking to pair hits that agree
          // first; check reports what still differs.
          return Rank{CentsBetween(x, y) > tol.pitchCents, !sameInst(x, y), !sameLevel(x, y), 0, 0};
        });
    for (const Pair &p : dp) {
      dt(p);
      check(p, true);
    }
    for (const Event* e : Unused(da, dp, &Pair::a)) c.missing.push_back(e);
    for (const Event* e : Unused(db, dp, &Pair::b)) c.extra.push_back(e);
  }
  auto byTime = [](const Event* x, const Event* y) { return x->ms < y->ms; };
  // Drums were appended after the notes, one kind at a time, so the lists need sorting again to
  // read in song order.
  std::stable_sort(c.missing.begin(), c.missing.end(), byTime);
  std::stable_sort(c.extra.begin(), c.extra.end(), byTime);
  for (auto *v : {&c.pitch, &c.instrument, &c.level, &c.bend})
    std::stable_sort(v->begin(), v->end(), [](const Pair &x, const Pair &y) { return x.a->ms < y.a->ms; });
  return c;
}

// Follows the stored pointers to describe events, so both compared Notes must still exist.
std::string Comparison::Report(std::size_t show) const {
  std::ostringstream s;
  s << "melodic notes: A " << notesA << ", B " << notesB << "; drum hits: A " << drumsA << ", B " << drumsB
    << "\n";
  s << "matched " << matched << ", missing " << missing.size() << ", extra " << extra.size() << ", pitch "
    << pitch.size() << ", instrument " << instrument.size() << ", level " << level.size() << ", bend "
    << bend.size() << "; max timing error " << maxDtMs << " ms, max pitch error " << maxCents << " cents\n";
  auto list = [&](const char* title, const std::vector<const Event*>& v) {
    for (std::size_t i = 0; i < v.size() && i < show; ++i)
      s << "  " << title << ": " << v[i]->Describe() << "\n";
    if (v.size() > show) s << "  ... " << v.size() - show << " more " << title << "\n";
  };
  auto pairs = [&](const char *title, const std::vector<Pair> &v) {
    for (std::size_t i = 0; i < v.size() && i < show; ++i)
      s << "  " << title << " mismatch:\n    A " << v[i].a->Describe() << "\n    B " << v[i].b->Describe()
        << "\n";
    if (v.size() > show) s << "  ... " << v.size() - show << " more " << title << " mismatches\n";
  };
  list("missing", missing);
  list("extra", extra);
  pairs("pitch", pitch);
  pairs("instrument", instrument);
  pairs("level", level);
  pairs("bend", bend);
  // Tested before Ok(), which is also false when A has no events and would turn this case into a
  // mismatch.
  if (notesA + drumsA == 0) {
    s << "VERDICT: EMPTY - no note in A\n";
  } else if (Ok()) {
    s << "VERDICT: MATCH - " << matched << " notes+hits agree (max timing error " << maxDtMs << " ms)\n";
  } else {
    s << "VERDICT: MISMATCH\n";
  }
  return s.str();
}

}  // namespace oplnotes
