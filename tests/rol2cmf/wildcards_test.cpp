// FILE words with wildcards, as rol2cmf expands them on Windows (where no shell does):
// doscmd's DOS rules on the long names, never the system's own matching.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "rol2cmf/cli/wildcards.h"

using namespace tambrilo;

namespace fs = std::filesystem;

TEST(Wildcards, ExpandByTheDosRulesOnLongNamesOnly) {
  // Other trees may run this test at the same time.
  const fs::path dir =
      fs::temp_directory_path() /
      ("rol2cmf_wildcards_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "folder.xxx");
  // NOTES.xxxx and DATA.xxxbak have 8.3 short names ending in .XXX; .hid.xxx is hidden.
  for (const char* name : {"b.xxx", "A.XXX", "NOTES.xxxx", "DATA.xxxbak", ".hid.xxx", "noext", "sub/C.XXX"})
    std::ofstream(dir / name) << "x";
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  struct Case {
    std::vector<std::string> words, want;
  } cases[] = {
      {{"*.XXX"}, {"A.XXX", "b.xxx"}},    {{"?.xxx", "noext"}, {"A.XXX", "b.xxx", "noext"}},
      {{"sub/*.xxx"}, {"sub/C.XXX"}},     {{"*"}, {"A.XXX", "b.xxx", "DATA.xxxbak", "noext", "NOTES.xxxx"}},
#ifdef _WIN32
      {{"sub\\*.*"}, {"sub\\C.XXX"}},
#endif
      {{"*.ROL", "-o"}, {"*.ROL", "-o"}},  // nothing matches: the word stays, to be reported
  };
  for (const Case& c : cases) EXPECT_EQ(rol2cmf::ExpandWildcards(c.words), c.want) << c.words[0];
  fs::current_path(was);
  fs::remove_all(dir);
}
