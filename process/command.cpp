#include "command.h"

#include <cstring>

#include "platform/ascii.h"

namespace {
TerminalHook terminalHook = nullptr;
}

void SetTerminalRestoreHook(TerminalHook hook) { terminalHook = hook; }

void GiveTerminalBack() {
  if (terminalHook) terminalHook();
}

std::optional<std::string> FindComspec(const char* const* environment, bool ignoreCase) {
  static constexpr char kName[] = "COMSPEC=";
  constexpr size_t kLength = sizeof kName - 1;
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    if (**entry == '\0') break;
    const bool match = ignoreCase ? std::strlen(*entry) >= kLength &&
                                        platform::ascii_iequals(std::string_view(*entry, kLength), kName)
                                  : std::strncmp(*entry, kName, kLength) == 0;
    if (match) return std::string(*entry + kLength);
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
