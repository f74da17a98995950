// Little-endian reading with bounds checks and writing, shared by the ROL and BNK
// readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tambrilo::rol2cmf {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Size() const { return data_.size(); }
  size_t Pos() const { return pos_; }
  size_t Left() const { return data_.size() - pos_; }
  bool Has(size_t n) const { return n <= Left(); }
  void Seek(size_t p) { pos_ = p <= data_.size() ? p : data_.size(); }
  void Skip(size_t n) { pos_ += n <= Left() ? n : Left(); }

  // Callers check Has() first; these never read past the end. The bytes are taken
  // through one pointer, which compilers turn into a single load.
  uint8_t U8() { return Has(1) ? data_[pos_++] : 0; }
  uint16_t U16() {
    if (!Has(2)) return pos_ = data_.size(), 0;
    const uint8_t* p = data_.data() + pos_;
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32() {
    if (!Has(4)) return pos_ = data_.size(), 0;
    const uint8_t* p = data_.data() + pos_;
    pos_ += 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A fixed-size text field: the characters before the first NUL.
  std::string Text(size_t n) { return std::string(TextView(n)); }
  // The same, pointing into the data.
  std::string_view TextView(size_t n) {
    size_t take = n <= Left() ? n : Left();
    const char* p = reinterpret_cast<const char*>(data_.data() + pos_);
    size_t len = 0;
    while (len < take && p[len] != '\0') ++len;
    pos_ += take;
    return std::string_view(p, len);
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class ByteWriter {
 public:
  std::vector<uint8_t> out;
  size_t Pos() const { return out.size(); }
  void U8(unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) { U8(v & 0xFF), U8(v >> 8 & 0xFF); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  // A fixed-size text field, NUL-padded (a longer text is cut to n bytes).
  void Text(std::string_view s, size_t n) {
    for (size_t i = 0; i < n; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void Zeros(size_t n) { out.insert(out.end(), n, 0); }
};

}  // namespace tambrilo::rol2cmf
