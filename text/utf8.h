// The one UTF-8 decoder: the console's keys and reply line, the text shown from files
// and the Windows sources' UTF-16 all read UTF-8 through it, so that they agree on what
// one letter is. Only the shortest form of a code point up to U+10FFFF, never a
// surrogate, counts as a letter; anything else is told apart as a sequence still open
// or as broken bytes, as Unicode's "maximal subpart" rule cuts them.
#pragma once

#include <cstddef>
#include <string_view>

namespace tambrilo::text {

enum class Utf8Kind {
  Letter,      // a whole character: `length` bytes, `codePoint`
  Unfinished,  // all of the bytes are a valid start of a character that needs more
  Broken,      // `length` bytes (at least 1) that are no character and start none
};

struct Utf8Char {
  Utf8Kind kind = Utf8Kind::Broken;
  size_t length = 0;
  char32_t codePoint = 0;
};

// The character at the start of `bytes`. An ASCII byte is a letter of its own (control
// bytes included). For a byte that no character starts with (a continuation byte, 0xC0,
// 0xC1, 0xF5..0xFF) the broken part is that byte; for a valid start that the next byte cannot
// continue (an overlong form, a surrogate, a value beyond U+10FFFF, a byte that is no
// continuation byte) it is the bytes before that next byte. Empty bytes are Unfinished.
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace tambrilo::text
