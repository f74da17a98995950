// Fuzz target for doscmd's line parser and name matcher, and for the text helper that
// shows names on the screen. The input is used whole as a command line and as a name to
// show, and split at its first LF into a pattern and a name. Beyond crashes, it checks
// properties that the rest of the interpreter relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line.h"
#include "pattern.h"
#include "visible.h"
#include "platform/ascii.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using platform::ascii_upper;

// Without wildcards, a pattern and a name match when they are equal ignoring case, or
// when one is the other plus a final dot that only says "no extension" (the other then
// has no dot at all: "A." matches "A", ".X." does not match ".X").
bool same_name(std::string_view p, std::string_view n) {
  if (platform::ascii_iequals(p, n)) return true;
  const auto dot_form = [](std::string_view with_dot, std::string_view plain) {
    return !with_dot.empty() && with_dot.back() == '.' &&
           plain.find('.') == std::string_view::npos &&
           platform::ascii_iequals(with_dot.substr(0, with_dot.size() - 1), plain);
  };
  return dot_form(p, n) || dot_form(n, p);
}

void check_line(std::string_view line) {
  const doscmd::ParsedLine p = doscmd::parse_line(line);
  if (p.error != doscmd::LineError::none) {
    check(p.words.empty());
    if (p.error == doscmd::LineError::operator_char)
      check(std::string_view("<>|&").find(p.offending) != std::string_view::npos &&
            line.find(p.offending) != std::string_view::npos);
    check(!doscmd::describe(p).empty());
    return;
  }
  size_t last_end = 0;
  for (const doscmd::Word& w : p.words) {
    check(w.begin >= last_end && w.begin < w.end && w.end <= line.size());
    last_end = w.end;
    const std::string_view raw = line.substr(w.begin, w.end - w.begin);
    if (!w.quoted) {
      check(raw == w.text);
      check(w.text.find_first_of(" \t<>|&\"") == std::string::npos);
    } else {
      check(w.text.size() < raw.size());
      check(!doscmd::is_switch(w, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    }
  }
}

void check_match(std::string_view pattern, std::string_view name) {
  const bool m = doscmd::match_name(pattern, name);
  if (pattern.empty() || name.empty()) {
    check(!m);
    return;
  }
  check(m == doscmd::match_name(pattern, ascii_upper(name)));
  check(m == doscmd::match_name(ascii_upper(pattern), name));
  if (!doscmd::has_wildcards(pattern))
    check(m == same_name(pattern, name));
  const std::string renamed = doscmd::destination_name(pattern, name);
  check(renamed.size() <= pattern.size() + name.size() + 1);
  if (pattern.find('/') == std::string_view::npos) check(renamed.find('/') == std::string::npos);
  if (!doscmd::has_wildcards(pattern) && pattern.find('.') == std::string_view::npos)
    check(renamed == pattern);
  if (name.front() == '.') return;
  if (doscmd::is_all_files(pattern)) check(m);
  if (m) check(doscmd::match_name(doscmd::complete_dir_pattern(pattern), name));
}

// What reaches the screen holds no control byte of C0, DEL or C1 (as UTF-8 or as a
// bare byte); text without such bytes is shown unchanged, and the helper is idempotent.
void check_visible(std::string_view in) {
  const std::string out = text::Visible(in);
  check(out.size() <= in.size());
  bool controls = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto u = static_cast<unsigned char>(in[i]);
    controls |= u < 0x20 || (u >= 0x7F && u <= 0x9F);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const auto u = static_cast<unsigned char>(out[i]);
    check(u >= 0x20 && u != 0x7F);
    if (u == 0xC2 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      check(next < 0x80 || next > 0x9F);
    }
  }
  if (!controls) check(out == in);
  check(text::Visible(out) == out);
  check(text::ScreenColumns(out) <= out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_line(input);
  check_visible(input);
  const auto lf = input.find('\n');
  if (lf != std::string_view::npos) {
    const std::string_view pattern = input.substr(0, lf);
    std::string_view name = input.substr(lf + 1);
    // A directory entry holds no '/' and no NUL.
    if (name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos)
      check_match(pattern, name);
  }
  return 0;
}
