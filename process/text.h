// Text: a byte string stored unchanged (no character set, no terminator). Equality is
// byte-for-byte; std::string gives exactly that, with embedded NULs kept.
#pragma once
#include <string>

namespace tambrilo {

using Text = std::string;

}  // namespace tambrilo
