// The FILE words that hold wildcards, expanded as doscmd expands them. A Windows
// program is handed its command line unexpanded; a POSIX shell expands it first.
#pragma once

#include <string>
#include <vector>

namespace tambrilo::rol2cmf {

// Each word whose last component holds '*' or '?' becomes the regular files of its
// folder that match it by the DOS rules (platform/name_pattern.h: long names only, so
// that "*.XXX" never takes NOTES.xxxx), in NameLess order, with the word's folder part
// kept as typed. A word that matches nothing, or has no wildcards, stays as it is.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& words);

}  // namespace tambrilo::rol2cmf
