#include "pattern.h"

#include "platform/ascii.h"

namespace tambrilo::doscmd {
namespace {

using platform::AsciiLower;

struct Fields {
  std::string_view name;
  std::string_view ext;
  bool dot = false;
};

Fields Split(std::string_view s) {
  const auto p = s.rfind('.');
  if (p == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, p), s.substr(p + 1), true};
}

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
  return a < b;
}

bool MatchName(std::string_view pattern, std::string_view name) {
  if (name.empty() || pattern.empty()) return false;
  const bool wild = HasWildcards(pattern);
  if (wild && name.front() == '.') return false;
  if (pattern == "*") return true;
  const Fields p = Split(pattern);
  const Fields n = Split(name);
  return MatchField(p.name, n.name) && MatchField(p.ext, n.ext);
}

namespace {
// A field matches every value when its first character other than '?' is '*'.
bool FieldTakesAll(std::string_view f) {
  const auto p = f.find_first_not_of('?');
  return p != std::string_view::npos && f[p] == '*';
}
}  // namespace

bool IsAllFiles(std::string_view pattern) {
  if (pattern == "*") return true;
  const Fields p = Split(pattern);
  return p.dot && FieldTakesAll(p.name) && FieldTakesAll(p.ext);
}

namespace {
std::string FillField(std::string_view pat, std::string_view src) {
  std::string out;
  for (size_t i = 0; i < pat.size(); ++i) {
    if (pat[i] == '*') {
      if (i < src.size()) out.append(src.substr(i));
      break;
    }
    if (pat[i] != '?') out.push_back(pat[i]);
    else if (i < src.size()) out.push_back(src[i]);
  }
  return out;
}
}  // namespace

std::string DestinationName(std::string_view pattern, std::string_view source) {
  if (pattern == "*") pattern = "*.*";
  const Fields p = Split(pattern);
  const Fields s = Split(source);
  std::string out = FillField(p.name, s.name);
  const std::string ext = FillField(p.ext, s.ext);
  if (!ext.empty()) out += "." + ext;
  return out;
}

std::string CompleteDirPattern(std::string_view pattern) {
  if (pattern.empty()) return "*.*";
  const Fields p = Split(pattern);
  if (!p.dot) return std::string(pattern) + ".*";
  if (p.name.empty() && !p.ext.empty()) return "*" + std::string(pattern);
  return std::string(pattern);
}

}  // namespace tambrilo::doscmd
