// DOS name matching: a name is split at its last dot into a name field and an
// extension field, and `*` and `?` work inside one field at a time, as they do on an
// 8.3 file system. Letter case is ignored (ASCII letters only). doscmd's commands and
// rol2cmf's wildcards on Windows select files by it, never by a system's own matching
// (which on Windows also matches 8.3 short names).
#pragma once

#include <string_view>

namespace tambrilo::platform {

bool HasWildcards(std::string_view pattern);

// Case-insensitive ordering, ties broken by the bytes themselves, so that the order of
// a listing never depends on the locale.
bool NameLess(std::string_view a, std::string_view b);

// True when `name` (one directory entry, no '/') matches `pattern`.
//  - `*` matches the rest of its field; anything after it in the same field is ignored
//    ("*A.XXX" is "*.XXX").
//  - `?` matches one character, or nothing at the end of a shorter field ("HE???"
//    matches "HELP").
//  - A pattern without a dot has an empty extension field and so matches only names
//    without an extension; the lone pattern "*" is the exception and matches all names.
//  - A pattern with wildcards never matches a name that begins with a dot: such names
//    are hidden, and only their exact name reaches them.
bool MatchName(std::string_view pattern, std::string_view name);

}  // namespace tambrilo::platform
