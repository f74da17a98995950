#include "command.h"

#include <cstring>

namespace {
TerminalHook terminalHook = nullptr;
}

void SetTerminalRestoreHook(TerminalHook hook) { terminalHook = hook; }

void GiveTerminalBack() {
  if (terminalHook) terminalHook();
}

std::optional<std::string> FindComspec(const char* const* environment) {
  static constexpr char kName[] = "COMSPEC=";
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    if (**entry == '\0') break;
    if (std::strncmp(*entry, kName, sizeof kName - 1) == 0) return std::string(*entry + sizeof kName - 1);
  }
  return std::nullopt;
}

bool CommandFits(const Text& command) {
  return command.size() <= kMaxCommandLength && command.find('\0') == Text::npos;
}

std::vector<std::string> InterpreterArguments(const std::string& path, const Text& command) {
  if (command.empty()) return {path};
  return {path, "/C", command};
}
