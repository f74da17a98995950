// Commands, files and the error cell on the system the tests run on (Windows: under
// Wine, with cmd.exe), in a scratch folder. Where the systems differ (signals, the
// interpreter, devices, special files) each has its own cases.
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "platform/resolve.h"
#include "process/command.h"
#include "process/error_cell.h"
#include "process/files.h"
#include "process/program.h"
#include "tests/support/scratch_folder.h"
#include "text/sha256.h"

#ifdef _WIN32
#include "platform/win32_text.h"
#endif

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

// The environment as the command runner reads it (on Windows the system's own block,
// whose names ignore letter case); nullopt unsets the variable.
std::optional<std::string> Variable(const char* name) {
#ifdef _WIN32
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(platform::Wide(name).c_str(), value, 32768);
  if (n == 0 || n >= 32768) return std::nullopt;
  return platform::Utf8(std::wstring_view(value, n));
#else
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
#endif
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(platform::Wide(name).c_str(), value ? platform::Wide(*value).c_str() : nullptr);
#else
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
#endif
}

class InScratchFolder : public support::InScratchFolder {
 protected:
  void SetUp() override {
    support::InScratchFolder::SetUp();
    savedComspec_ = Variable("COMSPEC");
  }
  void TearDown() override {
    // Files still open would keep the folder from going on Windows.
    CloseFiles();
    SetVariable("COMSPEC", savedComspec_);
    support::InScratchFolder::TearDown();
  }
  static void Touch(const std::string& name, const std::string& body = "x") {
    std::ofstream(name, std::ios::binary) << body;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
#ifndef _WIN32
  // An interpreter that writes each argument it gets on a line of its own to args.txt.
  std::string ArgvRecorder() {
    std::string path = dir_ + "/recorder";
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_
                        << "/args.txt\nexit 3\n";
    chmod(path.c_str(), 0755);
    return path;
  }
#endif
  std::optional<std::string> savedComspec_;
};

using Files = InScratchFolder;
using Commands = InScratchFolder;

TEST_F(Files, OpenForInputReportsEachOutcome) {
  Touch("SONG.ROL");
  fs::create_directory("DIR.ROL");
  const std::pair<const char*, int> cases[] = {
      {"SONG.ROL", 0},          {"song.rol", 0},
      {"MISSING.ROL", 53},      {"nowhere/SONG.ROL", 76},
      {"DIR.ROL", 75},          // a folder opens for nothing, as on DOS
#ifdef _WIN32
      {"nowhere\\SONG.ROL", 76},
#else
      {"SONG.ROL/x.ROL", 76},  // a file on the way is no folder
#endif
  };
  for (auto [name, number] : cases) {
    OpenForInput(name, 1);
    EXPECT_EQ(ErrorNumber(), number) << name;
    EXPECT_EQ(OpenHandle(1) >= 0, number == 0) << name;
    CloseFiles();  // a failed open leaves the number free
  }

  OpenForInput("SONG.ROL", 1);
  const int first = OpenHandle(1);
  EXPECT_GE(first, 0);
  // The same number again: refused, and the first file stays open as it was.
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorNumber(), 55);
  EXPECT_EQ(OpenHandle(1), first);
  CloseFiles();
  EXPECT_EQ(ErrorNumber(), 0);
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
  EXPECT_EQ(platform::ResolvePath("SONG.ROL").value_or(""), "song.rol");
#ifndef _WIN32
  // The exact name wins when both exist (only a folder that keeps case holds both).
  Touch("SONG.ROL", "upper");
  EXPECT_EQ(platform::ResolvePath("SONG.ROL").value_or(""), "SONG.ROL");
  EXPECT_EQ(platform::ResolvePath("Song.Rol").value_or("").size(), 8u);
#endif
  fs::create_directory("Sub");
  Touch("Sub/Tune.rol");
  EXPECT_EQ(platform::ResolvePath("Sub/TUNE.ROL").value_or(""), "Sub/Tune.rol");
  EXPECT_EQ(platform::ResolvePath("NONE.ROL").value_or(""), "");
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
  SetVariable("COMSPEC", std::nullopt);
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
  fs::create_directory("DIR.CMF");
  EXPECT_FALSE(StampFile("DIR.CMF").exists);
#ifdef _WIN32
  // Devices are no files, whatever the folder holds.
  EXPECT_FALSE(StampFile("NUL").exists);
  EXPECT_FALSE(StampFile("CON.CMF").exists);
#endif
}

