// Text from files made safe for the terminal, and its width in screen columns.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "visible.h"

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

TEST(Visible, ScreenColumnsFollowTheLocale) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  struct Case {
    std::string text;
    size_t utf8, plain;
  } cases[] = {
      {"SONG.ROL", 8, 8},
      {"caf\xc3\xa9", 4, 4},
      {"\xe6\xbc\xa2\xe5\xad\x97.ROL", 8, 6},  // two wide characters
      {"a\xff" "b", 3, 3},                     // a byte that is no character: one cell
  };
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Case& c : cases) EXPECT_EQ(text::ScreenColumns(c.text), c.utf8) << c.text;
  std::setlocale(LC_CTYPE, "C");
  for (const Case& c : cases) EXPECT_EQ(text::ScreenColumns(c.text), c.plain) << c.text;
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
