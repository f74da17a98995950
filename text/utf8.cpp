#include "text/utf8.h"

namespace tambrilo::text {

namespace {

// The bytes allowed second after a lead byte: the ranges that rule out overlong forms
// (E0, F0), surrogates (ED) and values beyond U+10FFFF (F4).
bool AllowedSecond(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return (b & 0xC0) == 0x80;
  }
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view bytes) {
  Utf8Char out;
  if (bytes.empty()) {
    out.kind = Utf8Kind::Unfinished;
    return out;
  }
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) {
    out.kind = Utf8Kind::Letter;
    out.length = 1;
    out.codePoint = lead;
    return out;
  }
  size_t want = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    want = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    want = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    want = 4;
    cp = lead & 0x07;
  } else {
    out.length = 1;  // Broken: no character starts with this byte
    return out;
  }
  for (size_t i = 1; i < want; ++i) {
    if (i == bytes.size()) {
      out.kind = Utf8Kind::Unfinished;
      out.length = i;
      return out;
    }
    const unsigned char b = at(i);
    if (i == 1 ? !AllowedSecond(lead, b) : (b & 0xC0) != 0x80) {
      out.length = i;  // Broken: the valid start before b
      return out;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  out.kind = Utf8Kind::Letter;
  out.length = want;
  out.codePoint = cp;
  return out;
}

}  // namespace tambrilo::text
