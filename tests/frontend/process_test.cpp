// Commands, files and the error cell on the real platform, in a scratch folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command.h"
#include "console.h"
#include "dialogue.h"
#include "error_cell.h"
#include "files.h"
#include "program.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tambrilo-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    const char* c = std::getenv("COMSPEC");
    if (c) savedComspec_ = c;
    hadComspec_ = c != nullptr;
  }
  void TearDown() override {
    CloseFiles();
    fs::current_path(old_);
    fs::remove_all(dir_);
    if (hadComspec_) setenv("COMSPEC", savedComspec_.c_str(), 1);
    else unsetenv("COMSPEC");
  }
  static void Touch(const std::string& name, const std::string& body = "x") { std::ofstream(name) << body; }
  static std::string Read(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // An interpreter that writes each argument it gets on a line of its own to args.txt.
  std::string ArgvRecorder() {
    std::string path = dir_ + "/recorder";
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_
                        << "/args.txt\nexit 3\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string dir_;
  fs::path old_;
  std::string savedComspec_;
  bool hadComspec_ = false;
};

using Files = InScratchFolder;
using Commands = InScratchFolder;

TEST_F(Files, OpenForInputReportsEachOutcome) {
  Touch("SONG.ROL");
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 0);
  EXPECT_GE(OpenHandle(1), 0);
  int first = OpenHandle(1);
  // The same number again: refused, and the first file stays open as it was.
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 55);
  EXPECT_EQ(OpenHandle(1), first);
  CloseFiles();
  EXPECT_EQ(ErrorNumber(), 0);
  EXPECT_EQ(OpenHandle(1), -1);

  OpenForInput("MISSING.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 53);
  EXPECT_EQ(OpenHandle(1), -1);
  OpenForInput("SONG.ROL", 1);  // a failed open leaves the number free
  EXPECT_EQ(ErrorNumber(), 0);
  CloseFiles();

  OpenForInput("nowhere/SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 76);
  OpenForInput("SONG.ROL/x.ROL", 1);  // a file on the way is no folder
  EXPECT_EQ(ErrorNumber(), 76);
  fs::create_directory("DIR.ROL");
  OpenForInput("DIR.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 75);
  EXPECT_EQ(OpenHandle(1), -1);
  for (int16_t bad : {0, 16, -1}) {
    OpenForInput("SONG.ROL", bad);
    EXPECT_EQ(ErrorNumber(), 52) << bad;
  }
  EXPECT_EQ(OpenHandle(1), -1);
}

TEST_F(Files, OpenForInputIgnoresLetterCaseLikeDos) {
  Touch("song.rol", "lower");
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 0);
  CloseFiles();
  EXPECT_EQ(ResolveName("SONG.ROL"), "song.rol");
  // The exact name wins when both exist.
  Touch("SONG.ROL", "upper");
  EXPECT_EQ(ResolveName("SONG.ROL"), "SONG.ROL");
  EXPECT_EQ(ResolveName("Song.Rol").size(), 8u);
  fs::create_directory("Sub");
  Touch("Sub/Tune.rol");
  EXPECT_EQ(ResolveName("Sub/TUNE.ROL"), "Sub/Tune.rol");
  EXPECT_EQ(ResolveName("NONE.ROL"), "");
}

TEST_F(Files, NamesAreCutAfterTheir79thByte) {
  std::string base(76, 'N');
  Touch(base + ".RO");
  OpenForInput(base + ".ROL", 1);
  EXPECT_EQ(ErrorNumber(), 0);
  CloseFiles();
  std::string longer(79, 'M');
  Touch(longer);
  OpenForInput(longer + "IGNORED", 1);
  EXPECT_EQ(ErrorNumber(), 0);
}

TEST_F(Files, AFailureBeforeTheOpenIsGoneOnceItStarts) {
  Touch("SONG.ROL");
  unsetenv("COMSPEC");
  RunCommand("DIR");
  EXPECT_EQ(ErrorNumber(), 101);
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 0);
}

