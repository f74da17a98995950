#include "text/visible.h"

#include "text/char_width.h"
#include "text/utf8.h"

namespace tambrilo::text {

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
    const Utf8Char letter = u >= 0x80 ? DecodeUtf8(text.substr(i)) : Utf8Char{};
    if (letter.kind != Utf8Kind::Letter) {
      out.push_back(text[i++]);  // ASCII, or a byte that is no UTF-8: printable in Latin-1
    } else {
      if (letter.codePoint >= 0x80 && letter.codePoint <= 0x9F) out.push_back('?');
      else out.append(text.substr(i, letter.length));
      i += letter.length;
    }
  }
  return out;
}

size_t ScreenColumns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const Utf8Char letter = DecodeUtf8(text.substr(i));
    if (letter.kind != Utf8Kind::Letter) {
      ++columns;  // a byte that is no letter: the terminal shows one cell for it
      ++i;
      continue;
    }
    columns += static_cast<size_t>(text::CharColumns(letter.codePoint));
    i += letter.length;
  }
  return columns;
}

}  // namespace tambrilo::text
