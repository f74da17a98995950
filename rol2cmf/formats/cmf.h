// CMF 1.1 building blocks: variable-length quantities, the event stream with running
// status, and the header.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rol2cmf/formats/bnk.h"

namespace tambrilo::rol2cmf {

// Appends v (< 2^28, the most a 4-byte quantity holds) as a MIDI variable-length quantity.
void AppendVlq(std::vector<uint8_t>& out, uint32_t v);
constexpr uint32_t kMaxVlq = 0x0FFFFFFF;

// The music block: a headerless MIDI track. Times are absolute CMF ticks and must not
// decrease; deltas come from them, so rounding is done once per event by the caller.
class CmfTrack {
 public:
  void Channel(uint64_t time, uint8_t status, uint8_t a) {
    Delta(time);
    Status(status);
    bytes_.push_back(a & 0x7F);
  }
  void Channel(uint64_t time, uint8_t status, uint8_t a, uint8_t b) {
    Delta(time);
    Status(status);
    bytes_.push_back(a & 0x7F);
    bytes_.push_back(b & 0x7F);
  }
  void End(uint64_t time);  // FF 2F 00
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }  // the track is left empty

 private:
  // A delta of less than 128 ticks (most are) in its one byte, here, where a song's
  // millions of events are written.
  void Delta(uint64_t time) {
    if (time >= now_ && time - now_ < 0x80) {
      bytes_.push_back(static_cast<uint8_t>(time - now_));
      now_ = time;
    } else {
      LongDelta(time);
    }
  }
  void LongDelta(uint64_t time);
  void Status(uint8_t s) {
    if (running_ != s) bytes_.push_back(s);
    running_ = s;
  }
  std::vector<uint8_t> bytes_;
  uint64_t now_ = 0;
  int running_ = -1;
};

struct CmfHeaderFields {
  uint16_t ticksPerQuarter = 0;
  uint16_t ticksPerSecond = 0;
  uint16_t basicTempo = 0;
  std::array<bool, 16> channelInUse{};
  // The header's texts; an empty one is not written (its offset stays 0).
  std::string title, composer, remarks;
};

// The longest texts the header takes: players keep the remarks in 32 bytes with the
// NUL; title and composer are bounded so that the music block's 16-bit offset always fits.
constexpr size_t kMaxRemarks = 31;
constexpr size_t kMaxTitle = 255;

// Why a text cannot go into the header (empty when it can): printable ASCII only, at
// most maxLength characters.
std::string HeaderTextProblem(std::string_view text, size_t maxLength);

// The whole file: 40-byte header, the texts (each NUL-terminated), the instrument
// records, then the music block.
std::vector<uint8_t> BuildCmf(const CmfHeaderFields& h, const std::vector<CmfInstrument>& instruments,
                              const std::vector<uint8_t>& music);
// The same, put in front of the music where it lies.
std::vector<uint8_t> BuildCmf(const CmfHeaderFields& h, const std::vector<CmfInstrument>& instruments,
                              std::vector<uint8_t>&& music);

}  // namespace tambrilo::rol2cmf
