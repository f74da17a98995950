#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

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
std::vector<int> InterpreterPassOnSignals() { return {}; }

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

}  // namespace

bool IsThisProgram(const std::string& path) {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) return false;
  self.resize(n);
  const auto named = FileIdentity(platform::Wide(path));
  return named && named == FileIdentity(self);
}

// Never reached: nothing is sent on here.
void EndBySignal(int sig) {
  GiveTerminalBack();
  std::fflush(nullptr);
  std::_Exit(128 + sig);
}

}  // namespace tambrilo
