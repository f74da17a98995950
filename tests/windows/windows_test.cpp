// The Windows sources on Windows (under Wine in CI): the file table and the presence
// test with Windows's error codes, file stamps, the copy check, the command runner
// through cmd.exe, the spawner, the atomic replace, and the pause.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "command.h"
#include "dialogue.h"
#include "error_cell.h"
#include "files.h"
#include "platform/atomic_file.h"
#include "platform/resolve.h"
#include "platform/spawn.h"
#include "platform/win32_text.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, named from the process id and the test's name, and makes it
// the current directory. The tests can therefore use bare DOS names, and runs side by side don't
// meet each other's files.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tambrilo-win-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The order matters on Windows: an open file can't normally be deleted, nor can the process's
    // current directory, so both are let go before the folder is removed. The error_code overload
    // keeps a failed removal from throwing.
    CloseFiles();
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The stream is a temporary, so the file is flushed and closed before Put returns and the code
  // under test sees all its bytes. Binary mode keeps line ends as given.
  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Binary mode leaves CR LF visible to the comparisons. A file that can't be opened reads as an
  // empty string.
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_, old_;
};

TEST_F(InScratchFolder, PresenceTestGivesDosErrorNumbers) {
  Put("SONG.ROL", "x");
  fs::create_directory("SUB.ROL");
  // A missing file (53), a missing folder on the way (76) and a folder in place of a file (75)
  // must stay distinct. The lower-case name must find the same file.
  const std::pair<const char*, int16_t> cases[] = {
      {"SONG.ROL", 0}, {"song.rol", 0}, {"NOSUCH.ROL", 53}, {"NOSUCH\\SONG.ROL", 76}, {"SUB.ROL", 75},
  };
  for (auto [name, number] : cases) {
    // Every round reuses number 1, which must be free first; opening it twice is an error of its
    // own, as checked after the loop.
    CloseFiles();
    OpenForInput(name, 1);
    EXPECT_EQ(ErrorNumber(), number) << name;
    EXPECT_EQ(OpenHandle(1) >= 0, number == 0) << name;
  }
  CloseFiles();
  OpenForInput("SONG.ROL", 1);
  OpenForInput("SONG.ROL", 1);
  EXPECT_EQ(ErrorCell(), kCodeAlreadyOpen);
  OpenForInput("SONG.ROL", 16);
  EXPECT_EQ(ErrorCell(), kCodeInvalidHandle);
  CloseFiles();
  EXPECT_EQ(OpenHandle(1), -1);
}

TEST_F(InScratchFolder, StampsAndTheCopyCheckTakeOnlyDiskFiles) {
  Put("SONG.ROL", "song bytes");
  // Taken before the file exists, so the first comparison below covers a file that was made and
  // the later one a file that was changed.
  const FileStamp none = StampFile("SONG.CMF");
  EXPECT_FALSE(none.exists);
  Put("SONG.CMF", "cmf");
  const FileStamp made = StampFile("SONG.CMF");
  EXPECT_TRUE(MadeOrChanged(none, made));
  EXPECT_FALSE(MadeOrChanged(made, StampFile("song.cmf")));
  // 11 bytes replace 3, so the two versions differ in size and not just in write time.
  Put("SONG.CMF", "cmf, longer");
  EXPECT_TRUE(MadeOrChanged(made, StampFile("SONG.CMF")));
  // Devices are no files, whatever the folder holds.
  EXPECT_FALSE(StampFile("NUL").exists);
  EXPECT_FALSE(StampFile("CON.CMF").exists);
  EXPECT_EQ(CompareCopy("SONG.ROL", "NUL.XXX"), CopyCheck::Missing);
  EXPECT_EQ(CompareCopy("SONG.ROL", "SONG.XXX"), CopyCheck::Missing);
  Put("SONG.XXX", "song bytes");
  EXPECT_EQ(CompareCopy("SONG.ROL", "song.xxx"), CopyCheck::Same);
  // Same length as the original with only the last byte different, so comparing sizes would not be
  // enough.
  Put("SONG.XXX", "song bytez");
  EXPECT_EQ(CompareCopy("SONG.ROL", "SONG.XXX"), CopyCheck::Different);
}

// COMSPEC for the duration of a test, spelled as Windows spells it.
class WithComspec : public InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    wchar_t value[MAX_PATH];
    // Environment names ignore case on Windows. On success the count leaves out the terminator, so
    // it is the exact length to save; 0 means there is no value, and the assertion then keeps the
    // test body from running.
    const DWORD n = GetEnvironmentVariableW(L"COMSPEC", value, MAX_PATH);
    ASSERT_GT(n, 0u) << "no ComSpec in the environment";
    saved_.assign(value, n);
  }
  // The environment belongs to the whole process, so the saved value goes back before the next
  // test can read it.
  void TearDown() override {
    SetEnvironmentVariableW(L"ComSpec", saved_.c_str());
    InScratchFolder::TearDown();
  }
  std::wstring saved_;
};

TEST_F(WithComspec, RunsTheLineThroughCmdAndGivesItsStatus) {
  // Removes the variable under whatever spelling it has, so that the next line creates it afresh
  // as ComSpec.
  SetEnvironmentVariableW(L"COMSPEC", nullptr);
  SetEnvironmentVariableW(L"ComSpec", saved_.c_str());
  // IN.TXT doesn't exist yet: the interpreter starts, so the error cell stays 0, and only the
  // command's own status tells of the failure.
  RunCommand("COPY IN.TXT OUT.TXT >NUL");
  EXPECT_EQ(ErrorCell(), 0);
  EXPECT_NE(LastCommandStatus(), 0);  // nothing to copy
  Put("IN.TXT", "abc");
  RunCommand("COPY IN.TXT OUT.TXT >NUL");
  EXPECT_EQ(ErrorCell(), 0);
  EXPECT_EQ(LastCommandStatus(), 0);
  EXPECT_EQ(Slurp("OUT.TXT"), "abc");
  RunCommand("exit 7");
  EXPECT_EQ(LastCommandStatus(), 7);
  // What follows /C reaches cmd.exe as typed.
  RunCommand("echo one two>LINE.TXT");
  EXPECT_EQ(Slurp("LINE.TXT"), "one two\r\n");
}

