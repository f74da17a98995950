#include "console/keys.h"

#include "platform/utf16.h"
#include "text/utf8.h"

namespace tambrilo {

namespace {

constexpr unsigned char kEsc = 0x1B;

bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

KeyState ClassifyKey(std::string_view bytes) {
  if (bytes.empty()) return KeyState::Incomplete;
  if (bytes.size() >= kMaxKeyLength) return KeyState::Complete;
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char first = at(0);

  if (first == kEsc) {
    if (bytes.size() == 1) return KeyState::Incomplete;
    unsigned char second = at(1);
    if (second == 'O') return bytes.size() >= 3 ? KeyState::Complete : KeyState::Incomplete;
    if (second != '[') return KeyState::Complete;  // Alt plus a key
    // CSI: parameters and intermediates, then one final byte. The Linux console's
    // F1..F5 are ESC [ [ A..E.
    if (bytes.size() == 2) return KeyState::Incomplete;
    if (at(2) == '[') return bytes.size() >= 4 ? KeyState::Complete : KeyState::Incomplete;
    for (size_t i = 2; i < bytes.size(); ++i) {
      unsigned char b = at(i);
      if (IsFinalByte(b)) return KeyState::Complete;
      if (b < 0x20 || b > 0x3F) return KeyState::Complete;  // not a sequence after all
    }
    return KeyState::Incomplete;
  }

  // A letter cut short ends before the byte that cannot go on with it, so that an Enter
  // or an erase typed there still acts as itself.
  const text::Utf8Char letter = text::DecodeUtf8(bytes);
  if (letter.kind == text::Utf8Kind::Unfinished) return KeyState::Incomplete;
  if (letter.kind == text::Utf8Kind::Broken && letter.length < bytes.size()) return KeyState::EndedBefore;
  return KeyState::Complete;
}

Text ConsoleKeyDecoder::Take(char16_t character, unsigned char scanCode) {
  const char16_t high = high_;
  high_ = 0;
  if (character == 0) return Text{'\0', static_cast<char>(scanCode)};
  if (character >= 0xD800 && character <= 0xDBFF) {
    high_ = character;
    return {};
  }
  if (character >= 0xDC00 && character <= 0xDFFF && high != 0)
    return platform::Utf8FromCodePoint(0x10000 + ((high - 0xD800) << 10) + (character - 0xDC00));
  return platform::Utf8FromCodePoint(character);
}

}  // namespace tambrilo
