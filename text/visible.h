// Text taken from files (names on disk, names inside songs) shown on a terminal: a
// control byte in it could move the cursor, change the title or switch modes, so each
// is replaced by a visible '?'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambrilo::text {

// `text` with every control character replaced by '?': C0 (0x00-0x1F), DEL (0x7F) and
// C1 (U+0080-U+009F), both as UTF-8 (C2 80-C2 9F, one '?' for the pair) and as the
// bare bytes 0x80-0x9F that a Latin-1 terminal takes as controls. Valid UTF-8 and
// other bytes pass unchanged.
std::string Visible(std::string_view text);

// The screen columns `text` (already made visible) takes, read as UTF-8: each letter's
// columns by the one rule of portable/char_width.h (wide CJK letters two, combining
// accents none, in every locale), one for each byte that is no letter.
size_t ScreenColumns(std::string_view text);

}  // namespace tambrilo::text