TEST_F(Files, StampTellsWhetherAFileWasMade) {
  FileStamp before = StampFile("SONG.CMF");
  EXPECT_FALSE(before.exists);
  EXPECT_FALSE(MadeOrChanged(before, StampFile("SONG.CMF")));
  Touch("song.cmf", "one");
  FileStamp made = StampFile("SONG.CMF");
  EXPECT_TRUE(MadeOrChanged(before, made));
  EXPECT_FALSE(MadeOrChanged(made, StampFile("SONG.CMF")));
  // Replaced by a new file of the same size: still a change.
  Touch("new.tmp", "two");
  fs::rename("new.tmp", "song.cmf");
  EXPECT_TRUE(MadeOrChanged(made, StampFile("SONG.CMF")));
}

TEST_F(Files, CompareCopyTellsWhetherTheCopyIsTheSong) {
  const std::string big(200000, 'b');
  Touch("SONG.ROL", big);
  mkfifo("FIFO.XXX", 0644);  // opened without waiting for a writer
  fs::create_directory("DIR.XXX");
  const std::pair<std::string, std::string> files[] = {
      {"SAME.XXX", big}, {"other.xxx", big}, {"DIFF.XXX", big.substr(1) + "c"},
      {"SHORT.XXX", big.substr(0, 100000)}, {"LONG.XXX", big + "x"}};
  for (const auto& [name, body] : files) Touch(name, body);
  const std::pair<const char*, CopyCheck> cases[] = {
      {"SAME.XXX", CopyCheck::Same},       {"OTHER.XXX", CopyCheck::Same},
      {"DIFF.XXX", CopyCheck::Different},  {"SHORT.XXX", CopyCheck::Different},
      {"LONG.XXX", CopyCheck::Different},  {"NONE.XXX", CopyCheck::Missing},
      {"FIFO.XXX", CopyCheck::Missing},    {"DIR.XXX", CopyCheck::Missing},
  };
  for (auto [copy, want] : cases) EXPECT_EQ(CompareCopy("SONG.ROL", copy), want) << copy;
  EXPECT_EQ(CompareCopy("GONE.ROL", "SAME.XXX"), CopyCheck::Different);
}

TEST_F(Files, ADigestTellsWhetherAFileStillHoldsTheBytesChecked) {
  Touch("SONG.ROL", "the song");
  Touch("SONG.XXX", "the song");
  ContentDigest checked;
  ASSERT_EQ(CompareCopy("SONG.ROL", "SONG.XXX", &checked), CopyCheck::Same);
  EXPECT_EQ(DigestFile("SONG.XXX"), checked);
  EXPECT_EQ(DigestFile("song.rol"), checked);  // resolved as the presence test resolves it
  Touch("SONG.XXX", "the sonG");
  EXPECT_NE(DigestFile("SONG.XXX"), checked);
  Touch("SONG.XXX", "the song and more");
  EXPECT_NE(DigestFile("SONG.XXX"), checked);
  Touch("SONG.XXX", "");
  EXPECT_NE(DigestFile("SONG.XXX"), checked);
  EXPECT_EQ(DigestFile("GONE.XXX"), std::nullopt);
  fs::create_directory("DIR.XXX");
  EXPECT_EQ(DigestFile("DIR.XXX"), std::nullopt);
}

TEST_F(Files, AFolderIsFoundInAnyLetterCaseAndThroughALink) {
  fs::create_directory("frere.xxx");
  fs::create_directory("sub");
  fs::create_directory("sub/Deep.Xxx");
  fs::create_directory_symlink("sub", "LINKED.XXX");
  Touch("FILE.XXX");
  const std::pair<const char*, bool> cases[] = {
      {"FRERE.XXX", true}, {"frere.xxx", true}, {"sub/DEEP.XXX", true},     {"LINKED.XXX", true},
      {"FILE.XXX", false}, {"NONE.XXX", false}, {"nodir/FRERE.XXX", false},
  };
  for (auto [name, folder] : cases) EXPECT_EQ(IsFolder(name), folder) << name;
}

