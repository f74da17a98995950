#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/ascii.h"
#include "platform/resolve.h"
#include "platform/win32_text.h"
#include "process/command.h"
#include "process/command_platform.h"
#include "process/program.h"

namespace tambrilo {

namespace {

// The process's environment as UTF-8 "NAME=value" entries, in its own order.
std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.push_back(platform::Utf8(e));
  FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace

std::optional<std::string> ComspecFromEnvironment() {
  const std::vector<std::string> entries = EnvironmentEntries();
  std::vector<const char*> environment;
  for (const std::string& e : entries) environment.push_back(e.c_str());
  environment.push_back(nullptr);
  return FindComspec(environment.data(), true);
}

// No signals here.
std::vector<int> InterpreterDefaultSignals() { return {}; }

namespace {

// The volume and file id of the file at path, or nullopt when it does not open.
std::optional<std::pair<DWORD, unsigned long long>> FileIdentity(const std::wstring& path) {
  HANDLE h =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return std::make_pair(info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

// The path of this program's own file; empty when it cannot be had.
std::wstring OwnPath() {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) return {};
  self.resize(n);
  return self;
}

// The value of a variable of this process's environment; nullopt when it is not set.
std::optional<std::wstring> Variable(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  SetLastError(0);
  const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(n < value.size() ? n : 0);
  return value;
}

// Whether the current folder is the one that holds this program: the kit's own.
bool InKitFolder() {
  std::wstring kit = OwnPath();
  const size_t slash = kit.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  kit.resize(slash + 1);
  const auto here = FileIdentity(L".");
  return here && here == FileIdentity(kit);
}

}  // namespace

bool IsThisProgram(const std::string& path) {
  const std::wstring self = OwnPath();
  if (self.empty()) return false;
  const auto named = FileIdentity(platform::Wide(path));
  return named && named == FileIdentity(self);
}

bool RunByDialogue() { return Variable(platform::Wide(kDialogueMark).c_str()).has_value(); }

void MarkCommandEnvironment() {
  SetEnvironmentVariableW(platform::Wide(kDialogueMark).c_str(), L"1");
  // cmd.exe then looks for a program on PATH alone, not in the current folder first.
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
}

Text PlantedProgram(const Text& program) {
  const auto names = platform::ListNames("", [&](std::string_view name) {
    return name.size() > program.size() && platform::AsciiIEquals(name.substr(0, program.size()), program);
  });
  if (!names || names->empty() || InKitFolder()) return {};
  const std::string pathExt = platform::Utf8(Variable(L"PATHEXT").value_or(L""));
  return FindPlanted(*names, program, pathExt).value_or("");
}

}  // namespace tambrilo
