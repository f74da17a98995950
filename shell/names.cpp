#include "names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "pattern.h"

namespace doscmd {

Listing list_directory(const std::string& dir) {
  Listing out;
  const std::string where = dir.empty() ? "." : dir;
  DIR* d = opendir(where.c_str());
  if (d == nullptr) {
    out.error = (errno == EACCES || errno == EPERM) ? FsError::access_denied
                : (errno == ENOENT || errno == ENOTDIR) ? FsError::not_found
                                                        : FsError::other;
    return out;
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    Entry entry;
    entry.name = n;
    const std::string full = join_path(dir, n);
    struct stat st {};
    if (stat(full.c_str(), &st) == 0 || lstat(full.c_str(), &st) == 0) {
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.is_regular = S_ISREG(st.st_mode);
      entry.size = entry.is_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
      entry.mtime = st.st_mtime;
      entry.mode = st.st_mode & 07777;
    }
    out.entries.push_back(std::move(entry));
  }
  closedir(d);
  std::sort(out.entries.begin(), out.entries.end(),
            [](const Entry& a, const Entry& b) { return name_less(a.name, b.name); });
  return out;
}

std::vector<Entry> select(const Listing& listing, std::string_view pattern) {
  std::vector<Entry> out;
  if (!has_wildcards(pattern)) {
    for (const Entry& e : listing.entries)
      if (e.name == pattern) return {e};
  }
  for (const Entry& e : listing.entries) {
    if (!match_name(pattern, e.name)) continue;
    out.push_back(e);
    if (!has_wildcards(pattern)) break;
  }
  return out;
}

std::optional<std::string> resolve_name(const std::string& dir, std::string_view name) {
  if (name.empty()) return std::nullopt;
  struct stat st {};
  if (lstat(join_path(dir, name).c_str(), &st) == 0) return std::string(name);
  const Listing listing = list_directory(dir);
  for (const Entry& e : listing.entries)
    if (iequals(e.name, name)) return e.name;
  return std::nullopt;
}

PathParts split_path(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  std::string dir(path.substr(0, slash + 1));
  // "a/b/" keeps its slash only when it is the root itself.
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return {dir, std::string(path.substr(slash + 1))};
}

std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string resolve_path(std::string_view path) {
  const PathParts parts = split_path(path);
  if (parts.name.empty()) return std::string(path);
  if (auto found = resolve_name(parts.dir, parts.name)) return join_path(parts.dir, *found);
  return std::string(path);
}

}  // namespace doscmd