TEST_F(WithComspec, MissingOrBadInterpreterIsTheRunnersFailure) {
  SetEnvironmentVariableW(L"ComSpec", nullptr);
  RunCommand("exit 0");
  EXPECT_EQ(ErrorCell(), kCodeNoComspec);
  EXPECT_EQ(LastCommandStatus(), -1);
  SetEnvironmentVariableW(L"ComSpec", L"C:\\no\\such\\cmd.exe");
  RunCommand("exit 0");
  EXPECT_EQ(ErrorNumber(), 76);
  // With a working interpreter back in place, the length, one byte over the limit, is the only
  // thing left to refuse.
  SetEnvironmentVariableW(L"ComSpec", saved_.c_str());
  RunCommand(Text(kMaxCommandLength + 1, 'x'));
  EXPECT_EQ(ErrorCell(), kCodeInvalidParameter);
}

TEST_F(WithComspec, AComspecThatIsNoFullPathOrThisProgramIsLikeNone) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring lower = self;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));  // the same file by another spelling
  // "C:cmd.exe" names a drive but is relative to that drive's current directory, so it counts as
  // no full path.
  const std::pair<std::wstring, ComspecFault> cases[] = {
      {L"cmd.exe", ComspecFault::NotFullPath},
      {L"C:cmd.exe", ComspecFault::NotFullPath},
      {self, ComspecFault::ThisProgram},
      {lower, ComspecFault::ThisProgram},
      {saved_, ComspecFault::None},
  };
  for (const auto& [comspec, fault] : cases) {
    SetEnvironmentVariableW(L"ComSpec", comspec.c_str());
    RunCommand("exit 0");
    EXPECT_EQ(LastComspecFault(), fault) << platform::Utf8(comspec);
    // Both faults share one error code; only LastComspecFault tells them apart.
    EXPECT_EQ(ErrorCell(), fault == ComspecFault::None ? 0 : kCodeNoComspec) << platform::Utf8(comspec);
  }
}

TEST_F(InScratchFolder, SpawnRedirectsAndStartsInTheFolder) {
  fs::create_directory("SUB");
  platform::SpawnOptions o;
  wchar_t comspec[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH), 0u);
  // Without an argument, cd prints the current directory, which shows where the child started.
  o.argv = {fs::path(comspec).string(), "/C", "cd"};
  o.directory = (dir_ / "SUB").string();
  o.output = (dir_ / "OUT.TXT").string();
  const platform::SpawnResult r = platform::SpawnAndWait(o);
  EXPECT_EQ(r.startError, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(Slurp("OUT.TXT").find("SUB"), std::string::npos) << Slurp("OUT.TXT");
  // Only the program changes, so the start error, a Windows code and not an errno value, comes
  // from the missing file.
  o.argv[0] = (dir_ / "NOSUCH.EXE").string();
  EXPECT_EQ(platform::SpawnAndWait(o).startError, ERROR_FILE_NOT_FOUND);
}

TEST_F(InScratchFolder, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const unsigned char first[] = {'o', 'n', 'e'};
  const unsigned char second[] = {'t', 'w', 'o', '!'};
  EXPECT_EQ(platform::WriteFileAtomically("T.CMF", first, 0666), 0);
  EXPECT_EQ(Slurp("T.CMF"), "one");
  EXPECT_EQ(platform::WriteFileAtomically("T.CMF", second, 0666), 0);
  EXPECT_EQ(Slurp("T.CMF"), "two!");
  EXPECT_EQ(platform::WriteFileAtomically("NOSUCH\\T.CMF", first, 0666), ENOENT);
  // A folder named with a backslash holds the temporary too.
  fs::create_directory(dir_ / "SUB");
  EXPECT_EQ(platform::WriteFileAtomically("SUB\\T.CMF", first, 0666), 0);
  EXPECT_EQ(Slurp("SUB\\T.CMF"), "one");
  std::vector<std::string> names;
  // The walk goes into SUB as well, so a temporary left beside either target would show up as an
  // extra name. Directory order is unspecified, hence the sort.
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    names.push_back(e.path().lexically_relative(dir_).generic_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SUB", "SUB/T.CMF", "T.CMF"}));
  auto found = platform::ResolveName("", "t.cmf");
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(platform::ResolveName("", "NOSUCH").has_value());
}

TEST(Pause, SleepsOnTheSteadyClockForAboutASecond) {
  DialogueState state;
  FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelBefore, &userBefore);
  const auto start = std::chrono::steady_clock::now();
  Pause(state);
  const auto took = std::chrono::steady_clock::now() - start;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelAfter, &userAfter);
  EXPECT_EQ(state.pauseCounter, 10001);
  EXPECT_GE(took, std::chrono::milliseconds(800));
  // A pause that spun would have used the processor the whole second.
  auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // Process times count in units of 100 ns, so the limit of 3000000 is 300 ms of user and kernel
  // time together, and dividing by 10000 gives milliseconds.
  const unsigned long long cpu100ns = ticks(userAfter) - ticks(userBefore) + ticks(kernelAfter) - ticks(kernelBefore);
  EXPECT_LT(cpu100ns, 3000000u) << "the pause used " << cpu100ns / 10000 << " ms of processor time";
}

}  // namespace
