#include <windows.h>

#include <string>

#include "platform/spawn.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace tambrilo::platform {
namespace {

BOOL WINAPI IgnoreBreaks(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// While the program runs, a Ctrl-C or Ctrl-Break at the shared console is its business:
// this process ignores both. A handler function, unlike SetConsoleCtrlHandler(NULL, TRUE),
// is not inherited, so the program gets the breaks at their default.
class BreakGuard {
 public:
  explicit BreakGuard(bool ignore) : on_(ignore && SetConsoleCtrlHandler(IgnoreBreaks, TRUE)) {}
  ~BreakGuard() {
    if (on_) SetConsoleCtrlHandler(IgnoreBreaks, FALSE);
  }
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;

 private:
  bool on_;
};

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (Valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(HANDLE h) {
    if (Valid()) CloseHandle(h_);
    h_ = h;
    return *this;
  }
  bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// "NAME=value" entries as the block CreateProcessW takes: each ended by a NUL, the
// whole by one more.
std::wstring EnvironmentBlock(char* const* environment) {
  std::wstring block;
  for (char* const* e = environment; *e; ++e) {
    block += Wide(*e);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

void Failed(SpawnResult& result, DWORD err) {
  result.systemError = static_cast<int>(err);
  result.startError = ErrnoFromWindows(err);
}

}  // namespace

SpawnResult SpawnAndWait(const SpawnOptions& options) {
  SpawnResult result;
  if (options.argv.empty()) {
    Failed(result, ERROR_INVALID_PARAMETER);
    return result;
  }
  std::wstring line = Wide(WindowsCommandLine(options.argv));
  const std::wstring program = Wide(options.program.empty() ? options.argv[0] : options.program);

  Handle input, output, error;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  const bool redirect =
      !options.input.empty() || !options.output.empty() || !options.error.empty() || options.errorToOutput;
  if (redirect) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    struct Redirect {
      const std::string& path;
      Handle& handle;
      HANDLE& slot;
      bool write;
    };
    for (Redirect r : {Redirect{options.input, input, si.hStdInput, false},
                       Redirect{options.output, output, si.hStdOutput, true},
                       Redirect{options.error, error, si.hStdError, true}}) {
      if (r.path.empty()) continue;
      r.handle = OpenInherited(r.path, r.write);
      if (!r.handle.Valid()) {
        Failed(result, GetLastError());
        return result;
      }
      r.slot = r.handle.Get();
    }
    if (options.errorToOutput) si.hStdError = si.hStdOutput;
  }
  std::wstring environment;
  if (options.environment) environment = EnvironmentBlock(options.environment);
  const std::wstring directory = Wide(options.directory);

  BreakGuard guard(!options.keepBreaks);
  PROCESS_INFORMATION pi{};
  // Handles are inherited as system() does, so that the program's standard handles (a
  // redirected output, the files opened above) are valid in it; the project's own
  // handles are made uninheritable where they are opened.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      options.environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                      options.environment ? environment.data() : nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &si, &pi)) {
    Failed(result, GetLastError());
    return result;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  DWORD code = 0;
  if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code))
    result.status = static_cast<int>(code);
  return result;
}

}  // namespace tambrilo::platform