TEST_F(Commands, WithoutComspecNothingRuns) {
  unsetenv("COMSPEC");
  RunCommand("COPY A B");
  EXPECT_EQ(ErrorNumber(), 101);
}

TEST_F(Commands, AComspecThatIsNoFullPathOrThisProgramIsLikeNone) {
  // A relative COMSPEC would run whatever of that name the current folder holds.
  ArgvRecorder();
  const std::string self = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(self, dir_ + "/link-to-self");
  const struct {
    std::string comspec;
    ComspecFault fault;
  } cases[] = {
      {"recorder", ComspecFault::NotFullPath},
      {"./recorder", ComspecFault::NotFullPath},
      {"", ComspecFault::Missing},
      {self, ComspecFault::ThisProgram},
      {dir_ + "/link-to-self", ComspecFault::ThisProgram},
      {dir_ + "/recorder", ComspecFault::None},
  };
  for (const auto& c : cases) {
    fs::remove("args.txt");
    setenv("COMSPEC", c.comspec.c_str(), 1);
    RunCommand("DIR");
    EXPECT_EQ(LastComspecFault(), c.fault) << c.comspec;
    EXPECT_EQ(ErrorNumber(), c.fault == ComspecFault::None ? 0 : 101) << c.comspec;
    EXPECT_EQ(fs::exists("args.txt"), c.fault == ComspecFault::None) << c.comspec;
  }
}

TEST_F(Commands, AMissingInterpreterIsFileNotFound) {
  setenv("COMSPEC", (dir_ + "/no-such-interpreter").c_str(), 1);
  RunCommand("DIR");
  EXPECT_EQ(ErrorCell(), 2);
  EXPECT_EQ(ErrorNumber(), 53);
  setenv("COMSPEC", (dir_ + "/nodir/cmd").c_str(), 1);
  RunCommand("DIR");
  EXPECT_EQ(ErrorNumber(), 76);
  Touch("plain");
  setenv("COMSPEC", (dir_ + "/plain").c_str(), 1);  // not executable
  RunCommand("DIR");
  EXPECT_EQ(ErrorNumber(), 75);
}

TEST_F(Commands, HandsTheLineOnWholeAndIgnoresItsOutcome) {
  setenv("COMSPEC", ArgvRecorder().c_str(), 1);
  std::string line = "COPY " + std::string(117, 'A');
  ASSERT_EQ(line.size(), 122u);
  RunCommand(line);
  EXPECT_EQ(ErrorNumber(), 0);  // the recorder exits with 3: not a failure of ours
  EXPECT_EQ(LastCommandStatus(), 3);
  EXPECT_EQ(Read("args.txt"), "/C\n" + line + "\n");
  // An empty command starts the interpreter with no arguments at all.
  RunCommand("");
  EXPECT_EQ(Read("args.txt"), "");
}

TEST_F(Commands, RefusesLinesThatWouldBeCutOrSplit) {
  setenv("COMSPEC", ArgvRecorder().c_str(), 1);
  RunCommand(std::string(123, 'A'));
  EXPECT_EQ(ErrorNumber(), 87);
  EXPECT_EQ(LastCommandStatus(), -1);
  RunCommand(std::string("DEL A\0B.ROL", 11));
  EXPECT_EQ(ErrorNumber(), 87);
  EXPECT_FALSE(fs::exists("args.txt"));
}

