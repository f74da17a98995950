// DOS-style name patterns (the matcher in platform/name_pattern.h), and what DIR and
// COPY make of them.
#pragma once

#include <string>
#include <string_view>

#include "platform/name_pattern.h"

namespace tambrilo::doscmd {

// The matcher itself is shared with rol2cmf's wildcards.
using platform::HasWildcards;
using platform::MatchName;
using platform::NameLess;

// True when the pattern selects every (visible) name: "*", "*.*", "*X.*" ...
bool IsAllFiles(std::string_view pattern);

// DIR's completion of its pattern: "" becomes "*.*", ".ROL" becomes "*.ROL" and a
// name without a dot, such as "SONG", becomes "SONG.*".
std::string CompleteDirPattern(std::string_view pattern);

// The name that a wildcard destination gives a copy of `source`, field by field as DOS
// does: in each field a '?' takes the source's character at that place, a '*' takes the
// rest of the source's field, and any other character stands for itself. "*.XXX" makes
// "song.rol" into "song.XXX"; the lone "*" keeps the name. Empty when nothing is left.
std::string DestinationName(std::string_view pattern, std::string_view source);

}  // namespace tambrilo::doscmd
