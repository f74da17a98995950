// Every control sequence the console sends to the terminal. terminfo's entry for the
// terminal is used when there is one, and nothing is sent for a capability it lacks
// (a dumb terminal); these ANSI forms serve a terminal that terminfo does not know.
#pragma once
#include <string>

namespace tambrilo {

namespace seq {
inline constexpr char kPlainAttributes[] = "\x1b[0m";  // sgr0: default colours, no bold
inline constexpr char kClearScreen[] = "\x1b[H\x1b[2J"; // clear: cursor home, erase all
inline constexpr char kClearToEnd[] = "\x1b[J";         // ed: erase below the cursor
inline constexpr char kCursorUp[] = "\x1b[%dA";         // cuu: up %d rows
inline constexpr char kBell[] = "\a";                   // bel
}  // namespace seq

// The terminal's own string for a terminfo capability (padding removed); empty when the
// terminal lacks it; fallback when terminfo does not know the terminal.
std::string Capability(const char* name, const char* fallback);
// The same for a capability that takes one number (cuu).
std::string Capability(const char* name, const char* fallback, int arg);

}  // namespace tambrilo
