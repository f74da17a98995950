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

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/platform-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Make(const std::string& name, const std::string& text = "x") {
    std::ofstream(dir_ + "/" + name) << text;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};

using Resolve = Folder;

TEST_F(Resolve, ExactNameFirstThenByteOrder) {
  for (const char* n : {"a.rol", "A.ROL", "A.rol", "Song.CMF", "SONG.cmf", "other"}) Make(n);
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
    auto got = platform::ResolveName(dir_, c.typed);
    EXPECT_EQ(got.value_or(""), c.expected) << c.typed;
  }
  EXPECT_EQ(platform::CaseVariants(dir_, "A.ROL"), (std::vector<std::string>{"A.ROL", "A.rol", "a.rol"}));
  EXPECT_EQ(platform::ResolvePath(dir_ + "/song.CMF"), dir_ + "/SONG.cmf");
  EXPECT_EQ(platform::ResolvePath(dir_ + "/none"), dir_ + "/none");
}

TEST_F(Resolve, ADanglingLinkIsANameToo) {
  ASSERT_EQ(symlink("nowhere", (dir_ + "/Link").c_str()), 0);
  EXPECT_EQ(platform::ResolveName(dir_, "Link").value_or(""), "Link");
  EXPECT_EQ(platform::ResolveName(dir_, "LINK").value_or(""), "Link");
}

// ---- spawn -------------------------------------------------------------------------

platform::SpawnResult Sh(const std::string& script, platform::SpawnOptions o = {}) {
  o.argv = {"/bin/sh", "-c", script};
  return platform::SpawnAndWait(o);
}

TEST(Spawn, StatusIsTheExitCodeOr128PlusTheSignal) {
  EXPECT_EQ(Sh("exit 0").status, 0);
  EXPECT_EQ(Sh("exit 7").status, 7);
  EXPECT_EQ(Sh("kill -TERM $$").status, 128 + SIGTERM);
  platform::SpawnOptions o;
  o.argv = {"/nonexistent/program"};
  const auto r = platform::SpawnAndWait(o);
  EXPECT_EQ(r.startError, ENOENT);
}

TEST(Spawn, IgnoredSignalsStayIgnoredAndHandledOnesAreReset) {
  struct sigaction ignore {
  }, handle{}, oldPipe{}, oldHup{};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = [](int) {};
  sigaction(SIGHUP, &ignore, &oldHup);
  sigaction(SIGPIPE, &handle, &oldPipe);
  // An ignored SIGHUP survives into the child (as nohup expects) ...
  EXPECT_EQ(Sh("kill -HUP $$; exit 3").status, 3);
  // ... a handled SIGPIPE is at its default there ...
  EXPECT_EQ(Sh("kill -PIPE $$; exit 3").status, 128 + SIGPIPE);
  // ... and one named in resetSignals is at its default although ignored here.
  platform::SpawnOptions o;
  o.resetSignals = {SIGHUP};
  EXPECT_EQ(Sh("kill -HUP $$; exit 3", o).status, 128 + SIGHUP);
  // SIGINT, ignored by the caller only while it waits, is at its default in the child.
  EXPECT_EQ(Sh("kill -INT $$; exit 3").status, 128 + SIGINT);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  // The caller's SIGINT handling is back after the wait.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
}

volatile sig_atomic_t callerGotTerm = 0;

TEST_F(Folder, SignalsNamedInPassOnGoToTheProgramWhichIsWaitedFor) {
  struct sigaction mine {
  }, oldTerm{}, ignore{}, oldHup{};
  mine.sa_handler = [](int) { callerGotTerm = 1; };
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, &oldTerm);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &oldHup);
  platform::SpawnOptions o;
  o.passOn = {SIGTERM, SIGHUP};
  // The program signals its caller, as kill of the caller's pid would; it gets the
  // signal itself, takes its time over it, and the caller waits for it.
  const std::string note = dir_ + "/note";
  const auto r = Sh("trap 'sleep 0.2; echo term > " + note +
                        "; exit 7' TERM; kill -TERM $PPID; "
                        "while :; do sleep 0.05; done",
                    o);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.passedSignal, SIGTERM);
  EXPECT_EQ(callerGotTerm, 0);
  std::ifstream in(note);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "term");
  // A HUP the caller ignores (as under nohup) is ignored in the program, and not sent on.
  const auto h = Sh("kill -HUP $PPID; kill -HUP $$; exit 3", o);
  EXPECT_EQ(h.status, 3);
  EXPECT_EQ(h.passedSignal, 0);
  // The caller's own handling is back after the wait.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
}

TEST_F(Folder, SpawnRedirectsAndChangesFolder) {
  platform::SpawnOptions o;
  o.directory = dir_;
  o.output = dir_ + "/out";
  o.errorToOutput = true;
  EXPECT_EQ(Sh("pwd; echo oops >&2", o).status, 0);
  std::ifstream in(dir_ + "/out");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(fs::canonical(first), fs::canonical(dir_));
  EXPECT_EQ(second, "oops");
}

// ---- atomic write --------------------------------------------------------------------

using Atomic = Folder;

TEST_F(Atomic, TemporaryNamesNeverExceedTheLimit) {
  for (size_t length : {1u, 8u, 247u, 248u, 255u}) {
    const std::string target = "/d/" + std::string(length, 'n');
    const std::string temp = platform::TemporaryNameFor(target, 255);
    const std::string leaf = temp.substr(3);
    EXPECT_LE(leaf.size(), 255u) << length;
    EXPECT_EQ(leaf[0], '.') << length;
    EXPECT_EQ(temp.substr(0, 3), "/d/");
  }
}

TEST_F(Atomic, ReplacesWholeOrLeavesTheTargetAndNoTemporary) {
  Make("T", "old");
  const std::string data = "new bytes";
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EXPECT_EQ(platform::WriteFileAtomically(dir_ + "/T", bytes, 0600), 0);
  std::ifstream in(dir_ + "/T");
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, data);
  EXPECT_EQ(Names(), std::vector<std::string>{"T"});

  // A rename that fails (the target is a non-empty folder) leaves no temporary.
  fs::create_directory(dir_ + "/D");
  Make("D/inside");
  EXPECT_NE(platform::WriteFileAtomically(dir_ + "/D", bytes, 0600), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "T"}));

  // Given up before commit: the temporary goes with the object.
  {
    platform::AtomicFile f;
    ASSERT_EQ(f.Open(dir_ + "/U"), 0);
    EXPECT_EQ(f.Write("abc", 3), 0);
    EXPECT_TRUE(fs::exists(f.Temporary()));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "T"}));
}

TEST_F(Atomic, ASignalRemovesTheTemporaryAndEndsTheProgramWithIt) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::AtomicFile f;
      if (f.Open(dir_ + "/S", true) != 0) _exit(2);
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(Names().empty()) << sig;
  }
}

// As under nohup: a signal ignored before the file was opened stays ignored, and the
// temporary stays for the program to commit or discard.
TEST_F(Atomic, ASignalIgnoredAtStartStaysIgnored) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    int code = 2;
    {
      platform::AtomicFile f;
      if (f.Open(dir_ + "/S", true) == 0) {
        raise(SIGHUP);
        code = fs::exists(f.Temporary()) ? 0 : 4;
      }
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Names().empty());
}

}  // namespace