TEST_F(Files, CompareCopyTellsWhetherTheCopyIsTheSong) {
  const std::string big(200000, 'b');
  Touch("SONG.ROL", big);
#ifndef _WIN32
  mkfifo("FIFO.XXX", 0644);  // opened without waiting for a writer
#endif
  fs::create_directory("DIR.XXX");
  const std::pair<std::string, std::string> files[] = {
      {"SAME.XXX", big}, {"other.xxx", big}, {"DIFF.XXX", big.substr(1) + "c"},
      {"SHORT.XXX", big.substr(0, 100000)}, {"LONG.XXX", big + "x"}};
  for (const auto& [name, body] : files) Touch(name, body);
  const std::pair<const char*, CopyCheck> cases[] = {
      {"SAME.XXX", CopyCheck::Same},       {"OTHER.XXX", CopyCheck::Same},
      {"DIFF.XXX", CopyCheck::Different},  {"SHORT.XXX", CopyCheck::Different},
      {"LONG.XXX", CopyCheck::Different},  {"NONE.XXX", CopyCheck::Missing},
      {"DIR.XXX", CopyCheck::Missing},
#ifdef _WIN32
      {"NUL.XXX", CopyCheck::Missing},  // a device, not a file
#else
      {"FIFO.XXX", CopyCheck::Missing},
#endif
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

// Read in chunks, the digest is still the count and SHA-256 of the whole file.
TEST_F(Files, ADigestIsTheCountAndSha256OfAllTheBytes) {
  std::string song;
  for (int i = 0; i < 200001; ++i) song += static_cast<char>(i * 7 % 251);
  Touch("BIG.ROL", song);
  Touch("BIG.XXX", song);
  const ContentDigest whole{song.size(), text::Sha256Of(song)};
  EXPECT_EQ(DigestFile("BIG.ROL"), whole);
  ContentDigest checked;
  ASSERT_EQ(CompareCopy("BIG.ROL", "BIG.XXX", &checked), CopyCheck::Same);
  EXPECT_EQ(checked, whole);
  EXPECT_EQ(DigestFile("big.rol"), whole);  // the name resolves as the presence test's
  Touch("BIG.XXX", song + "!");
  EXPECT_NE(DigestFile("BIG.XXX"), whole);
  Touch("EMPTY.ROL", "");
  EXPECT_EQ(DigestFile("EMPTY.ROL"), (ContentDigest{0, text::Sha256Of("")}));
  // A device is no file to digest.
#ifdef _WIN32
  EXPECT_EQ(DigestFile("NUL"), std::nullopt);
#else
  EXPECT_EQ(DigestFile("/dev/null"), std::nullopt);
#endif
  EXPECT_EQ(DigestFile("GONE.ROL"), std::nullopt);
}

TEST_F(Files, AFolderIsFoundInAnyLetterCaseAndThroughALink) {
  fs::create_directory("frere.xxx");
  fs::create_directory("sub");
  fs::create_directory("sub/Deep.Xxx");
  Touch("FILE.XXX");
  const std::pair<const char*, bool> cases[] = {
      {"FRERE.XXX", true}, {"frere.xxx", true}, {"sub/DEEP.XXX", true},
      {"FILE.XXX", false}, {"NONE.XXX", false}, {"nodir/FRERE.XXX", false},
  };
  for (auto [name, folder] : cases) EXPECT_EQ(IsFolder(name), folder) << name;
#ifndef _WIN32
  fs::create_directory_symlink("sub", "LINKED.XXX");
  EXPECT_TRUE(IsFolder("LINKED.XXX"));
#endif
}

TEST_F(Commands, WithoutComspecNothingRuns) {
  SetVariable("COMSPEC", std::nullopt);
  RunCommand("COPY A B");
  EXPECT_EQ(ErrorNumber(), 101);
}

#ifdef _WIN32
TEST_F(Commands, AComspecThatIsNoFullPathOrThisProgramIsLikeNone) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring lower = self;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));  // the same file by another spelling
  ASSERT_TRUE(savedComspec_.has_value());
  const std::pair<std::string, ComspecFault> cases[] = {
      {"cmd.exe", ComspecFault::NotFullPath},
      {"C:cmd.exe", ComspecFault::NotFullPath},
      {platform::Utf8(self), ComspecFault::ThisProgram},
      {platform::Utf8(lower), ComspecFault::ThisProgram},
      {*savedComspec_, ComspecFault::None},
  };
  for (const auto& [comspec, fault] : cases) {
    SetVariable("COMSPEC", comspec);
    RunCommand("exit 0");
    EXPECT_EQ(LastComspecFault(), fault) << comspec;
    EXPECT_EQ(ErrorCell(), fault == ComspecFault::None ? 0 : kCodeNoComspec) << comspec;
  }
}
#else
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
#endif

TEST_F(Commands, AMissingInterpreterIsFileNotFound) {
  SetVariable("COMSPEC", dir_ + "/no-such-interpreter");
  RunCommand("DIR");
  EXPECT_EQ(ErrorCell(), 2);
  EXPECT_EQ(ErrorNumber(), 53);
  SetVariable("COMSPEC", dir_ + "/nodir/cmd");
  RunCommand("DIR");
  EXPECT_EQ(ErrorNumber(), 76);
  EXPECT_EQ(LastCommandStatus(), -1);
#ifndef _WIN32
  Touch("plain");
  SetVariable("COMSPEC", dir_ + "/plain");  // not executable
  RunCommand("DIR");
  EXPECT_EQ(ErrorNumber(), 75);
#endif
}

