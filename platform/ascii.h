// Letter case as DOS names know it: ASCII letters only, every other byte as it is, so
// that no locale changes what a name means.
#pragma once

#include <string>
#include <string_view>

namespace tambrilo::platform {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool AsciiIsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool AsciiIsUpper(char c) { return c >= 'A' && c <= 'Z'; }

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Equality ignoring the case of ASCII letters.
constexpr bool AsciiIEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace tambrilo::platform
