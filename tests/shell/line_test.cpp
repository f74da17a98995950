#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line.h"

namespace {

using doscmd::LineError;
using doscmd::parse_line;

std::vector<std::string> texts(const doscmd::ParsedLine& p) {
  std::vector<std::string> out;
  for (const auto& w : p.words) out.push_back(w.text);
  return out;
}

TEST(Line, SplitsAtBlanksAndTabsAndRemovesQuotePairs) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"DIR .ROL /w", {"DIR", ".ROL", "/w"}},
      {"ROL2CMF SONG.XXX /B1238.BNK", {"ROL2CMF", "SONG.XXX", "/B1238.BNK"}},
      {"  copy\tA.ROL   A.XXX  ", {"copy", "A.ROL", "A.XXX"}},
      {"", {}},
      {" \t ", {}},
      {"COPY \"my song.rol\" x", {"COPY", "my song.rol", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"echo \"a>b|c&d<e\"", {"echo", "a>b|c&d<e"}},
      {"x,y;z=w", {"x,y;z=w"}},  // DOS separators other than blanks stay in the word
      {"%PATH% !x! ^a", {"%PATH%", "!x!", "^a"}},  // no expansion, no escapes
  };
  for (const auto& c : cases) {
    const auto p = parse_line(c.line);
    EXPECT_EQ(p.error, LineError::none) << c.line;
    EXPECT_EQ(texts(p), c.words) << c.line;
  }
}

TEST(Line, WordOffsetsCoverTheTypedText) {
  const std::string line = "ECHO  \"a  b\"  c";
  const auto p = parse_line(line);
  ASSERT_EQ(p.words.size(), 3u);
  EXPECT_EQ(line.substr(p.words[1].begin, p.words[1].end - p.words[1].begin), "\"a  b\"");
  EXPECT_TRUE(p.words[1].quoted);
  EXPECT_FALSE(p.words[2].quoted);
  EXPECT_EQ(p.words[0].end, 4u);
}

TEST(Line, RefusesOperatorsOutsideQuotes) {
  struct Case {
    const char* line;
    char op;
  } cases[] = {
      {"COPY SONG.ROL A>B.XXX", '>'}, {"DEL X|Y", '|'},      {"dir & del *.*", '&'},
      {"prog < in", '<'},             {"a \"q\" >> b", '>'}, {"\"x\"|y", '|'},
  };
  for (const auto& c : cases) {
    const auto p = parse_line(c.line);
    EXPECT_EQ(p.error, LineError::operator_char) << c.line;
    EXPECT_EQ(p.offending, c.op) << c.line;
    EXPECT_TRUE(p.words.empty()) << c.line;
    EXPECT_NE(doscmd::describe(p).find(c.op), std::string::npos);
  }
}

TEST(Line, RefusesBrokenLines) {
  EXPECT_EQ(parse_line("COPY \"A.ROL B").error, LineError::unbalanced_quote);
  EXPECT_EQ(parse_line("DEL A.ROL\nDEL *.*").error, LineError::control_char);
  EXPECT_EQ(parse_line("DEL A.ROL\r").error, LineError::control_char);
  EXPECT_EQ(parse_line("DIR \x1b[2J").error, LineError::control_char);
  EXPECT_EQ(parse_line(std::string(doscmd::max_line_length, 'a')).error, LineError::none);
  EXPECT_EQ(parse_line(std::string(doscmd::max_line_length + 1, 'a')).error, LineError::too_long);
}

TEST(Line, SwitchesAreSlashAndAKnownLetter) {
  const auto p = parse_line("DIR /w /W /x /B1238.BNK /home/a \"/W\" / //");
  ASSERT_EQ(p.words.size(), 9u);
  const bool expected[] = {false, true, true, false, false, false, false, false, false};
  for (size_t i = 0; i < p.words.size(); ++i)
    EXPECT_EQ(doscmd::is_switch(p.words[i], "W"), expected[i]) << p.words[i].text;
  EXPECT_TRUE(doscmd::is_switch(p.words[3], "WX"));
}

}  // namespace
