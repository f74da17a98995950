#include <windows.h>

#include <string_view>

#include "platform/resolve.h"
#include "platform/win32_text.h"
#include "process/error_cell.h"
#include "process/files.h"
#include "process/files_platform.h"
#include "text/sha256.h"

namespace tambrilo {

namespace {

HANDLE fileTable[kFileCount + 1] = {};  // entry 0 unused; nullptr: the number is free

using platform::Wide;

// Opened for reading, sharing it with everyone, as DOS's open for input did.
HANDLE OpenReading(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (Ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

// A file on a disk, not a device (CON, NUL) or a pipe that a read could wait on.
bool IsDiskFile(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

long long Nanoseconds(LARGE_INTEGER t) { return t.QuadPart * 100; }

}  // namespace

uint16_t PathFailureCode(int err, const std::string&) {
  // Windows tells a missing folder (3) from a missing file (2) itself.
  return DosCodeFromWindows(static_cast<unsigned long>(err));
}

bool SlotInUse(int16_t fileNumber) { return fileTable[fileNumber] != nullptr; }

void OpenSlot(int16_t fileNumber, const std::string& path) {
  // A folder does not open without backup semantics: access denied, as on DOS.
  HANDLE h = OpenReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    RecordFailure(PathFailureCode(static_cast<int>(GetLastError()), path));
    return;
  }
  fileTable[fileNumber] = h;
}

void CloseFiles() {
  ClearErrorCell();
  for (int n = kFileCount; n >= 1; --n) {
    if (fileTable[n] == nullptr) continue;
    HANDLE h = fileTable[n];
    fileTable[n] = nullptr;
    if (!CloseHandle(h)) {
      RecordFailure(DosCodeFromWindows(GetLastError()));
      return;
    }
  }
}

int OpenHandle(int16_t fileNumber) {
  if (fileNumber < 1 || fileNumber > kFileCount || fileTable[fileNumber] == nullptr) return -1;
  // Kernel handles are small multiples of four: they fit an int.
  return static_cast<int>(reinterpret_cast<intptr_t>(fileTable[fileNumber]));
}

FileStamp StampFile(const Text& name) {
  FileStamp stamp;
  const std::string path = platform::ResolvePath(name.c_str()).value_or("");
  if (path.empty()) return stamp;
  Handle h(OpenReading(path));
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!h.Ok() || !IsDiskFile(h.Get()) || !GetFileInformationByHandle(h.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !GetFileInformationByHandleEx(h.Get(), FileBasicInfo, &basic, sizeof basic))
    return stamp;
  stamp.exists = true;
  stamp.path = path;
  stamp.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  stamp.mtimeNs = Nanoseconds(basic.LastWriteTime);
  stamp.ctimeNs = Nanoseconds(basic.ChangeTime);
  return stamp;
}

namespace {

// Up to size bytes, fewer only at the end of the file; -1 on a read error.
long long ReadFully(HANDLE h, char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!ReadFile(h, buf + done, static_cast<DWORD>(size - done), &n, nullptr)) return -1;
    if (n == 0) break;
    done += n;
  }
  return static_cast<long long>(done);
}

}  // namespace

std::optional<ContentDigest> DigestFile(const Text& name) {
  const std::string path = platform::ResolvePath(name.c_str()).value_or("");
  if (path.empty()) return std::nullopt;
  Handle h(OpenReading(path));
  if (!h.Ok() || !IsDiskFile(h.Get())) return std::nullopt;
  text::Sha256 sha;
  static constexpr size_t kChunk = 64 * 1024;
  std::string buf(kChunk, '\0');
  long long n;
  while ((n = ReadFully(h.Get(), buf.data(), kChunk)) > 0)
    sha.Add(std::string_view(buf.data(), static_cast<size_t>(n)));
  if (n < 0) return std::nullopt;
  return ContentDigest{sha.Count(), sha.Finish()};
}

// The file system ignores letter case itself.
bool IsFolder(const Text& name) {
  const DWORD attributes = GetFileAttributesW(Wide(name.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CopyCheck CompareCopy(const Text& original, const Text& copy, ContentDigest* digest) {
  const std::string copyPath = platform::ResolvePath(copy.c_str()).value_or("");
  if (copyPath.empty()) return CopyCheck::Missing;
  Handle c(OpenReading(copyPath));
  if (!c.Ok() || !IsDiskFile(c.Get())) return CopyCheck::Missing;
  const std::string originalPath = platform::ResolvePath(original.c_str()).value_or("");
  if (originalPath.empty()) return CopyCheck::Different;
  Handle o(OpenReading(originalPath));
  if (!o.Ok() || !IsDiskFile(o.Get())) return CopyCheck::Different;
  static constexpr size_t kChunk = 64 * 1024;
  std::string a(kChunk, '\0'), b(kChunk, '\0');
  text::Sha256 seen;
  for (;;) {
    const long long na = ReadFully(o.Get(), a.data(), kChunk), nb = ReadFully(c.Get(), b.data(), kChunk);
    if (na < 0 || nb < 0 || na != nb || a.compare(0, na, b, 0, nb) != 0) return CopyCheck::Different;
    if (na == 0) {
      if (digest) *digest = ContentDigest{seen.Count(), seen.Finish()};
      return CopyCheck::Same;
    }
    seen.Add(std::string_view(a.data(), static_cast<size_t>(na)));
  }
}

}  // namespace tambrilo
