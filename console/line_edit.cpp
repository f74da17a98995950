/*
 * Edits a typed reply held as bytes plus the offset where each character starts, and measures how
 * text falls on the screen. ApplyKey writes nothing itself: the caller acts on the returned
 * EditStep, showing the echo or redrawing after an erase. StreamReply gathers redirected input
 * under the same byte limit, and FirstField cuts the wanted field from either kind of line.
 */
#include "console/line_edit.h"

#include <algorithm>

#include "text/char_width.h"
#include "text/utf8.h"

namespace tambrilo {

namespace {

constexpr unsigned char kEnterCr = 0x0D, kEnterLf = 0x0A, kCtrlC = 0x03, kCtrlZ = 0x1A,
                        kBackspace = 0x08, kDel = 0x7F, kTab = 0x09, kEsc = 0x1B;

// Columns one character takes at column `column`.
int CharWidth(const Text& ch, int column) {
  unsigned char first = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) {
    // To the next multiple of eight: at column 5 a tab takes 3, at column 8 a full 8.
    if (first == kTab) return 8 - column % 8;
    if (first < 0x20 || first == kDel) return 0;
    return 1;
  }
  const text::Utf8Char letter = text::DecodeUtf8(ch);
  // Bytes that are no letter show as one mark.
  if (letter.kind != text::Utf8Kind::Letter) return 1;
  return text::CharColumns(letter.codePoint);
}

// Splits text into letters; bytes that are none go as the decoder cuts them.
template <typename F>
void ForEachChar(const Text& text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    // At least one byte is taken each time, so the loop always advances and CharWidth never gets
    // an empty string.
    const size_t len = std::max<size_t>(1, text::DecodeUtf8(std::string_view(text).substr(i)).length);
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
      // A tab stops at the last column and never wraps: from column 76 of 80 it lands on 79, not
      // 80.
      if (!pending) column = std::min(column + w, columns - 1);
      return;
    }
    if (w == 0) return;
    // With 80 columns, a wide letter at column 79 would need 81, so it opens the next row.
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
    // Tested after Enter, Ctrl-C and Ctrl-Z, which therefore keep their meaning even if the
    // terminal's erase character is one of them.
    if (first == keys.erase || first == kDel || first == kBackspace) {
      if (line.starts.empty()) {
        step.result = EditResult::Bell;
        return step;
      }
      // Cuts at the last character's start, so a letter of several bytes goes whole.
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
  // A key is refused whole: at 253 bytes a two-byte letter rings the bell, and no half letter is
  // stored.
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
  // One byte beyond the limit is kept, so that a CR after exactly 254 bytes can still be
  // recognised and dropped by Line.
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
    // Commas inside the quotes stay; without a closing quote the rest of the line is taken.
    return line.substr(i + 1, close == Text::npos ? Text::npos : close - i - 1);
  }
  size_t comma = line.find(',', i);
  return line.substr(i, comma == Text::npos ? Text::npos : comma - i);
}

}  // namespace tambrilo
