#include <windows.h>

#include "platform/ascii.h"
#include "platform/resolve.h"
#include "platform/win32_text.h"

namespace tambrilo::platform {

std::optional<std::vector<std::string>> ListNames(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& keep,
                                                  int* error) {
  const std::string pattern = (dir.empty() ? std::string(".") : dir) + "\\*";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // An empty folder still holds "." and ".."; a drive root holds neither.
    if (err == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    if (error) *error = static_cast<int>(err);
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::string n = Utf8(found.cFileName);
    if (n == "." || n == "..") continue;
    if (keep(n)) names.push_back(n);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

std::optional<std::string> ResolveName(const std::string& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  const char last = dir.empty() ? '\\' : dir.back();
  const std::string exact = dir.empty() ? std::string(name) : dir + (last == '/' || last == '\\' ? "" : "\\") + std::string(name);
  // The file system ignores letter case itself on most folders (the listing is for the
  // folders that keep it): the name is then the one stored, as a listing shows it.
  if (GetFileAttributesW(Wide(exact).c_str()) != INVALID_FILE_ATTRIBUTES) {
    WIN32_FIND_DATAW found;
    HANDLE h = name.find_first_of("*?") == std::string_view::npos
                   ? FindFirstFileExW(Wide(exact).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0)
                   : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return std::string(name);  // a device, or a pattern
    FindClose(h);
    const std::string stored = Utf8(found.cFileName);
    // A short 8.3 name finds the long one: the name typed is kept then.
    return AsciiIEquals(stored, name) ? stored : std::string(name);
  }
  auto variants = CaseVariants(dir, name);
  if (variants.empty()) return std::nullopt;
  return std::move(variants.front());
}

}  // namespace tambrilo::platform
