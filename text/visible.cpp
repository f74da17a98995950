#include "visible.h"

#include <cwchar>

#include "char_width.h"

namespace tambrilo::text {
namespace {

// The length of the valid UTF-8 sequence at the start of `s` (shortest form, no
// surrogates, at most U+10FFFF), or 0; its code point in *cp.
size_t Utf8Sequence(std::string_view s, char32_t* cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  size_t n = 0;
  char32_t c = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, c = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, c = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, c = lead & 0x07, least = 0x10000;
  else return 0;
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) {
      out.push_back('?');
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t n = u >= 0x80 ? Utf8Sequence(text.substr(i), &cp) : 0;
    if (n == 0) {
      out.push_back(text[i++]);  // ASCII, or a byte that is no UTF-8: printable in Latin-1
    } else {
      if (cp >= 0x80 && cp <= 0x9F) out.push_back('?');
      else out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

size_t ScreenColumns(std::string_view text) {
  size_t columns = 0;
  std::mbstate_t state{};
  const bool multibyte = MB_CUR_MAX > 1;
  for (size_t i = 0; i < text.size();) {
    if (!multibyte) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++columns;
      ++i;
      continue;
    }
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      // Not a character in this locale: the terminal shows one cell for the byte.
      state = std::mbstate_t{};
      ++columns;
      ++i;
      continue;
    }
    const int w = tambrilo::LocaleCharWidth(wc);
    columns += w < 0 ? 1 : static_cast<size_t>(w);
    i += n;
  }
  return columns;
}

}  // namespace tambrilo::text
