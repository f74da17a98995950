/*
 * Treats a name as two fields parted at its last dot, so "a.b.c" is "a.b" and "c". The three
 * public functions all build on Split: one tests whether both fields take everything, one fills
 * them from a source name, one supplies the field a DIR pattern lacks.
 */
#include "shell/pattern.h"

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

}  // namespace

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
    // Positions count alike in both strings: "ab*" on "song" keeps "ab" and adds "ng" from
    // position 2. Anything after the star is dropped.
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
  // Without this the lone star would have no extension field, and "song.rol" would become "song".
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
  // The test on the extension leaves "." unchanged, since both its fields are empty.
  if (p.name.empty() && !p.ext.empty()) return "*" + std::string(pattern);
  return std::string(pattern);
}

}  // namespace tambrilo::doscmd
