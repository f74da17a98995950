// Finding the file a name means when letter case is ignored, as a DOS user expects on a
// file system that keeps it. Every program resolves names through here, so that the
// front end, the interpreter and the converter always pick the same file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tambrilo::platform {

// The names in folder dir ("" is the current folder) for which keep(name) holds, from
// one reading of the folder and without a stat of any entry; "." and ".." are left
// out. nullopt when the folder cannot be read, with its errno in *error.
std::optional<std::vector<std::string>> ListNames(const std::string& dir,
                                                  const std::function<bool(std::string_view)>& keep,
                                                  int* error = nullptr);

// The entries of dir that differ from name at most in ASCII letter case, in the order
// in which they are preferred: the exact name first, then by bytes ("SONG.cmf" before
// "Song.CMF", 'O' being below 'o'). One listing, no stat.
std::vector<std::string> CaseVariants(const std::string& dir, std::string_view name);

// The name in dir that name means: name itself when it exists (one lstat), otherwise
// the first of its case variants. nullopt when there is none.
std::optional<std::string> ResolveName(const std::string& dir, std::string_view name);

// The path that path means: each part resolved in the folder before it as ResolveName
// does (on Windows, whose file system matches folders ignoring case itself, only the
// last), a run of separators made one. When a part matches nothing, the parts found and
// the rest as typed; nullopt when that is the path as typed (nothing matches, nothing to
// change). A path that ends in a separator has no last part and comes back as written
// when nothing matches. Linear in the path's length: the walk stops at the first part
// that matches nothing.
std::optional<std::string> ResolvePath(std::string_view path);

}  // namespace tambrilo::platform
