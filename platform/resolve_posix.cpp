/*
 * Reads folders with readdir and tests a single name with lstat, so that ResolveName lists a
 * folder only when the exact name is not found.
 */
#include "platform/resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace tambrilo::platform {

std::optional<std::vector<std::string>> ListNames(const std::string& dir,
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
    // Copied, since n points into an entry that the next readdir may overwrite.
    if (keep(n)) names.emplace_back(n);
  }
  closedir(d);
  return names;
}

std::optional<std::string> ResolveName(const std::string& dir, std::string_view name) {
  // With a folder given, an empty name would make a path that lstat finds as the folder itself.
  if (name.empty()) return std::nullopt;
  std::string exact = dir.empty() ? std::string(name) : dir + (dir.back() == '/' ? "" : "/") + std::string(name);
  struct stat st {};
  // lstat does not follow links, so a dangling one still counts as existing.
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  auto variants = CaseVariants(dir, name);
  if (variants.empty()) return std::nullopt;
  return std::move(variants.front());
}

}  // namespace tambrilo::platform
