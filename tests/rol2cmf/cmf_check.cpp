/*
 * Collects a message for each broken rule while it walks the file front to back: header, texts,
 * instrument records, then the event stream. A broken rule that leaves the next position known is
 * only noted and decoding goes on; one that loses the position returns at once with the messages
 * gathered so far. Decoded values go into the caller's Parsed along the way, so an early return
 * leaves it partly filled. The event loop carries the running status, the rhythm mode, and each
 * channel's program and sounding keys, which the closing checks compare with the header.
 */
#include "tests/rol2cmf/cmf_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace cmfcheck {

namespace {
// Low byte first: 28 00 reads as 0x28. There is no bounds check, so at + 1 must lie inside d.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}
}  // namespace

std::vector<std::string> Check(std::span<const uint8_t> d, Parsed* out) {
  std::vector<std::string> p;
  Parsed local;
  Parsed& h = out ? *out : local;
  // Cleared before the size check, so a reused Parsed keeps nothing from an earlier file even when
  // this one is too short.
  h = Parsed{};
  // The fixed header reads below, up to byte 0x27, rely on this return.
  if (d.size() < 0x28) return {"shorter than a CMF 1.1 header"};
  if (d[0] != 'C' || d[1] != 'T' || d[2] != 'M' || d[3] != 'F') p.push_back("no CTMF signature");
  if (d[4] != 1 || d[5] != 1) p.push_back("version is not 1.1 (bytes 4-5 not 01 01)");
  h.offInstruments = U16(d, 6);
  h.offMusic = U16(d, 8);
  h.ticksPerQuarter = U16(d, 0x0A);
  h.ticksPerSecond = U16(d, 0x0C);
  for (int i = 0; i < 16; ++i) h.channelInUse[i] = d[0x14 + i];
  h.numInstruments = U16(d, 0x24);
  h.basicTempo = U16(d, 0x26);

  if (h.offInstruments < 0x28) p.push_back("instrument block starts inside the header");
  if (h.numInstruments < 1 || h.numInstruments > 128)
    p.push_back("instrument count " + std::to_string(h.numInstruments) + " outside 1..128");
  // A gap before the music is allowed, an overlap is not: two records from 0x28 put the music at
  // 0x48 or later.
  if (h.offMusic < h.offInstruments + 16u * h.numInstruments) p.push_back("music block overlaps the instruments");
  if (h.offMusic >= d.size()) return p.push_back("music block starts at or past the end of the file"), p;
  for (size_t at : {0x0E, 0x10, 0x12}) {
    uint16_t off = U16(d, at);
    if (off == 0) continue;
    bool nul = false;
    // The terminator must come before the instruments. Only a text that has one reaches the length
    // loop below, which has no bound of its own.
    for (size_t i = off; i < h.offInstruments && i < d.size(); ++i)
      if (d[i] == 0) {
        nul = true;
        break;
      }
    if (off < 0x28 || off >= h.offInstruments || !nul) {
      p.push_back("a text offset lies outside the text area");
      continue;
    }
    // Project rule: printable ASCII, and the remarks in the 32 bytes players keep.
    size_t len = 0;
    while (d[off + len] != 0) ++len;
    for (size_t i = off; i < off + len; ++i)
      if (d[i] < 0x20 || d[i] > 0x7E) {
        p.push_back("a text holds a byte that is not printable ASCII");
        break;
      }
    // The terminating NUL counts: 31 characters pass, 32 are reported as 33 bytes.
    if (at == 0x12 && len + 1 > 32)
      p.push_back("remarks of " + std::to_string(len + 1) + " bytes, more than 32");
  }
  if (h.ticksPerSecond < 19) p.push_back("ticks per second below the driver's minimum of 19");
  if (h.basicTempo == 0)
    p.push_back("basic tempo 0");
  // The field has 16 bits: a fast clock at a very slow tempo holds its largest value.
  else if (h.ticksPerQuarter != std::clamp(std::lround(h.ticksPerSecond * 60.0 / h.basicTempo), 1L, 65535L))
    p.push_back("ticks per quarter " + std::to_string(h.ticksPerQuarter) + " does not follow from the tempo");
  // The size test stops before a record cut off by the end of the file, so instruments can hold
  // fewer entries than numInstruments.
  for (size_t k = 0; k < h.numInstruments && h.offInstruments + 16 * (k + 1) <= d.size(); ++k) {
    std::array<uint8_t, 16> rec;
    for (int i = 0; i < 16; ++i) rec[i] = d[h.offInstruments + 16 * k + i];
    h.instruments.push_back(rec);
    std::string which = "instrument " + std::to_string(k);
    for (int i = 11; i < 16; ++i)
      if (rec[i]) p.push_back(which + ": reserved byte " + std::to_string(i) + " not 0");
    if (rec[8] > 3 || rec[9] > 3) p.push_back(which + ": waveform above 3");
    if (rec[10] > 0x0F) p.push_back(which + ": feedback byte above 0x0F");
  }

  // The music block.
  size_t pos = h.offMusic;
  uint64_t now = 0;
  // -1 stands for no status yet, as it does for no program in the array below; 0 would be a valid
  // program.
  int running = -1;
  bool ended = false, rhythm = false, modeSet = false;
  std::array<int, 16> program;
  program.fill(-1);
  std::array<std::set<int>, 16> on;
  std::set<int> channels;
  auto where = [&]() { return " at byte " + std::to_string(pos); };
  while (pos < d.size()) {
    if (ended) {
      p.push_back("data after the end of track" + where());
      break;
    }
    uint32_t delta = 0;
    int n = 0;
    // Seven bits per byte, highest group first, with bit 7 meaning more follow: 81 00 gives 1 << 7
    // | 0 = 128.
    for (;;) {
      if (pos >= d.size()) return p.push_back("file ends inside a delta time"), p;
      uint8_t c = d[pos++];
      delta = delta << 7 | (c & 0x7F);
      if (++n > 4) return p.push_back("delta time longer than 4 bytes" + where()), p;
      if (!(c & 0x80)) break;
    }
    now += delta;
    if (pos >= d.size()) return p.push_back("file ends after a delta time"), p;
    uint8_t s = d[pos];
    if (s & 0x80) {
      ++pos;
      if (s == running) p.push_back("status " + Hex(s) + " repeated where running status applies" + where());
    } else {
      // The byte is not consumed here, so on both branches pos ends up at the first byte after the
      // status, real or implied.
      if (running < 0) return p.push_back("data byte without a status" + where()), p;
      s = static_cast<uint8_t>(running);
    }
    if (s == 0xFF) {
      if (pos + 2 > d.size()) return p.push_back("file ends inside a meta event"), p;
      if (d[pos] != 0x2F || d[pos + 1] != 0x00) p.push_back("meta event other than end of track" + where());
      pos += 2;
      // Any byte left after this makes the next pass report trailing data and stop.
      ended = true;
      h.end = now;
      running = -1;
      continue;
    }
    // The length of such an event is not known here, so the start of the next one could not be
    // found.
    if (s >= 0xF0) return p.push_back("system event " + Hex(s) + where()), p;
    running = s;
    uint8_t kind = s & 0xF0, ch = s & 0x0F;
    int len = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (pos + len > d.size()) return p.push_back("file ends inside an event"), p;
    Event e{now, s, d[pos], len == 2 ? d[pos + 1] : uint8_t{0}};
    for (int i = 0; i < len; ++i)
      if (d[pos + i] & 0x80) p.push_back("data byte with bit 7 set" + where());
    pos += len;
    h.events.push_back(e);
    channels.insert(ch);
    std::string at = " on channel " + std::to_string(ch) + " at tick " + std::to_string(now);
    switch (kind) {
      case 0x80: p.push_back("note-off written as 8n" + at); break;
      case 0x90: {
        if (!modeSet) p.push_back("note before the rhythm-mode controller" + at);
        if (e.a < 12 || e.a > 107) p.push_back("key " + std::to_string(e.a) + " outside 12..107" + at);
        if (e.b == 0) {
          // erase returns how many keys it removed, so 0 means the key was not sounding on this
          // channel.
          if (!on[ch].erase(e.a)) p.push_back("note-off for key " + std::to_string(e.a) + " that is not on" + at);
        } else {
          if (program[ch] < 0) p.push_back("note before any program change" + at);
          if (!on[ch].empty()) p.push_back("a second note while one sounds" + at);
          if (ch >= 11 && !rhythm) p.push_back("percussion channel used in melodic mode" + at);
          if ((ch == 9 || ch == 10) && rhythm) p.push_back("channel 9 or 10 used in rhythm mode" + at);
          // Inserted even when the note was reported, so that its own note-off still finds it.
          on[ch].insert(e.a);
        }
        break;
      }
      case 0xB0:
        if (e.a == 0x67) {
          if (modeSet) p.push_back("rhythm-mode controller given twice" + at);
          modeSet = true;
          rhythm = e.b != 0;
          // A program set by now means the order was wrong: the mode has to come first, then the
          // programs.
          for (int c = 0; c < 16; ++c)
            if (program[c] >= 0) p.push_back("program change before the rhythm-mode controller" + at);
        } else if (e.a != 0x63 && e.a != 0x66 && e.a != 0x68 && e.a != 0x69) {
          p.push_back("controller " + Hex(e.a) + " that players do not know" + at);
        }
        // Drums carry no bends (the ROL player ignores their pitch events), only the
        // few cents that tune a hit to the ROL player's table.
        if ((e.a == 0x68 || e.a == 0x69) && ch >= 11 && rhythm && e.b > 24)
          p.push_back("detune beyond tuning on a percussion channel" + at);
        break;
      case 0xC0:
        if (!modeSet) p.push_back("program change before the rhythm-mode controller" + at);
        // Programs count from 0: with 2 instruments, 0 and 1 are valid.
        if (e.a >= h.numInstruments) p.push_back("program " + std::to_string(e.a) + " past the instruments" + at);
        program[ch] = e.a;
        break;
      case 0xE0: break;
      default:
        p.push_back("status " + Hex(s) + " that the converter never writes" + at);
    }
  }
  if (!ended) p.push_back("no end of track");
  for (int c = 0; c < 16; ++c) {
    if (!on[c].empty()) p.push_back("a note on channel " + std::to_string(c) + " is never switched off");
    bool used = channels.count(c) != 0;
    // The byte must be exactly 0 or 1. Any channel event makes a channel used, even a lone
    // controller without notes.
    if ((h.channelInUse[c] != 0) != used || h.channelInUse[c] > 1)
      p.push_back("channel-in-use byte " + std::to_string(c) + " disagrees with the events");
  }
  return p;
}

}  // namespace cmfcheck