// The child's ignored and blocked signals, as bit masks (bit n-1 for signal n, the C
// library's own signals 32 and 33 left out), read from /proc by a stand-in interpreter.
std::pair<unsigned long long, unsigned long long> ChildSignals(const std::string& dir) {
  std::string path = dir + "/sigcheck";
  std::ofstream(path) << "#!/bin/sh\ngrep -E '^Sig(Ign|Blk)' /proc/self/status > " << dir << "/sig.txt\n";
  chmod(path.c_str(), 0755);
  setenv("COMSPEC", path.c_str(), 1);
  RunCommand("X");
  std::ifstream in(dir + "/sig.txt");
  std::string name, mask;
  unsigned long long ignored = ~0ull, blocked = ~0ull;
  while (in >> name >> mask) (name == "SigIgn:" ? ignored : blocked) = std::stoull(mask, nullptr, 16) & 0x7FFFFFFFull;
  return {ignored, blocked};
}

// Every signal at its default in this process for the lifetime of the object, so that
// what the test was started with (nohup, a background job) does not count.
class DefaultSignals {
 public:
  DefaultSignals() {
    for (int s = 1; s < 32; ++s) saved_[s] = std::signal(s, SIG_DFL);
  }
  ~DefaultSignals() {
    for (int s = 1; s < 32; ++s)
      if (saved_[s] != SIG_ERR) std::signal(s, saved_[s]);
  }

 private:
  void (*saved_[32])(int) = {};
};

TEST_F(Commands, TheChildStartsWithDefaultSignals) {
  // The parent ignores SIGINT while a command runs; the child must not inherit that.
  DefaultSignals defaults;
  const auto [ignored, blocked] = ChildSignals(dir_);
  EXPECT_EQ(ignored, 0u);
  EXPECT_EQ(blocked, 0u);
}

TEST_F(Commands, ASignalIgnoredWhenTheProgramStartedStaysIgnored) {
  // As under nohup: SIGHUP ignored by whoever started us stays so in the command. SIGPIPE,
  // which the program ignores for itself, and a handled SIGTERM are at their default.
  DefaultSignals defaults;
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, [](int) {});
  const auto [ignored, blocked] = ChildSignals(dir_);
  EXPECT_EQ(ignored, 1ull << (SIGHUP - 1));
  EXPECT_EQ(blocked, 0u);
}

// Runs f with the standard output sent to path; the descriptor comes back afterwards.
template <typename F>
void WithStdoutTo(const char* path, int flags, F f) {
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = open(path, flags, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  f();
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

TEST_F(Files, WritesRecordFailuresAndGoOn) {
  WithStdoutTo("out.txt", O_WRONLY | O_CREAT | O_TRUNC, [] {
    ClearErrorCell();
    PrintLine("ABC");
    PrintLine("");
  });
  EXPECT_EQ(Read("out.txt"), "ABC\r\n\r\n");
  EXPECT_EQ(ErrorNumber(), 0);
  // A full disk: the write is taken only in part, whatever failure came before.
  WithStdoutTo("/dev/full", O_WRONLY, [] {
    ClearErrorCell();
    RecordFailure(2);
    PrintLine("ABC");
  });
  EXPECT_EQ(ErrorNumber(), 61);
  // A refused write (output not open for writing): recorded once, then kept.
  WithStdoutTo("out.txt", O_RDONLY, [] {
    ClearErrorCell();
    PrintLine("ABC");
  });
  EXPECT_EQ(ErrorNumber(), 52);
  // A successful write leaves an earlier failure in place.
  WithStdoutTo("out.txt", O_WRONLY | O_TRUNC, [] {
    ClearErrorCell();
    RecordFailure(3);
    WriteText("X");
    ClearScreen();
    Beep();
  });
  EXPECT_EQ(ErrorNumber(), 76);
}

TEST(EndProgram, ExitsWithZeroWhateverFailed) {
  EXPECT_EXIT(
      {
        RecordFailure(8);
        EndProgram();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Pause, CountsToTenThousandAndLastsAboutASecond) {
  DialogueState state;
  auto start = std::chrono::steady_clock::now();
  Pause(state);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(state.pauseCounter, 10001);
  EXPECT_GE(took, std::chrono::milliseconds(800));
}

}  // namespace
