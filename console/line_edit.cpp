#include "line_edit.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "char_width.h"
#include "keys.h"

namespace tambrilo {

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

// Columns of a character that the locale cannot measure (the C locale knows no letter
// beyond ASCII): combining accents none, the East Asian wide ranges two, the rest one.
int FallbackWidth(char32_t cp) {
  static constexpr std::pair<char32_t, char32_t> kCombining[] = {
      {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (auto [lo, hi] : kCombining)
    if (cp >= lo && cp <= hi) return 0;
  for (auto [lo, hi] : kWide)
    if (cp >= lo && cp <= hi) return 2;
  return 1;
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
  int w = tambrilo::LocaleCharWidth(static_cast<wchar_t>(cp));
  return w < 0 ? FallbackWidth(cp) : w;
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

int CursorRow(const Text& text, int columns) {
  int row = 0, column = 0;
  bool pending = false;  // the row is full; the next letter starts the next row
  ForEachChar(text, [&](const Text& ch) {
    const int w = CharWidth(ch, column);
    if (ch[0] == kTab) {
      if (!pending) column = std::min(column + w, columns - 1);
      return;
    }
    if (w == 0) return;
    if (pending || column + w > columns) {
      ++row;
      column = 0;
      pending = false;
    }
    column += w;
    if (column >= columns) pending = true;
  });
  return row;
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
  } else if (first == kEsc || first == 0x00) {
    return step;  // cursor and function keys (DOS's 00h form too) do nothing here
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

bool StreamReply::Add(unsigned char b) {
  if (b == kEnterLf) return false;
  if (bytes_.size() <= kMaxReplyBytes) bytes_ += static_cast<char>(b);
  else overflow_ = true;
  return true;
}

Text StreamReply::Line() const {
  Text line = bytes_;
  if (!line.empty() && line.back() == '\r' && !overflow_) line.pop_back();
  if (line.size() > kMaxReplyBytes) line.resize(kMaxReplyBytes);
  return line;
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

}  // namespace tambrilo
