// Reading and writing whole files on Windows.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/win32_text.h"
#include "rol2cmf/cli/file_io.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

namespace {

// Turns a Windows error into an errno value, so that messages can be worded by strerror as on
// POSIX. Codes without a case of their own become EIO.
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
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the wide command line cannot be split, the narrow arguments are used as they came.
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(platform::Utf8(wide[i]));
  // The array and its strings are one block, freed by this single call, so the UTF-8 strings have
  // to be made before it.
  LocalFree(wide);
  return args;
}

Result<std::vector<uint8_t>> ReadFile(const fs::path& p, size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  // Asked before the open because CreateFileW, without FILE_FLAG_BACKUP_SEMANTICS, refuses a
  // folder with an access error, which would give a misleading message. A name with no attributes
  // to read goes on, and CreateFileW supplies the reason.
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
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    CloseHandle(h);
    return R::Failure("too large (" + std::to_string(size.QuadPart) + " bytes)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
  size_t got = 0;
  while (got < data.size()) {
    DWORD n = 0;
    // The leading :: picks the Windows call; a plain ReadFile would mean this namespace's own
    // function.
    if (!::ReadFile(h, data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr) || n == 0)
      break;
    got += n;
  }
  CloseHandle(h);
  // If the file shrank after its size was taken, only the bytes read are kept.
  data.resize(got);
  return data;
}

namespace {

std::optional<FileId> IdOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  // Folders count as FILE_TYPE_DISK too, so their attribute has to be tested as well.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  // The index comes in two 32-bit halves and is widened before the shift: high 1 and low 2 give
  // 0x100000002.
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The file replaced through a hidden temporary; ReplaceFile keeps a replaced file's
// attributes, a new one gets the folder's defaults. The temporary goes on Ctrl-C,
// Ctrl-Break and the console's closing too.
Result<Done> Failed(const std::string& what, int err) {
  return Result<Done>::Failure(what + std::strerror(err));
}

Result<Done> ReplaceAtomically(const fs::path& target, std::span<const uint8_t> bytes) {
  // Serves the error text only; a bare file name has no parent, so "." is shown.
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  platform::AtomicFile file;
  if (int err = file.Open(TextFromPath(target), true))
    return Failed("cannot create a file in " + TextFromPath(dir) + ": ", err);
  if (int err = file.Write(bytes.data(), bytes.size())) return Failed("cannot write: ", err);
  if (int err = file.Commit())
    return Failed(file.RenameFailed() ? "cannot replace: " : "cannot write: ", err);
  return Done{};
}

}  // namespace

std::optional<FileId> RegularFileId(const fs::path& p, bool followLinks) {
  // Access 0 asks for the file's data on itself only, neither to read nor to write.
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, which IdOfHandle then refuses, and
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link instead of its target.
  HANDLE h = CreateFileW(
      p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileId> id = IdOfHandle(h);
  CloseHandle(h);
  return id;
}

std::optional<FileId> StandardStreamId(int fd) {
  HANDLE h = GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  // The handle is null when the process has no such stream. Unlike the one in RegularFileId it
  // belongs to the process, so it is not closed here.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return std::nullopt;
  return IdOfHandle(h);
}

Result<Done> WriteWholeFile(const fs::path& path, bool followLinks, std::span<const uint8_t> bytes) {
  if (followLinks) {
    // A device (NUL, a port) takes the bytes in place.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // OPEN_EXISTING neither creates nor truncates, so opening a disk file just to learn its type
    // leaves its contents alone.
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
      size_t done = 0;
      while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) ||
            n == 0)
          break;
        done += n;
      }
      // Read before CloseHandle, which could change the last error; it is used only when bytes are
      // left over.
      const DWORD err = GetLastError();
      CloseHandle(h);
      if (done < bytes.size()) return Failed("cannot write: ", ErrnoFromWindows(err));
      return Done{};
    }
    // This handle does not share deletion, so it has to be closed before the file can be replaced
    // below.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return ReplaceAtomically(path, bytes);
}

void SetStandardOutputBinary() {
  // Text still in the buffer has to go out under the old mode, before the switch affects it.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so output sent to a file or a pipe gives false.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void SetStandardInputBinary() { _setmode(_fileno(stdin), _O_BINARY); }

Result<size_t> ReadSomeStandardInput(uint8_t* buf, size_t size) {
  // _read returns its count as an int; ReadStandardInput asks for 65536 bytes at a time, well
  // within that range.
  const int n = _read(_fileno(stdin), buf, static_cast<unsigned>(size));
  if (n < 0) return Result<size_t>::Failure(std::strerror(errno));
  return static_cast<size_t>(n);
}

}  // namespace tambrilo::rol2cmf
