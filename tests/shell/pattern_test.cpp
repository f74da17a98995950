#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/pattern.h"

using namespace tambrilo;

namespace {

using doscmd::CompleteDirPattern;
using doscmd::IsAllFiles;
using doscmd::MatchName;

// Eight 8.3 names (up to eight characters, a dot, up to three) on which a DOS
// interpreter's `DIR /B PATTERN` was run for each pattern below; each case holds the
// names it listed, in this order.
const std::vector<std::string> kNames = {"A",     "A.X",    "AB.XXX", "ABC.XY", "ABCDEFGH.XXX",
                                         "X.XXX", "XA.XXX", "B.XX"};

std::string Matches(const std::string& pattern, const std::vector<std::string>& from = kNames) {
  std::string out;
  for (const auto& n : from)
    if (MatchName(pattern, n)) out += (out.empty() ? "" : " ") + n;
  return out;
}

struct Case {
  const char* pattern;
  const char* expected;
};

// DOS matches a pattern against the name field and the extension field of a name
// separately, as its file control blocks store them.
TEST(Pattern, FieldRulesAsDosListedTheEightNames) {
  // The matcher itself, without DIR's completion of NAME to NAME.*: "A" is exactly A, as
  // DOS's DEL A showed by keeping A.X.
  const Case cases[] = {
      {"*.XXX", "AB.XXX ABCDEFGH.XXX X.XXX XA.XXX"},
      {"*A.XXX", "AB.XXX ABCDEFGH.XXX X.XXX XA.XXX"},  // text after * in a field is ignored
      {"A*B.*", "A A.X AB.XXX ABC.XY ABCDEFGH.XXX"},
      {"A*", "A"},  // no dot: empty extension
      {"*", "A A.X AB.XXX ABC.XY ABCDEFGH.XXX X.XXX XA.XXX B.XX"},
      {"*.*", "A A.X AB.XXX ABC.XY ABCDEFGH.XXX X.XXX XA.XXX B.XX"},
      {"*.", "A"},
      {"A.", "A"},
      {"A?.", "A"},
      {"A", "A"},
      {"AB", ""},
      {"?.*", "A A.X X.XXX B.XX"},  // ? also matches the end of a shorter field
      {"??.XXX", "AB.XXX X.XXX XA.XXX"},
      {"*.X?", "A.X ABC.XY B.XX"},
      {"*.?", "A A.X"},
      {"?.?", "A A.X"},
      {"AB.X??", "AB.XXX"},
      {"ab.xxx", "AB.XXX"},
      {"*.xxx", "AB.XXX ABCDEFGH.XXX X.XXX XA.XXX"},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(c.pattern), c.expected) << c.pattern;
}

TEST(Pattern, LongNamesMatchOnlyTheirOwnExtension) {
  const std::vector<std::string> disk = {"song.xxx",      "A.XXX",     "song.xxxx", "song.xxx.bak",
                                         "long_name.xxx", "Mixed.Xxx", "b.xx",      "xxx"};
  EXPECT_EQ(Matches("*.XXX", disk), "song.xxx A.XXX long_name.xxx Mixed.Xxx");
  EXPECT_EQ(Matches("*.BAK", disk), "song.xxx.bak");
  EXPECT_EQ(Matches("SONG.*", disk), "song.xxx song.xxxx");
  EXPECT_EQ(Matches("*.ROL", {"SONG.ROL", "song.rol", "SONG.ROLL", "SONGROL", "a.rol.xxx"}),
            "SONG.ROL song.rol");
}

TEST(Pattern, HiddenNamesAreReachedOnlyByTheirExactName) {
  EXPECT_FALSE(MatchName("*.*", ".profile"));
  EXPECT_FALSE(MatchName("*", ".profile"));
  EXPECT_FALSE(MatchName("*.XXX", ".xxx"));
  EXPECT_FALSE(MatchName("?PROFILE", ".profile"));
  EXPECT_TRUE(MatchName(".PROFILE", ".profile"));
}

TEST(Pattern, NamesWithoutWildcardsCompareWhole) {
  EXPECT_TRUE(MatchName("SONG.ROL", "song.rol"));
  EXPECT_TRUE(MatchName("a.b.c", "A.B.C"));
  EXPECT_FALSE(MatchName("SONG.ROL", "SONG.ROL2"));
  EXPECT_FALSE(MatchName("SONG", "SONG.ROL"));
  EXPECT_FALSE(MatchName("", "SONG"));
  // Letters beyond ASCII are compared byte for byte.
  EXPECT_FALSE(MatchName("\xC3\x84.ROL", "\xC3\xA4.rol"));
}

TEST(Pattern, AllFilesPatterns) {
  for (const char* p : {"*", "*.*", "*XYZ.*", "*.*X", "?*.*"}) EXPECT_TRUE(IsAllFiles(p)) << p;
  for (const char* p : {"*.XXX", "A*.*", "*.", "A*", "????????.???", "SONG.ROL", "*.?"})
    EXPECT_FALSE(IsAllFiles(p)) << p;
}

TEST(Pattern, DirCompletesItsPattern) {
  const Case cases[] = {
      {"", "*.*"},    {".ROL", "*.ROL"}, {".rol", "*.rol"},        {"SONG", "SONG.*"}, {"*", "*.*"},
      {"A*", "A*.*"}, {"*.", "*."},      {"SONG.ROL", "SONG.ROL"}, {"*.ROL", "*.ROL"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteDirPattern(c.pattern), c.expected) << c.pattern;
  // With the completion, DOS's DIR listings of the names above come out: "A" lists A and
  // A.X, "AB" lists AB.XXX.
  EXPECT_EQ(Matches(CompleteDirPattern("A")), "A A.X");
  EXPECT_EQ(Matches(CompleteDirPattern("AB")), "AB.XXX");
  EXPECT_EQ(Matches(CompleteDirPattern(".XXX")), "AB.XXX ABCDEFGH.XXX X.XXX XA.XXX");
}

TEST(Pattern, WildcardDestinationsFillFieldByField) {
  struct Case {
    const char* pattern;
    const char* source;
    const char* expected;
  } cases[] = {
      {"*.XXX", "song.rol", "song.XXX"},     {"*.XXX", "A", "A.XXX"},
      {"*", "song.rol", "song.rol"},         {"*.*", "a.b.c", "a.b.c"},
      {"?????.BAK", "SONG.ROL", "SONG.BAK"}, {"X?Y*.*", "ABCDEF.G", "XBYDEF.G"},
      {"NEW*.R?L", "song.rol", "NEWg.RoL"},  {"*.", "song.rol", "song"},
      {"*.???", "song.rolx", "song.rol"},    {"??", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(doscmd::DestinationName(c.pattern, c.source), c.expected) << c.pattern << " " << c.source;
}

TEST(Pattern, SortOrderIgnoresCaseThenBytes) {
  EXPECT_TRUE(doscmd::NameLess("a.rol", "B.ROL"));
  EXPECT_TRUE(doscmd::NameLess("SONG.ROL", "song.rol"));
  EXPECT_FALSE(doscmd::NameLess("song.rol", "SONG.ROL"));
  EXPECT_TRUE(doscmd::NameLess("A", "A.X"));
}

}  // namespace
