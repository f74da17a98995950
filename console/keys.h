// Telling where one key ends in the bytes a terminal sends. A function or cursor key
// arrives as several bytes (F1 as ESC O P, Up as ESC [ A), a non-ASCII letter as a UTF-8
// sequence; each is taken whole, so none of its bytes is left for the next read.
#pragma once
#include <string_view>

#include "text/text.h"

namespace tambrilo {

enum class KeyState {
  Complete,     // the bytes are one whole key
  Incomplete,   // more bytes belong to it; wait a short time for them
  EndedBefore,  // the last byte cannot go on with the key: the key is the bytes before
                // it (a UTF-8 letter cut short), and that byte starts the next key
};

// The bytes read so far, starting at the first byte of a key, each added while the key
// was Incomplete.
KeyState ClassifyKey(std::string_view bytes);

// How long a partial key waits for its next byte before it is taken as it stands
// (a lone Escape, or a sequence cut short). Terminals send a sequence in one burst.
inline constexpr int kKeyByteTimeoutMs = 50;
// A key is never longer than this; anything longer is cut into separate keys.
inline constexpr size_t kMaxKeyLength = 16;

// The Windows console gives keys as events: a UTF-16 character, or none (0) with the
// key's scan code. Each becomes the bytes a DOS program read for it: a character as
// UTF-8, the two halves of a surrogate pair joined; a key without a character (F1, the
// arrows) in DOS's two-byte form, 00h and the scan code.
class ConsoleKeyDecoder {
 public:
  // The key's bytes; empty while the first half of a pair waits for its second.
  Text Take(char16_t character, unsigned char scanCode);

 private:
  char16_t high_ = 0;
};

}  // namespace tambrilo
