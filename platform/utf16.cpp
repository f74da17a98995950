/*
 * Converts text one code point at a time: Utf16FromUtf8 takes them from Decode, and Utf8FromUtf16
 * joins surrogate pairs and hands each result to Utf8FromCodePoint. Bad input is replaced, not
 * refused, so neither conversion reports an error.
 */
#include "platform/utf16.h"

#include "text/utf8.h"

namespace tambrilo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at the start of s, taking *length bytes: a letter whole, else U+FFFD
// for its first byte alone.
char32_t Decode(std::string_view s, size_t* length) {
  const text::Utf8Char letter = text::DecodeUtf8(s);
  // Taking one byte keeps the loop in Utf16FromUtf8 moving past bad input and lets it try again at
  // the next byte.
  if (letter.kind != text::Utf8Kind::Letter) {
    *length = 1;
    return kReplacement;
  }
  *length = letter.length;
  return letter.codePoint;
}

}  // namespace

std::string Utf8FromCodePoint(char32_t cp) {
  // Surrogate halves that Utf8FromUtf16 could not pair are replaced here.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives the bytes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t n;
    const char32_t cp = Decode(utf8.substr(i), &n);
    i += n;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its low ten, 0x200,
      // give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high half at the very end fails the bound check before utf16[i + 1] is read, and goes on
    // alone.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    out += Utf8FromCodePoint(cp);
  }
  return out;
}

}  // namespace tambrilo::platform
