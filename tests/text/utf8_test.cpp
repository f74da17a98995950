// The one UTF-8 decoder: letters, sequences still open, and broken bytes cut as
// Unicode's maximal subparts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/utf8.h"

using namespace tambrilo;

namespace {

TEST(Utf8, TellsLettersOpenSequencesAndBrokenBytesApart) {
  using K = text::Utf8Kind;
  struct Case {
    std::string bytes;
    K kind;
    size_t length;
    char32_t codePoint;
  } cases[] = {
      {"A", K::Letter, 1, 'A'},
      {std::string(1, '\0'), K::Letter, 1, 0},
      {"\r", K::Letter, 1, '\r'},
      {"AB", K::Letter, 1, 'A'},         // one letter at a time
      {"\xc2\x80", K::Letter, 2, 0x80},  // the shortest forms at each edge
      {"\xdf\xbf", K::Letter, 2, 0x7FF},
      {"\xe0\xa0\x80", K::Letter, 3, 0x800},
      {"\xed\x9f\xbf", K::Letter, 3, 0xD7FF},
      {"\xee\x80\x80", K::Letter, 3, 0xE000},
      {"\xef\xbf\xbf", K::Letter, 3, 0xFFFF},
      {"\xf0\x90\x80\x80", K::Letter, 4, 0x10000},
      {"\xf4\x8f\xbf\xbf", K::Letter, 4, 0x10FFFF},
      {"\xc3\xa9\xc3", K::Letter, 2, 0xE9},
      {"", K::Unfinished, 0, 0},
      {"\xc3", K::Unfinished, 1, 0},
      {"\xe2\x82", K::Unfinished, 2, 0},
      {"\xf0\x9f\x8e", K::Unfinished, 3, 0},
      {"\x80", K::Broken, 1, 0},  // a continuation byte alone
      {"\xbf\xbf", K::Broken, 1, 0},
      {"\xc0\xaf", K::Broken, 1, 0},  // overlong '/': C0 and C1 start nothing
      {"\xc1\xbf", K::Broken, 1, 0},
      {"\xf5\x80\x80\x80", K::Broken, 1, 0},  // beyond U+10FFFF
      {"\xff", K::Broken, 1, 0},
      {"\xe0\x80\xaf", K::Broken, 1, 0},      // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", K::Broken, 1, 0},  // overlong four-byte form
      {"\xed\xa0\x80", K::Broken, 1, 0},      // surrogate U+D800
      {"\xed\xbf\xbf", K::Broken, 1, 0},
      {"\xf4\x90\x80\x80", K::Broken, 1, 0},  // U+110000
      {"\xc3\r", K::Broken, 1, 0},            // a control byte ends the letter
      {"\xe2\x82\r", K::Broken, 2, 0},
      {"\xf0\x9f\x8e\x15", K::Broken, 3, 0},
      {"\xe2\xc3\xa9", K::Broken, 1, 0},  // a new lead byte ends it too
  };
  for (const Case& c : cases) {
    const text::Utf8Char got = text::DecodeUtf8(c.bytes);
    EXPECT_EQ(got.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
    if (c.kind == K::Letter) {
      EXPECT_EQ(static_cast<uint32_t>(got.codePoint), static_cast<uint32_t>(c.codePoint))
          << testing::PrintToString(c.bytes);
    }
  }
}

// Every code point that UTF-8 can carry decodes back from its encoding.
TEST(Utf8, DecodesEveryScalarValue) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    std::string bytes;
    if (cp < 0x80) {
      bytes += static_cast<char>(cp);
    } else if (cp < 0x800) {
      bytes += static_cast<char>(0xC0 | (cp >> 6));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      bytes += static_cast<char>(0xE0 | (cp >> 12));
      bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (cp >> 18));
      bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    }
    const text::Utf8Char got = text::DecodeUtf8(bytes);
    const auto code = static_cast<uint32_t>(cp);
    ASSERT_EQ(got.kind, text::Utf8Kind::Letter) << std::hex << code;
    ASSERT_EQ(got.length, bytes.size()) << std::hex << code;
    ASSERT_EQ(static_cast<uint32_t>(got.codePoint), code);
    // Every shorter start is open, never broken or a letter.
    for (size_t n = 1; n < bytes.size(); ++n)
      ASSERT_EQ(text::DecodeUtf8(std::string_view(bytes).substr(0, n)).kind, text::Utf8Kind::Unfinished)
          << std::hex << code;
  }
}

}  // namespace
