// The platform's pure parts, which the Windows sources rest on: UTF-8 to and from
// UTF-16, and the command line a Windows program splits back into its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spawn.h"
#include "platform/utf16.h"

using namespace tambrilo;

namespace {

TEST(Utf16, RoundTripsEveryPlaneAndReplacesWhatIsNoText) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"SONG.ROL", u"SONG.ROL"},
      {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9f\x8e\xb5", u"\U0001F3B5"},
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(platform::Utf16FromUtf8(utf8), utf16) << utf8;
    EXPECT_EQ(platform::Utf8FromUtf16(utf16), utf8) << utf8;
  }
  // A stray continuation byte, a cut sequence, an overlong form, an encoded surrogate.
  EXPECT_EQ(platform::Utf16FromUtf8("A\x80" "B"), u"A\uFFFDB");
  EXPECT_EQ(platform::Utf16FromUtf8("A\xe2\x82"), u"A\uFFFD\uFFFD");
  EXPECT_EQ(platform::Utf16FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");
  EXPECT_EQ(platform::Utf16FromUtf8("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
  // Halves of a pair standing alone.
  EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, char16_t(0xD83C)) + u"A"), "\xef\xbf\xbd" "A");
  EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, char16_t(0xDFB5))), "\xef\xbf\xbd");
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"cmd.exe", "/C", "CAPSON"}, "cmd.exe /C CAPSON"},
      {{"C:\\windows\\system32\\cmd.exe", "/C", "COPY A.ROL A.XXX"},
       "C:\\windows\\system32\\cmd.exe /C \"COPY A.ROL A.XXX\""},
      {{"C:\\Program Files\\x.exe"}, "\"C:\\Program Files\\x.exe\""},
      {{"a", ""}, "a \"\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
      {{"dir\\ x\\"}, "\"dir\\ x\\\\\""},
      {{"back\\slash"}, "back\\slash"},
  };
  for (const auto& [argv, line] : cases) EXPECT_EQ(platform::WindowsCommandLine(argv), line) << line;
}

}  // namespace
