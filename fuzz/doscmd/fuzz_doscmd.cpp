// Fuzz target for doscmd's line parser and name matcher, and for the text helper that
// shows names on the screen. The input is used whole as a command line and as a name to
// show, and split at its first LF into a pattern and a name. Beyond crashes, it checks
// properties that the rest of the interpreter relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "shell/line.h"
#include "shell/pattern.h"
#include "text/visible.h"

using namespace tambrilo;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

using platform::AsciiUpper;

// Without wildcards, a pattern and a name match when they are equal ignoring case, or
// when one is the other plus a final dot that only says "no extension" (the other then
// has no dot at all: "A." matches "A", ".X." does not match ".X").
bool SameName(std::string_view p, std::string_view n) {
  if (platform::AsciiIEquals(p, n)) return true;
  const auto dotForm = [](std::string_view withDot, std::string_view plain) {
    return !withDot.empty() && withDot.back() == '.' && plain.find('.') == std::string_view::npos &&
           platform::AsciiIEquals(withDot.substr(0, withDot.size() - 1), plain);
  };
  return dotForm(p, n) || dotForm(n, p);
}

void CheckLine(std::string_view line) {
  const doscmd::ParsedLine p = doscmd::ParseLine(line);
  if (p.error != doscmd::LineError::None) {
    Check(p.words.empty());
    if (p.error == doscmd::LineError::OperatorChar)
      Check(std::string_view("<>|&").find(p.offending) != std::string_view::npos &&
            line.find(p.offending) != std::string_view::npos);
    Check(!doscmd::Describe(p).empty());
    return;
  }
  size_t lastEnd = 0;
  for (const doscmd::Word& w : p.words) {
    Check(w.begin >= lastEnd && w.begin < w.end && w.end <= line.size());
    lastEnd = w.end;
    const std::string_view raw = line.substr(w.begin, w.end - w.begin);
    if (!w.quoted) {
      Check(raw == w.text);
      Check(w.text.find_first_of(" \t<>|&\"") == std::string::npos);
    } else {
      Check(w.text.size() < raw.size());
      Check(!doscmd::IsSwitch(w, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    }
  }
}

void CheckMatch(std::string_view pattern, std::string_view name) {
  const bool m = doscmd::MatchName(pattern, name);
  if (pattern.empty() || name.empty()) {
    Check(!m);
    return;
  }
  Check(m == doscmd::MatchName(pattern, AsciiUpper(name)));
  Check(m == doscmd::MatchName(AsciiUpper(pattern), name));
  if (!doscmd::HasWildcards(pattern)) Check(m == SameName(pattern, name));
  const std::string renamed = doscmd::DestinationName(pattern, name);
  Check(renamed.size() <= pattern.size() + name.size() + 1);
  if (pattern.find('/') == std::string_view::npos) Check(renamed.find('/') == std::string::npos);
  if (!doscmd::HasWildcards(pattern) && pattern.find('.') == std::string_view::npos)
    Check(renamed == pattern);
  if (name.front() == '.') return;
  if (doscmd::IsAllFiles(pattern)) Check(m);
  if (m) Check(doscmd::MatchName(doscmd::CompleteDirPattern(pattern), name));
}

// What reaches the screen holds no control byte of C0, DEL or C1 (as UTF-8 or as a
// bare byte); text without such bytes is shown unchanged, and the helper is idempotent.
void CheckVisible(std::string_view in) {
  const std::string out = text::Visible(in);
  Check(out.size() <= in.size());
  bool controls = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto u = static_cast<unsigned char>(in[i]);
    controls |= u < 0x20 || (u >= 0x7F && u <= 0x9F);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const auto u = static_cast<unsigned char>(out[i]);
    Check(u >= 0x20 && u != 0x7F);
    if (u == 0xC2 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      Check(next < 0x80 || next > 0x9F);
    }
  }
  if (!controls) Check(out == in);
  Check(text::Visible(out) == out);
  Check(text::ScreenColumns(out) <= out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckLine(input);
  CheckVisible(input);
  const auto lf = input.find('\n');
  if (lf != std::string_view::npos) {
    const std::string_view pattern = input.substr(0, lf);
    std::string_view name = input.substr(lf + 1);
    // A directory entry holds no '/' and no NUL.
    if (name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos)
      CheckMatch(pattern, name);
  }
  return 0;
}