#ifdef _WIN32
TEST_F(Commands, RunsTheLineThroughCmdAndGivesItsStatus) {
  const std::optional<std::string> cmd = savedComspec_;
  ASSERT_TRUE(cmd.has_value()) << "no ComSpec in the environment";
  // The name as Windows spells it: names of the environment ignore letter case there.
  SetVariable("COMSPEC", std::nullopt);
  SetVariable("ComSpec", cmd);
  RunCommand("COPY IN.TXT OUT.TXT >NUL");
  EXPECT_EQ(ErrorCell(), 0);
  EXPECT_NE(LastCommandStatus(), 0);  // nothing to copy
  Touch("IN.TXT", "abc");
  RunCommand("COPY IN.TXT OUT.TXT >NUL");
  EXPECT_EQ(ErrorCell(), 0);
  EXPECT_EQ(LastCommandStatus(), 0);
  EXPECT_EQ(Read("OUT.TXT"), "abc");
  RunCommand("exit 7");
  EXPECT_EQ(LastCommandStatus(), 7);
  // What follows /C reaches cmd.exe as typed.
  RunCommand("echo one two>LINE.TXT");
  EXPECT_EQ(Read("LINE.TXT"), "one two\r\n");
}
#else
TEST_F(Commands, HandsTheLineOnWholeAndIgnoresItsOutcome) {
  SetVariable("COMSPEC", ArgvRecorder());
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
#endif

TEST_F(Commands, TheCommandsEnvironmentIsMarked) {
  // A front end that the mark reaches knows that it would be another dialogue's
  // interpreter; on Windows cmd.exe is told not to look in the current folder first.
  SetVariable(kDialogueMark, std::nullopt);
  EXPECT_FALSE(RunByDialogue());
  MarkCommandEnvironment();
  EXPECT_TRUE(RunByDialogue());
#ifdef _WIN32
  RunCommand("if defined NoDefaultCurrentDirectoryInExePath if defined TAMBRILO_DIALOGUE exit 7");
  EXPECT_EQ(LastCommandStatus(), 7);
  SetVariable("NoDefaultCurrentDirectoryInExePath", std::nullopt);
#else
  const std::string path = dir_ + "/marks";
  std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$TAMBRILO_DIALOGUE\" > " << dir_ << "/mark.txt\n";
  chmod(path.c_str(), 0755);
  SetVariable("COMSPEC", path);
  RunCommand("X");
  EXPECT_EQ(Read(dir_ + "/mark.txt"), "1");
#endif
  SetVariable(kDialogueMark, std::nullopt);
}

TEST_F(Commands, RefusesLinesThatWouldBeCutOrSplit) {
#ifndef _WIN32
  SetVariable("COMSPEC", ArgvRecorder());  // Windows: cmd.exe, which would run them
#endif
  RunCommand(std::string(123, 'A'));
  EXPECT_EQ(ErrorNumber(), 87);
  EXPECT_EQ(LastCommandStatus(), -1);
  RunCommand(std::string("DEL A\0B.ROL", 11));
  EXPECT_EQ(ErrorNumber(), 87);
  EXPECT_FALSE(fs::exists("args.txt"));
}

#ifndef _WIN32
// The child's ignored and blocked signals, as bit masks (bit n-1 for signal n, the C
// library's own signals 32 and 33 left out), read from /proc by a stand-in interpreter.
std::pair<unsigned long long, unsigned long long> ChildSignals(const std::string& dir) {
  std::string path = dir + "/sigcheck";
  std::ofstream(path) << "#!/bin/sh\ngrep -E '^Sig(Ign|Blk)' /proc/self/status > " << dir << "/sig.txt\n";
  chmod(path.c_str(), 0755);
  SetVariable("COMSPEC", path);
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

#endif

TEST(EndProgram, ExitsWithZeroWhateverFailed) {
  EXPECT_EXIT(
      {
        RecordFailure(8);
        EndProgram();
      },
      ::testing::ExitedWithCode(0), "");
}

// The processor time this process has used so far.
std::chrono::microseconds ProcessorTime() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ticks = [](FILETIME t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::microseconds(t.tv_sec * 1000000LL + t.tv_nsec / 1000);
#endif
}

TEST(Pause, CountsToTenThousandAndSleepsForAboutASecond) {
  DialogueState state;
  const auto cpuBefore = ProcessorTime();
  const auto start = std::chrono::steady_clock::now();
  Pause(state);
  const auto took = std::chrono::steady_clock::now() - start;
  const auto cpu = ProcessorTime() - cpuBefore;
  EXPECT_EQ(state.pauseCounter, 10001);
  EXPECT_GE(took, std::chrono::milliseconds(800));
  // A pause that spun would have used the processor the whole second.
  EXPECT_LT(cpu, std::chrono::milliseconds(300)) << "the pause used " << cpu.count() / 1000 << " ms of processor time";
}

}  // namespace
