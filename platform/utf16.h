// UTF-8, the programs' own text, to and from UTF-16, the Windows API's: names, the
// environment, the console's keys and output. Bytes that are no UTF-8 and halves of a
// surrogate pair that stand alone become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tambrilo::platform {

std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);
// One code point as UTF-8 (U+FFFD for a surrogate or a value beyond U+10FFFF).
std::string Utf8FromCodePoint(char32_t cp);

}  // namespace tambrilo::platform
