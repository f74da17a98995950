#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "platform/atomic_file.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace tambrilo::platform {
namespace {

constexpr size_t kNameMax = 255;

// The temporary that Ctrl-C, Ctrl-Break or the console's closing removes before the
// process ends, and its descriptor: a file still open cannot be deleted.
wchar_t guardedPath[MAX_PATH * 4];
volatile LONG guarding = 0;
volatile LONG guardedFd = -1;

BOOL WINAPI RemoveOnBreak(DWORD) {
  if (guarding) {
    const LONG fd = InterlockedExchange(&guardedFd, -1);
    if (fd >= 0) _close(fd);
    DeleteFileW(guardedPath);
  }
  return FALSE;  // the next handler, at last the default, ends the process
}

// ReplaceFile takes full paths only (Wine refuses "/dir/name" and "name" with
// ERROR_DIRECTORY).
std::wstring FullPath(const std::string& path) {
  const std::wstring w = Wide(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  return full;
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

int AtomicFile::Open(const std::string& target, bool removeOnSignal) {
  Discard();
  target_ = target;
  // The temporary goes in the target's folder whichever separator names it.
  std::string forward = target;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const std::string pattern = TemporaryNameFor(forward, kNameMax);
  const std::string stem = pattern.substr(0, pattern.size() - 6);  // without XXXXXX
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%06lx",
                  static_cast<unsigned long>((GetCurrentProcessId() * 7919u + GetTickCount() + counter++) & 0xFFFFFF));
    temp_ = stem + tail;
    fd_ = _wopen(Wide(temp_).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) break;
    if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return err;
  }
  const std::wstring w = Wide(temp_);
  if (removeOnSignal && w.size() < sizeof guardedPath / sizeof guardedPath[0]) {
    std::wmemcpy(guardedPath, w.c_str(), w.size() + 1);
    guardedFd = fd_;
    guarding = 1;
    SetConsoleCtrlHandler(RemoveOnBreak, TRUE);
    guarded_ = true;
  }
  return 0;
}

int AtomicFile::Write(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done > (1u << 30) ? (1u << 30) : size - done;
    const int n = _write(fd_, p + done, static_cast<unsigned>(chunk));
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int AtomicFile::Commit() {
  int err = 0;
  renameFailed_ = false;
  if (fd_ < 0) return EBADF;
  if (_commit(fd_) != 0) err = errno;
  if (guarded_) InterlockedExchange(&guardedFd, -1);
  if (_close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0) {
    const std::wstring from = FullPath(temp_), to = FullPath(target_);
    // A folder is never replaced (Wine's ReplaceFile would move it aside, contents and
    // all, under a name of its own), as rename() refuses it on POSIX.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      renameFailed_ = true;
      Discard();
      return EISDIR;
    }
    // ReplaceFile keeps what the old file had (its attributes, its security); a target
    // that is not there yet is simply moved into place.
    bool done = ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!done && GetLastError() == ERROR_FILE_NOT_FOUND)
      done = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
      err = ErrnoFromWindows(GetLastError());
      renameFailed_ = true;
    } else {
      temp_.clear();
    }
  }
  Discard();
  return err;
}

void AtomicFile::Discard() {
  if (guarded_) InterlockedExchange(&guardedFd, -1);
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temp_.empty()) DeleteFileW(Wide(temp_).c_str());
  temp_.clear();
  if (guarded_) {
    guarding = 0;
    SetConsoleCtrlHandler(RemoveOnBreak, FALSE);
    guarded_ = false;
  }
}

int WriteFileAtomically(const std::string& target, std::span<const unsigned char> bytes, mode_t mode) {
  AtomicFile file;
  if (int err = file.Open(target)) return err;
  if (int err = file.Write(bytes.data(), bytes.size())) return err;
  // Windows keeps one permission bit: read-only, when no one may write.
  if ((mode & 0222) == 0 && _chmod(file.Temporary().c_str(), _S_IREAD) != 0) return errno;
  return file.Commit();
}

}  // namespace tambrilo::platform
