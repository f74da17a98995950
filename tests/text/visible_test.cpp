// Text from files made safe for the terminal, and its width in screen columns.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "text/visible.h"

using namespace tambrilo;

namespace {

TEST(Visible, ControlBytesBecomeQuestionMarksAndTextStays) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"SONG.ROL", "SONG.ROL"},
      {"", ""},
      {std::string("a\0b", 3), "a?b"},
      {"\x1b[?1000h", "?[?1000h"},                   // C0: ESC
      {"tab\tnl\ncr\r", "tab?nl?cr?"},
      {"del\x7f", "del?"},
      {"\xc2\x9b" "2J", "?2J"},                       // C1 CSI in UTF-8: one mark for the pair
      {"\xc2\x80\xc2\x9f", "??"},
      {"\x9b" "2J\x9d" "0;t\x07", "?2J?0;t?"},      // C1 as Latin-1 bytes
      {"caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97", "caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97"},  // UTF-8 kept
      {"\xc4\x9b", "\xc4\x9b"},                       // a continuation byte in 80-9F within a character
      {"\xc2\xa0\xc2", "\xc2\xa0\xc2"},               // NBSP kept; a cut sequence's lead byte kept
      {"\xe6\xbc\x9b", "\xe6\xbc\x9b"},
      {"\xe6\x9b", "\xe6?"},                          // cut: the lone 9B is a C1 control again
      {"\xc0\x9b\xed\xa0\x80", "\xc0?\xed\xa0?"},  // overlong and surrogate forms are no UTF-8
      {"\xe9t\xe9", "\xe9t\xe9"},                     // Latin-1 letters pass
  };
  for (const Case& c : cases) EXPECT_EQ(text::Visible(c.in), c.out) << c.in;
}

// The locale's widths where it gives them, the project's table where it gives none
// (the C locale knows no letter beyond ASCII): the same columns in both.
TEST(Visible, ScreenColumnsAreTheSameInEveryLocale) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  struct Case {
    std::string text;
    size_t columns;
  } cases[] = {
      {"SONG.ROL", 8},
      {"caf\xc3\xa9", 4},
      {"\xe6\xbc\xa2\xe5\xad\x97.ROL", 8},  // two wide characters
      {"e\xcc\x81t\xc3\xa9", 3},              // a combining accent takes no column
      {"\xf0\x9f\x8e\xb5", 2},               // a wide emoji beyond the BMP
      {"a\xff" "b", 3},                       // a byte that is no character: one cell
      {"\xe0\x80\xaf", 3},                    // an overlong form: three such bytes
      {"\xed\xa0\x80", 3},                    // a surrogate: the same
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    if (std::setlocale(LC_CTYPE, locale) == nullptr) continue;
    for (const Case& c : cases) EXPECT_EQ(text::ScreenColumns(c.text), c.columns) << locale << " " << c.text;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
