/*
 * Matches and orders file names the DOS way, ignoring ASCII case. MatchName splits pattern and
 * name at their last dot and compares the two halves separately.
 */
#include "platform/name_pattern.h"

#include "platform/ascii.h"

namespace tambrilo::platform {
namespace {

struct Fields {
  std::string_view name;
  std::string_view ext;
};

// "A.B.C" gives "A.B" and "C"; "A" and "A." both give an empty extension, so they match each
// other.
Fields Split(std::string_view s) {
  const auto p = s.rfind('.');
  if (p == std::string_view::npos) return {s, {}};
  return {s.substr(0, p), s.substr(p + 1)};
}

// "A?" matches "A" and "AB" but not "ABC", whose length exceeds the pattern's.
bool MatchField(std::string_view pat, std::string_view field) {
  for (size_t i = 0; i < pat.size(); ++i) {
    const char c = pat[i];
    if (c == '*') return true;
    if (i >= field.size()) {
      // Past the end of the name only '?' matches, as against the blank padding of an
      // 8.3 directory entry.
      if (c != '?') return false;
      continue;
    }
    if (c != '?' && AsciiLower(c) != AsciiLower(field[i])) return false;
  }
  return field.size() <= pat.size();
}

}  // namespace

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool NameLess(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names differing only in case fall back to byte order, so only identical names tie.
  return a < b;
}

bool MatchName(std::string_view pattern, std::string_view name) {
  if (name.empty() || pattern.empty()) return false;
  const bool wild = HasWildcards(pattern);
  if (wild && name.front() == '.') return false;
  // Split would give "*" an empty extension, which "A.ROL" fails.
  if (pattern == "*") return true;
  const Fields p = Split(pattern);
  const Fields n = Split(name);
  return MatchField(p.name, n.name) && MatchField(p.ext, n.ext);
}

}  // namespace tambrilo::platform
