#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/resolve.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;

namespace {

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/platform-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  void make(const std::string& name, const std::string& text = "x") { std::ofstream(dir + "/" + name) << text; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

using Resolve = Folder;

TEST_F(Resolve, ExactNameFirstThenByteOrder) {
  for (const char* n : {"a.rol", "A.ROL", "A.rol", "Song.CMF", "SONG.cmf", "other"}) make(n);
  struct Case {
    const char* typed;
    const char* expected;  // "" for none
  } cases[] = {
      {"a.rol", "a.rol"},       // typed exactly
      {"a.ROL", "A.ROL"},       // not on disk: the first by bytes
      {"A.Rol", "A.ROL"},
      {"song.cmf", "SONG.cmf"}, // 'O' < 'o'
      {"SONG.CMF", "SONG.cmf"},
      {"OTHER", "other"},
      {"missing", ""},
      {"a.ro", ""},
  };
  for (const Case& c : cases) {
    auto got = platform::resolve_name(dir, c.typed);
    EXPECT_EQ(got.value_or(""), c.expected) << c.typed;
  }
  EXPECT_EQ(platform::case_variants(dir, "A.ROL"), (std::vector<std::string>{"A.ROL", "A.rol", "a.rol"}));
  EXPECT_EQ(platform::resolve_path(dir + "/song.CMF"), dir + "/SONG.cmf");
  EXPECT_EQ(platform::resolve_path(dir + "/none"), dir + "/none");
}

TEST_F(Resolve, ADanglingLinkIsANameToo) {
  ASSERT_EQ(symlink("nowhere", (dir + "/Link").c_str()), 0);
  EXPECT_EQ(platform::resolve_name(dir, "Link").value_or(""), "Link");
  EXPECT_EQ(platform::resolve_name(dir, "LINK").value_or(""), "Link");
}

// ---- spawn -------------------------------------------------------------------------

platform::SpawnResult sh(const std::string& script, platform::SpawnOptions o = {}) {
  o.argv = {"/bin/sh", "-c", script};
  return platform::spawn_and_wait(o);
}

TEST(Spawn, StatusIsTheExitCodeOr128PlusTheSignal) {
  EXPECT_EQ(sh("exit 0").status, 0);
  EXPECT_EQ(sh("exit 7").status, 7);
  EXPECT_EQ(sh("kill -TERM $$").status, 128 + SIGTERM);
  platform::SpawnOptions o;
  o.argv = {"/nonexistent/program"};
  const auto r = platform::spawn_and_wait(o);
  EXPECT_EQ(r.start_error, ENOENT);
}

TEST(Spawn, IgnoredSignalsStayIgnoredAndHandledOnesAreReset) {
  struct sigaction ignore {}, handle {}, old_pipe {}, old_hup {};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = [](int) {};
  sigaction(SIGHUP, &ignore, &old_hup);
  sigaction(SIGPIPE, &handle, &old_pipe);
  // An ignored SIGHUP survives into the child (as nohup expects) ...
  EXPECT_EQ(sh("kill -HUP $$; exit 3").status, 3);
  // ... a handled SIGPIPE is at its default there ...
  EXPECT_EQ(sh("kill -PIPE $$; exit 3").status, 128 + SIGPIPE);
  // ... and one named in reset_signals is at its default although ignored here.
  platform::SpawnOptions o;
  o.reset_signals = {SIGHUP};
  EXPECT_EQ(sh("kill -HUP $$; exit 3", o).status, 128 + SIGHUP);
  // SIGINT, ignored by the caller only while it waits, is at its default in the child.
  EXPECT_EQ(sh("kill -INT $$; exit 3").status, 128 + SIGINT);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  // The caller's SIGINT handling is back after the wait.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST_F(Folder, SpawnRedirectsAndChangesFolder) {
  platform::SpawnOptions o;
  o.directory = dir;
  o.output = dir + "/out";
  o.error_to_output = true;
  EXPECT_EQ(sh("pwd; echo oops >&2", o).status, 0);
  std::ifstream in(dir + "/out");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(fs::canonical(first), fs::canonical(dir));
  EXPECT_EQ(second, "oops");
}

// ---- atomic write --------------------------------------------------------------------

using Atomic = Folder;

TEST_F(Atomic, TemporaryNamesNeverExceedTheLimit) {
  for (size_t length : {1u, 8u, 247u, 248u, 255u}) {
    const std::string target = "/d/" + std::string(length, 'n');
    const std::string temp = platform::temporary_name_for(target, 255);
    const std::string leaf = temp.substr(3);
    EXPECT_LE(leaf.size(), 255u) << length;
    EXPECT_EQ(leaf[0], '.') << length;
    EXPECT_EQ(temp.substr(0, 3), "/d/");
  }
}

TEST_F(Atomic, ReplacesWholeOrLeavesTheTargetAndNoTemporary) {
  make("T", "old");
  const std::string data = "new bytes";
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EXPECT_EQ(platform::write_file_atomically(dir + "/T", bytes, 0600), 0);
  std::ifstream in(dir + "/T");
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, data);
  EXPECT_EQ(names(), std::vector<std::string>{"T"});

  // A rename that fails (the target is a non-empty folder) leaves no temporary.
  fs::create_directory(dir + "/D");
  make("D/inside");
  EXPECT_NE(platform::write_file_atomically(dir + "/D", bytes, 0600), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"D", "T"}));

  // Given up before commit: the temporary goes with the object.
  {
    platform::AtomicFile f;
    ASSERT_EQ(f.open(dir + "/U"), 0);
    EXPECT_EQ(f.write("abc", 3), 0);
    EXPECT_TRUE(fs::exists(f.temporary()));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"D", "T"}));
}

TEST_F(Atomic, ASignalRemovesTheTemporaryAndEndsTheProgramWithIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::AtomicFile f;
      if (f.open(dir + "/S", true) != 0) _exit(2);
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(names().empty()) << sig;
  }
}

}  // namespace
