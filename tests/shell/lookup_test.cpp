/*
 * Checks which program a typed command name stands for, against real files in a scratch folder.
 * SetUp lays out the folders and moves into cwd, Make puts files in them, and Found runs
 * ResolveCommand with a PATH built by PathEnv and boils the result down to a short text. A test
 * makes its files before it calls Found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/lookup.h"
#include "tests/support/scratch_folder.h"

using namespace tambrilo;

namespace {

namespace fs = std::filesystem;
using doscmd::CommandKind;
using doscmd::ResolveCommand;

// A temporary directory with cwd/, p1/ and p2/, the test running inside cwd/.
class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"cwd", "p1", "p2", "cwd/sub"}) fs::create_directory(root_ / d);
    folder_.Enter("cwd");
  }
  void Make(const std::string& rel, bool executable = true) {
    std::ofstream(root_ / rel) << "#!/bin/true\n";
    // The mode is set outright because a file made by ofstream gets no execute bit of its own.
    fs::permissions(root_ / rel, executable ? fs::perms(0755) : fs::perms(0644));
  }
  std::string PathEnv(const std::string& dirs) {  // "p1:p2" -> absolute entries
    std::string out;
    size_t start = 0;
    // The <= gives a trailing colon its empty entry: with "p1:" the last round starts at 3, the
    // string's size, and adds the colon with nothing after it.
    while (start <= dirs.size()) {
      size_t c = dirs.find(':', start);
      if (c == std::string::npos) c = dirs.size();
      const std::string e = dirs.substr(start, c - start);
      // A leading empty entry leaves out empty, so start tells that an entry went before: ":p1"
      // keeps its colon.
      if (!out.empty() || start != 0) out += ':';
      out += e.empty() || e == "." ? e : (root_ / e).string();
      start = c + 1;
    }
    return out;
  }
  std::string Found(const std::string& word, const std::string& path) {
    const auto r = ResolveCommand(word, PathEnv(path));
    if (r.kind == CommandKind::Internal) return "internal";
    if (r.kind == CommandKind::NotFound) return "not found";
    std::string p = r.path;
    const std::string prefix = root_.string() + "/";
    // A path found through "." or an empty entry is relative, such as ./prog, and stays as it is.
    if (p.rfind(prefix, 0) == 0) p = p.substr(prefix.size());
    return p;
  }
  // Declared before root_, whose initializer asks it for the path.
  support::ScratchFolder folder_;
  const fs::path root_ = folder_.Path();
};

TEST_F(Lookup, OrderIsInternalThenPathInOrderWithTheCurrentDirectoryOnlyWhereNamed) {
  // An executable named like an internal command, in the folder that the "." case searches: the
  // internal one still wins.
  Make("cwd/dir");
  Make("cwd/prog");
  Make("p1/prog");
  Make("p2/prog");
  Make("p1/only1");
  Make("p2/only1");
  Make("p2/only2");
  struct Case {
    const char* word;
    const char* path;
    const char* expected;
  } cases[] = {
      {"DIR", "p1:p2", "internal"},
      {"dir", "p1:p2", "internal"},
      {"Erase", "p1", "internal"},
      {"prog", "p1:p2", "p1/prog"},  // a program in the current directory is no trap
      {"prog", ".:p1", "./prog"},
      {"prog", "p2:.", "p2/prog"},
      {"prog", ":p1", "./prog"},  // an empty entry names the current directory
      {"prog", "p1::p2", "p1/prog"},
      {"prog", "cwd", "cwd/prog"},  // the same folder by its own name
      {"dir", ".", "internal"},
      {"only1", "p1:p2", "p1/only1"},
      {"only1", "p2:p1", "p2/only1"},
      {"only2", "p1:p2", "p2/only2"},
      {"only2", ":p1::p2:", "p2/only2"},
      {"only2", "p1", "not found"},
      {"nosuch", "p1:p2", "not found"},
      {"only1", "", "not found"},
      {"prog", "", "not found"},  // an empty PATH names no folder
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.word, c.path), c.expected) << c.word << " " << c.path;
}

TEST_F(Lookup, NamesMatchIgnoringCaseAndTheExactNameWins) {
  Make("p1/rol2cmf");
  // These three need a file system that tells case apart. In byte order TOOL comes first, then
  // Tool, then tool.
  Make("p2/Tool");
  Make("p2/TOOL");
  Make("p2/tool");
  EXPECT_EQ(Found("ROL2CMF", "p1"), "p1/rol2cmf");
  EXPECT_EQ(Found("Rol2Cmf", "p1"), "p1/rol2cmf");
  EXPECT_EQ(Found("Tool", "p2"), "p2/Tool");
  EXPECT_EQ(Found("tool", "p2"), "p2/tool");
  EXPECT_EQ(Found("tOOL", "p2"), "p2/TOOL");  // no exact name: the first in name order
  // No extension is added: a DOS user's ROL2CMF.EXE is not what "ROL2CMF" finds.
  Make("p2/conv.exe");
  EXPECT_EQ(Found("CONV", "p2"), "not found");
  EXPECT_EQ(Found("CONV.EXE", "p2"), "p2/conv.exe");
}

TEST_F(Lookup, OnlyExecutableRegularFilesAreProgramsAndTheSearchGoesOn) {
  Make("cwd/tool", false);
  Make("p1/tool");
  // A folder with the program's name does not end the search, which goes on to p2/prog.
  fs::create_directory(root_ / "p1/prog");
  Make("p2/prog");
  fs::create_symlink(root_ / "p2/prog", root_ / "p1/linked");
  EXPECT_EQ(Found("tool", "p1"), "p1/tool");
  EXPECT_EQ(Found("prog", "p1:p2"), "p2/prog");
  // The answer is the link's own path, not that of its target p2/prog.
  EXPECT_EQ(Found("linked", "p1"), "p1/linked");
  Make("p2/plain", false);
  EXPECT_EQ(Found("plain", "p2"), "not found");
}

TEST_F(Lookup, AWordWithASlashIsLookedUpWhereItPoints) {
  Make("cwd/sub/Helper");
  Make("p1/helper");
  // The folder part stays as typed and the last name takes its spelling from the disk.
  EXPECT_EQ(Found("sub/HELPER", "p1"), "sub/Helper");
  EXPECT_EQ(Found("./sub/helper", "p1"), "./sub/Helper");
  EXPECT_EQ(Found((root_ / "p1/HELPER").string(), ""), "p1/helper");
  EXPECT_EQ(Found("./helper", "p1"), "not found");  // not searched along PATH
  EXPECT_EQ(Found("./dir", "p1"), "not found");     // a path never means the internal DIR
  EXPECT_EQ(Found("sub/", "p1"), "not found");
}

}  // namespace
