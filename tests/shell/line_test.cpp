/*
 * Checks how ParseLine cuts a typed command line into words and when it refuses the line. Each
 * word carries its text without the quotes, its place in the line and whether it was quoted, and
 * IsSwitch judges such a word. A refused line gives an error and, for an operator, the character
 * at fault, which Describe puts into its message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/line.h"

using namespace tambrilo;

namespace {

using doscmd::LineError;
using doscmd::ParseLine;

std::vector<std::string> Texts(const doscmd::ParsedLine& p) {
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
      {"x,y;z=w", {"x,y;z=w"}},                    // DOS separators other than blanks stay in the word
      {"%PATH% !x! ^a", {"%PATH%", "!x!", "^a"}},  // no expansion, no escapes
  };
  for (const auto& c : cases) {
    const auto p = ParseLine(c.line);
    EXPECT_EQ(p.error, LineError::None) << c.line;
    EXPECT_EQ(Texts(p), c.words) << c.line;
  }
}

TEST(Line, WordOffsetsCoverTheTypedText) {
  const std::string line = "ECHO  \"a  b\"  c";
  const auto p = ParseLine(line);
  ASSERT_EQ(p.words.size(), 3u);
  // The second word spans 6 to 12: begin is on the opening quote and end is one past the closing
  // one, so the slice still has the quotes that the word's text lacks.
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
      {"COPY SONG.ROL A>B.XXX", '>'}, {"DEL X|Y", '|'}, {"dir & del *.*", '&'}, {"prog < in", '<'},
      {"a \"q\" >> b", '>'},          {"\"x\"|y", '|'},
  };
  for (const auto& c : cases) {
    const auto p = ParseLine(c.line);
    EXPECT_EQ(p.error, LineError::OperatorChar) << c.line;
    EXPECT_EQ(p.offending, c.op) << c.line;
    // No words come back even where whole ones precede the operator, as dir does in "dir & del
    // *.*".
    EXPECT_TRUE(p.words.empty()) << c.line;
    EXPECT_NE(doscmd::Describe(p).find(c.op), std::string::npos);
  }
}

TEST(Line, RefusesBrokenLines) {
  EXPECT_EQ(ParseLine("COPY \"A.ROL B").error, LineError::UnbalancedQuote);
  EXPECT_EQ(ParseLine("DEL A.ROL\nDEL *.*").error, LineError::ControlChar);
  EXPECT_EQ(ParseLine("DEL A.ROL\r").error, LineError::ControlChar);
  EXPECT_EQ(ParseLine("DIR \x1b[2J").error, LineError::ControlChar);
  EXPECT_EQ(ParseLine(std::string(doscmd::kMaxLineLength, 'a')).error, LineError::None);
  EXPECT_EQ(ParseLine(std::string(doscmd::kMaxLineLength + 1, 'a')).error, LineError::TooLong);
}

TEST(Line, SwitchesAreSlashAndAKnownLetter) {
  const auto p = ParseLine("DIR /w /W /x /B1238.BNK /home/a \"/W\" / //");
  ASSERT_EQ(p.words.size(), 9u);
  // The second argument lists the known letters, matched in either case. The seventh word is /W
  // too but was quoted, and /B1238.BNK has more than one character after its slash; /x becomes a
  // switch once X is listed.
  const bool expected[] = {false, true, true, false, false, false, false, false, false};
  for (size_t i = 0; i < p.words.size(); ++i)
    EXPECT_EQ(doscmd::IsSwitch(p.words[i], "W"), expected[i]) << p.words[i].text;
  EXPECT_TRUE(doscmd::IsSwitch(p.words[3], "WX"));
}

}  // namespace
