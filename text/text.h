// Text: a byte string stored unchanged (no character set, no terminator). Equality is
// byte-for-byte; std::string gives exactly that, with embedded NULs kept.
#pragma once
#include <string>

namespace tambrilo::text {

using Text = std::string;

}  // namespace tambrilo::text

namespace tambrilo {

// The front end's operations take and give Text by this name.
using text::Text;

}  // namespace tambrilo
