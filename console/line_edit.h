// The reply line as it is typed: the bytes kept, what to echo for each key, and where the
// line ends. A pure model, so that the rules are tested without a terminal.
#pragma once
#include <string>
#include <vector>

#include "text/text.h"

namespace tambrilo {

inline constexpr size_t kMaxReplyBytes = 254;

struct EditKeys {
  unsigned char erase = 0x7F;  // the terminal's erase character, besides DEL and ^H
  unsigned char kill = 0x15;   // the terminal's kill character: erase the whole reply
};

struct LineState {
  Text bytes;                  // the reply so far
  std::vector<size_t> starts;  // byte offset where each character begins
};

enum class EditResult {
  Continue,   // keep reading
  Bell,       // the key was refused (no room, nothing to erase)
  Done,       // Enter: the line is complete
  Interrupt,  // Ctrl-C: the program is to stop at once
  Suspend,    // Ctrl-Z: the program is to stop until it is continued
};

struct EditStep {
  EditResult result = EditResult::Continue;
  bool erased = false;  // characters were removed: the echo must be redrawn
  Text echo;            // bytes to show for the key (when nothing was erased)
};

// Applies one whole key to the line.
EditStep ApplyKey(LineState& line, const Text& key, const EditKeys& keys);

// A reply read from a file or a pipe, a byte at a time up to LF: a CR just before the
// LF is dropped, and at most kMaxReplyBytes are kept.
class StreamReply {
 public:
  // Takes one byte of the line; false for the LF that ends it.
  bool Add(unsigned char b);
  Text Line() const;

 private:
  Text bytes_;
  bool overflow_ = false;
};

// Screen columns that text takes when it starts at column `start` (tabs to multiples of
// eight, wide letters two, control bytes none).
int DisplayWidth(const Text& text, int start = 0);

// The row below the first on which the cursor stands once text is written from the
// start of a row `columns` wide, wrapping as terminals do: a wide letter that does not
// fit the end of a row goes whole to the next, and a full row keeps the cursor until
// the next letter comes.
int CursorRow(const Text& text, int columns);

// The first field of a reply line: leading blanks skipped, then a quoted field (up to
// the next quote, or the end), or the bytes up to the first comma.
Text FirstField(const Text& line);

}  // namespace tambrilo
