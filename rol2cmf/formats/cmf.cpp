/*
 * Puts a CMF file together: delta times and the end mark of the event stream, a check for header
 * texts, and the block that precedes the music. A CmfTrack takes its events in time order and End
 * closes it; BuildCmf then joins the finished bytes to the header. BuildCmf stores 16-bit offsets
 * and relies on its caller to have bounded the texts.
 */
#include "rol2cmf/formats/cmf.h"

#include <algorithm>
#include <utility>

namespace tambrilo::rol2cmf {

// Collects 7-bit groups lowest first, then writes them highest first with 0x80 on all but the
// last: 300 splits into 0x2C and 0x02 and is written as 0x82 0x2C. The loop runs at least once, so
// 0 still yields a byte.
void AppendVlq(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0 && n < 5);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

void CmfTrack::LongDelta(uint64_t time) {
  // A time before now_ gives a delta of 0 instead of wrapping.
  uint64_t d = time > now_ ? time - now_ : 0;
  d = std::min<uint64_t>(d, kMaxVlq);  // the caller refuses a song this long
  AppendVlq(bytes_, static_cast<uint32_t>(d));
  // Advances by the delta written, so now_ agrees with the stream even after clamping.
  now_ += d;
}

void CmfTrack::End(uint64_t time) {
  Delta(time);
  bytes_.insert(bytes_.end(), {0xFF, 0x2F, 0x00});
  // A meta event ends running status, so a later event must write its status byte again.
  running_ = -1;
}

std::string HeaderTextProblem(std::string_view text, size_t maxLength) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return "holds a character that is not printable ASCII";
  if (text.size() > maxLength)
    return "is " + std::to_string(text.size()) + " characters long; the CMF header takes at most " +
           std::to_string(maxLength);
  return "";
}

namespace {
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = v & 0xFF;
  out[at + 1] = v >> 8;
}
}  // namespace

std::vector<uint8_t> BuildCmf(const CmfHeaderFields& h, const std::vector<CmfInstrument>& instruments,
                              const std::vector<uint8_t>& music) {
  return BuildCmf(h, instruments, std::vector<uint8_t>(music));
}

std::vector<uint8_t> BuildCmf(const CmfHeaderFields& h, const std::vector<CmfInstrument>& instruments,
                              std::vector<uint8_t>&& music) {
  constexpr uint16_t kHeader = 0x28;
  std::vector<uint8_t> out(kHeader, 0);
  out[0] = 'C', out[1] = 'T', out[2] = 'M', out[3] = 'F';
  out[4] = 1, out[5] = 1;  // version 1.1: minor, then major
  Put16(out, 0x0A, h.ticksPerQuarter);
  Put16(out, 0x0C, h.ticksPerSecond);
  // The texts lie between the header and the instruments: players ignore one that
  // starts at or past the instrument block.
  const std::pair<size_t, const std::string*> texts[] = {
      {0x0E, &h.title}, {0x10, &h.composer}, {0x12, &h.remarks}};
  for (const auto& [field, text] : texts) {
    if (text->empty()) continue;
    // Taken before the text is appended: a first text starts at 40, and after 5 characters and the
    // NUL the next starts at 46.
    Put16(out, field, static_cast<uint16_t>(out.size()));
    out.insert(out.end(), text->begin(), text->end());
    out.push_back(0);
  }
  const size_t instrumentsAt = out.size();
  Put16(out, 0x06, static_cast<uint16_t>(instrumentsAt));
  // With no texts and 2 instruments, the instruments start at 40 and the music at 72.
  Put16(out, 0x08, static_cast<uint16_t>(instrumentsAt + 16 * instruments.size()));
  for (int i = 0; i < 16; ++i) out[0x14 + i] = h.channelInUse[i] ? 1 : 0;
  Put16(out, 0x24, static_cast<uint16_t>(instruments.size()));
  Put16(out, 0x26, h.basicTempo);
  for (const CmfInstrument& rec : instruments) out.insert(out.end(), rec.begin(), rec.end());
  // Comes last, because the offsets above are patched into out once the sizes are known.
  music.insert(music.begin(), out.begin(), out.end());
  return std::move(music);
}

}  // namespace tambrilo::rol2cmf
