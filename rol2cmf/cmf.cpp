/*
 * Builds a CMF in memory: the track turns events at absolute ticks into deltas and bytes, and
 * build_cmf puts the header and instrument records before them. Events must come in time order,
 * since each delta is counted from now_.
 */
#include "cmf.h"

namespace rol2cmf {

void append_vlq(std::vector<uint8_t>& out, uint32_t v) {
  // Groups are found lowest first and written in reverse, with the high bit on all but the last:
  // 200 becomes 0x81 0x48.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0 && n < 5);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

void CmfTrack::delta(uint64_t time) {
  // A time already passed gives delta 0; now_ advances by what was written, even when the gap is
  // cut to kMaxVlq.
  uint64_t d = time > now_ ? time - now_ : 0;
  if (d > kMaxVlq) {
    overflow_ = true;
    d = kMaxVlq;
  }
  append_vlq(bytes_, static_cast<uint32_t>(d));
  now_ += d;
}

void CmfTrack::status(uint8_t s) {
  if (running_ != s) bytes_.push_back(s);
  running_ = s;
}

void CmfTrack::channel(uint64_t time, uint8_t s, uint8_t a) {
  delta(time);
  status(s);
  bytes_.push_back(a & 0x7F);
}

void CmfTrack::channel(uint64_t time, uint8_t s, uint8_t a, uint8_t b) {
  delta(time);
  status(s);
  bytes_.push_back(a & 0x7F);
  bytes_.push_back(b & 0x7F);
}

void CmfTrack::end(uint64_t time) {
  delta(time);
  bytes_.insert(bytes_.end(), {0xFF, 0x2F, 0x00});
  // -1 equals no status byte, so the next channel event must write its own.
  running_ = -1;
}

namespace {
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = v & 0xFF;
  out[at + 1] = v >> 8;
}
}  // namespace

std::vector<uint8_t> build_cmf(const CmfHeaderFields& h, const std::vector<CmfInstrument>& instruments,
                               const std::vector<uint8_t>& music) {
  constexpr uint16_t kHeader = 0x28;
  std::vector<uint8_t> out(kHeader, 0);
  out[0] = 'C', out[1] = 'T', out[2] = 'M', out[3] = 'F';
  out[4] = 1, out[5] = 1;  // version 1.1: minor, then major
  put16(out, 0x06, kHeader);
  // Music follows the 16-byte records: with two, it starts at 0x48.
  put16(out, 0x08, static_cast<uint16_t>(kHeader + 16 * instruments.size()));
  put16(out, 0x0A, h.ticksPerQuarter);
  put16(out, 0x0C, h.ticksPerSecond);
  // 0x0E..0x13: no title, composer or remarks
  for (int i = 0; i < 16; ++i) out[0x14 + i] = h.channelInUse[i] ? 1 : 0;
  put16(out, 0x24, static_cast<uint16_t>(instruments.size()));
  put16(out, 0x26, h.basicTempo);
  for (const CmfInstrument& rec : instruments) out.insert(out.end(), rec.begin(), rec.end());
  out.insert(out.end(), music.begin(), music.end());
  return out;
}

}  // namespace rol2cmf
