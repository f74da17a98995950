#include "line_edit.h"

#include <cwchar>

#include "keys.h"

namespace {

constexpr unsigned char kEnterCr = 0x0D, kEnterLf = 0x0A, kCtrlC = 0x03, kCtrlZ = 0x1A,
                        kBackspace = 0x08, kDel = 0x7F, kTab = 0x09, kEsc = 0x1B;

// Decodes one UTF-8 character; returns 0 when the bytes are not one.
char32_t DecodeUtf8(const Text& key) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(key[i]); };
  size_t n = key.size();
  if (n == 2 && b(0) >= 0xC2 && b(0) <= 0xDF) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (n == 3 && (b(0) & 0xF0) == 0xE0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if (n == 4 && (b(0) & 0xF8) == 0xF0)
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return 0;
}

// Columns one character takes at column `column`.
int CharWidth(const Text& ch, int column) {
  unsigned char first = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) {
    if (first == kTab) return 8 - column % 8;
    if (first < 0x20 || first == kDel) return 0;
    return 1;
  }
  char32_t cp = DecodeUtf8(ch);
  if (cp == 0) return 1;
  int w = wcwidth(static_cast<wchar_t>(cp));
  return w < 0 ? 1 : w;
}

// Splits text into characters as ClassifyKey sees them.
template <typename F>
void ForEachChar(const Text& text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 1;
    while (i + len < text.size() && ClassifyKey(std::string_view(text).substr(i, len)) == KeyState::Incomplete &&
           static_cast<unsigned char>(text[i]) != kEsc)
      ++len;
    f(text.substr(i, len));
    i += len;
  }
}

}  // namespace

int DisplayWidth(const Text& text, int start) {
  int column = start;
  ForEachChar(text, [&](const Text& ch) { column += CharWidth(ch, column); });
  return column - start;
}

EditStep ApplyKey(LineState& line, const Text& key, const EditKeys& keys) {
  EditStep step;
  if (key.empty()) return step;
  unsigned char first = static_cast<unsigned char>(key[0]);
  if (key.size() == 1) {
    if (first == kEnterCr || first == kEnterLf) {
      step.result = EditResult::Done;
      return step;
    }
    if (first == kCtrlC) {
      step.result = EditResult::Interrupt;
      return step;
    }
    if (first == kCtrlZ) {
      step.result = EditResult::Suspend;
      return step;
    }
    if (first == keys.erase || first == kDel || first == kBackspace) {
      if (line.starts.empty()) {
        step.result = EditResult::Bell;
        return step;
      }
      line.bytes.resize(line.starts.back());
      line.starts.pop_back();
      step.erased = true;
      return step;
    }
    if (first == keys.kill) {
      step.erased = !line.bytes.empty();
      line = LineState{};
      return step;
    }
    // Other control bytes would upset the screen and no file name holds them.
    if ((first < 0x20 && first != kTab) || first == kDel) return step;
  } else if (first == kEsc) {
    return step;  // cursor and function keys do nothing here
  }
  if (line.bytes.size() + key.size() > kMaxReplyBytes) {
    step.result = EditResult::Bell;
    return step;
  }
  line.starts.push_back(line.bytes.size());
  line.bytes += key;
  step.echo = key;
  return step;
}

Text FirstField(const Text& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size()) return {};
  if (line[i] == '"') {
    size_t close = line.find('"', i + 1);
    return line.substr(i + 1, close == Text::npos ? Text::npos : close - i - 1);
  }
  size_t comma = line.find(',', i);
  return line.substr(i, comma == Text::npos ? Text::npos : comma - i);
}
