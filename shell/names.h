// Directory entries and the case-insensitive resolution of names, as a DOS user
// expects on a file system that does keep letter case.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tambrilo::doscmd {

struct Entry {
  std::string name;    // as stored on disk
  bool isDir = false;  // after following a symbolic link
  bool isRegular = false;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  unsigned mode = 0;  // permission bits
};

// A file without owner write permission counts as read-only, as the DOS attribute does,
// even for root, whom the permissions do not stop.
inline bool ReadOnly(unsigned mode) { return (mode & S_IWUSR) == 0; }

// Whether path is a directory, after following a symbolic link.
bool IsDirectory(const std::string& path);

enum class FsError { None, NotFound, AccessDenied, Other };

struct Listing {
  FsError error = FsError::None;
  std::vector<Entry> entries;  // sorted with NameLess, "." and ".." left out
};

// The entries of dir; with a pattern only those it may select (see Select), and a name
// without wildcards that exists as typed alone, so that nothing else is examined.
Listing ListDirectory(const std::string& dir, std::string_view pattern = {});

// The entries of `listing` whose names match `pattern` (see MatchName); for a pattern
// without wildcards at most one entry: the exact name if present, otherwise the first
// name that differs from it only in letter case.
std::vector<Entry> Select(const Listing& listing, std::string_view pattern);

struct PathParts {
  std::string dir;   // "" for the current directory; keeps a leading "/" for the root
  std::string name;  // the last component; "" when the path ends in "/"
};

PathParts SplitPath(std::string_view path);
std::string JoinPath(const std::string& dir, std::string_view name);

}  // namespace tambrilo::doscmd
