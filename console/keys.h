// Telling where one key ends in the bytes a terminal sends. A function or cursor key
// arrives as several bytes (F1 as ESC O P, Up as ESC [ A), a non-ASCII letter as a UTF-8
// sequence; each is taken whole, so none of its bytes is left for the next read.
#pragma once
#include <string_view>

enum class KeyState {
  Complete,    // the bytes are one whole key
  Incomplete,  // more bytes belong to it; wait a short time for them
};

// The bytes read so far, starting at the first byte of a key.
KeyState ClassifyKey(std::string_view bytes);

// How long a partial key waits for its next byte before it is taken as it stands
// (a lone Escape, or a sequence cut short). Terminals send a sequence in one burst.
inline constexpr int kKeyByteTimeoutMs = 50;
// A key is never longer than this; anything longer is cut into separate keys.
inline constexpr size_t kMaxKeyLength = 16;
