#include "platform/resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"

namespace platform {

std::optional<std::vector<std::string>> list_names(const std::string& dir,
                                                   const std::function<bool(std::string_view)>& keep,
                                                   int* error) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    if (error) *error = errno;
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (keep(n)) names.emplace_back(n);
  }
  closedir(d);
  return names;
}

std::vector<std::string> case_variants(const std::string& dir, std::string_view name) {
  auto names = list_names(dir, [name](std::string_view n) { return ascii_iequals(n, name); });
  if (!names) return {};
  std::sort(names->begin(), names->end(), [name](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return std::move(*names);
}

std::optional<std::string> resolve_name(const std::string& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string exact = dir.empty() ? std::string(name) : dir + (dir.back() == '/' ? "" : "/") + std::string(name);
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  auto variants = case_variants(dir, name);
  if (variants.empty()) return std::nullopt;
  return std::move(variants.front());
}

std::string resolve_path(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == path.size() - 1 || path.empty()) return std::string(path);
  std::string dir;
  if (slash != std::string_view::npos) dir = std::string(path.substr(0, slash == 0 ? 1 : slash));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto found = resolve_name(dir, name);
  if (!found) return std::string(path);
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + *found;
}

}  // namespace platform
