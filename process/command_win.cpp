#include <windows.h>

#include "command.h"
#include "command_platform.h"
#include "platform/win32_text.h"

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

}  // namespace tambrilo
