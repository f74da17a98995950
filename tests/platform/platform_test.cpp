// The platform primitives on the system the tests run on (POSIX, or Windows under
// Wine): name resolution, the spawner's statuses and signal policy, and the atomic write.
// What one system only has (signals, links, a folder that keeps letter case) is tested
// on that system.
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/resolve.h"
#include "platform/spawn.h"
#include "tests/support/scratch_folder.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

class Folder : public support::InScratchFolder {
 protected:
  void Make(const std::string& name, const std::string& text = "x") {
    std::ofstream(dir_ + "/" + name) << text;
  }
};

using Resolve = Folder;

#ifndef _WIN32
// Only a folder that keeps letter case holds several names of one spelling.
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
}

TEST_F(Resolve, ADanglingLinkIsANameToo) {
  ASSERT_EQ(symlink("nowhere", (dir_ + "/Link").c_str()), 0);
  EXPECT_EQ(platform::ResolveName(dir_, "Link").value_or(""), "Link");
  EXPECT_EQ(platform::ResolveName(dir_, "LINK").value_or(""), "Link");
}
#endif

TEST_F(Resolve, APathHasEveryPartResolved) {
  Make("SONG.cmf");
  fs::create_directory(dir_ + "/Sub");
  Make("Sub/Tune.rol");
  const std::string d = dir_;
  struct Case {
    std::string typed;
    std::optional<std::string> expected;
  } cases[] = {
      {d + "/song.CMF", d + "/SONG.cmf"},  // the name stored comes back
      {d + "//song.cmf", d + "/SONG.cmf"},  // the separators before the name become one
      {d + "/Sub/TUNE.ROL", d + "/Sub/Tune.rol"},
#ifdef _WIN32
      {d + "\\song.cmf", d + "\\SONG.cmf"},
      {d + "/sub/TUNE.ROL", d + "/sub/Tune.rol"},  // the file system finds the folder itself
#else
      {d + "/sub/Tune.rol", d + "/Sub/Tune.rol"},  // the folders too
      {d + "/SUB//tune.ROL", d + "/Sub/Tune.rol"},
      {d + "/sub/none", d + "/Sub/none"},  // the parts found, then the rest as typed
      {d + "/sub/nosuch/", d + "/Sub/nosuch/"},
      {d + "/SUB/", d + "/Sub/"},
      {d + "/nosuch/Tune.rol", std::nullopt},  // nothing to change
#endif
      {d + "/none", std::nullopt},
      {d + "/Sub/", d + "/Sub/"},  // no last part: as written
      {d + "/nosuch/", d + "/nosuch/"},
      {"", std::nullopt},
      {"Song.CMF", "SONG.cmf"},  // a name without a folder is looked up in the current one
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.typed), c.expected) << c.typed;
#ifndef _WIN32
  // The root's own separator stays.
  EXPECT_EQ(platform::ResolvePath("//TMP"), fs::exists("/TMP") ? "/TMP" : "/tmp");
#endif
}

// ---- spawn -------------------------------------------------------------------------

// The system's command interpreter, which every test machine has.
std::string Shell() {
#ifdef _WIN32
  wchar_t comspec[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH);
  return n > 0 && n < MAX_PATH ? fs::path(comspec).string() : "C:\\windows\\system32\\cmd.exe";
#else
  return "/bin/sh";
#endif
}

platform::SpawnResult Sh(const std::string& script, platform::SpawnOptions o = {}) {
#ifdef _WIN32
  o.argv = {Shell(), "/C", script};
#else
  o.argv = {Shell(), "-c", script};
#endif
  return platform::SpawnAndWait(o);
}

TEST(Spawn, StatusIsTheExitCodeAndAFailedStartHasOneMeaning) {
  EXPECT_EQ(Sh("exit 0").status, 0);
  EXPECT_EQ(Sh("exit 7").status, 7);
#ifndef _WIN32
  EXPECT_EQ(Sh("kill -TERM $$").status, 128 + SIGTERM);
#endif
  const auto start = [](const std::string& program) {
    platform::SpawnOptions o;
    o.argv = {program};
    return platform::SpawnAndWait(o);
  };
  const std::string missing = (fs::temp_directory_path() / "nonexistent-folder" / "program").string();
  const platform::SpawnResult r = start(missing);
  EXPECT_EQ(r.startError, ENOENT);
  EXPECT_EQ(r.status, -1);
#ifdef _WIN32
  EXPECT_EQ(r.systemError, ERROR_PATH_NOT_FOUND);
#else
  EXPECT_EQ(r.systemError, ENOENT);
#endif
  EXPECT_EQ(platform::SpawnAndWait({}).startError, EINVAL);  // nothing to start
}

TEST_F(Folder, SpawnRedirectsAndChangesFolder) {
  fs::create_directory(dir_ + "/SUB");
  platform::SpawnOptions o;
  o.directory = dir_ + "/SUB";
  o.output = dir_ + "/out";
  o.errorToOutput = true;
#ifdef _WIN32
  EXPECT_EQ(Sh("cd&echo oops>&2", o).status, 0);
#else
  EXPECT_EQ(Sh("pwd; echo oops >&2", o).status, 0);
#endif
  std::ifstream in(dir_ + "/out");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  for (std::string* line : {&first, &second})
    while (!line->empty() && (line->back() == '\r' || line->back() == ' ')) line->pop_back();
  EXPECT_TRUE(fs::equivalent(first, dir_ + "/SUB")) << first;
  EXPECT_EQ(second, "oops");
}

#ifndef _WIN32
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
#endif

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
  in.close();
  EXPECT_EQ(got, data);
  EXPECT_EQ(Names(), std::set<std::string>{"T"});
  // Relative to the current folder, and replacing a file written just before.
  EXPECT_EQ(platform::WriteFileAtomically("T", bytes.first(3), 0600), 0);
  EXPECT_EQ(fs::file_size(dir_ + "/T"), 3u);

  // A folder on the way that is not there: its errno, and nothing left behind.
  EXPECT_EQ(platform::WriteFileAtomically(dir_ + "/NOSUCH/T", bytes, 0600), ENOENT);
  // A rename that fails (the target is a non-empty folder) leaves no temporary.
  fs::create_directory(dir_ + "/D");
  Make("D/inside");
  EXPECT_NE(platform::WriteFileAtomically(dir_ + "/D", bytes, 0600), 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"D", "D/inside", "T"}));

  // Given up before commit: the temporary goes with the object.
  {
    platform::AtomicFile f;
    ASSERT_EQ(f.Open(dir_ + "/U"), 0);
    EXPECT_EQ(f.Write("abc", 3), 0);
    EXPECT_TRUE(fs::exists(f.Temporary()));
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"D", "D/inside", "T"}));
#ifdef _WIN32
  // A folder named with a backslash holds the temporary too.
  EXPECT_EQ(platform::WriteFileAtomically("D\\T", bytes, 0600), 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"D", "D/T", "D/inside", "T"}));
#endif
}

#ifndef _WIN32
TEST_F(Atomic, ASignalRemovesTheTemporaryAndEndsTheProgramWithIt) {
  // Every signal whose default ends the program, the timers' and the real-time ones too.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                  SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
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
#endif

#ifndef _WIN32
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
#endif

}  // namespace
