// Reading and writing whole files on Windows.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "platform/atomic_file.h"
#include "platform/win32_text.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

namespace {

// Windows error codes become errno values so that strerror can word the message; a code not listed
// here reads as an I/O error.
int ErrnoFromWindows(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    default: return EIO;
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  // The narrow argv is limited to the process's code page, so the wide command line is parsed
  // instead and turned into UTF-8. argv serves only if that parse fails.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(platform::Utf8(wide[i]));
  // The pointers and the strings share one allocation, so this single call frees both and must
  // come after the conversion.
  LocalFree(wide);
  return args;
}

Result<std::vector<uint8_t>> ReadFile(const fs::path& p, size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  // CreateFileW without backup semantics fails on a directory with access denied, so directories
  // are caught first for a clearer message. If the attributes can't be read, the open below
  // reports why.
  const DWORD attributes = GetFileAttributesW(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return R::Failure("not a regular file");
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return R::Failure(std::string("cannot open: ") + std::strerror(ErrnoFromWindows(GetLastError())));
  // A device (CON, NUL, a serial port) or a pipe is refused before a byte is read.
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return R::Failure("not a regular file");
  }
  // Checked before the buffer is allocated, so a huge file costs no memory; a size equal to limit
  // still passes.
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    CloseHandle(h);
    return R::Failure("too large (" + std::to_string(size.QuadPart) + " bytes)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
  size_t got = 0;
  while (got < data.size()) {
    DWORD n = 0;
    // The leading :: selects the Win32 function, as this function has the same name. A read of 0
    // bytes means the end of the file.
    if (!::ReadFile(h, data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr) || n == 0)
      break;
    got += n;
  }
  CloseHandle(h);
  // If the file shrank after its size was taken, this cuts off the unread tail of zeros.
  data.resize(got);
  return data;
}

// Returns an empty string on success, otherwise the message to show. Open, Write and Commit go in
// that order, and each runs only if the one before returned 0.
std::string WriteFileAtomically(const fs::path& target, std::span<const uint8_t> bytes) {
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  platform::AtomicFile file;
  if (int err = file.Open(TextFromPath(target)))
    return std::string("cannot create a file in ") + TextFromPath(dir) + ": " + std::strerror(err);
  if (int err = file.Write(bytes.data(), bytes.size()))
    return std::string("cannot write: ") + std::strerror(err);
  // The replace keeps a replaced file's attributes; a new one gets the folder's defaults.
  if (int err = file.Commit())
    return std::string(file.RenameFailed() ? "cannot replace: " : "cannot write: ") + std::strerror(err);
  return "";
}

}  // namespace tambrilo::rol2cmf
