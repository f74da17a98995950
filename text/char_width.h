// The screen columns of a character, one rule for the line editor and DIR /W: the C
// library's locale (wcwidth) where it gives a width, else the table below, so that a
// locale that knows no letter beyond ASCII (the C locale) or a C library without
// wcwidth (Windows's) still measures wide and combining letters as terminals show them.
#pragma once

#include <cwchar>
#include <utility>

namespace tambrilo::text {

#if defined(_WIN32)
inline int LocaleCharWidth(wchar_t) { return -1; }
#else
inline int LocaleCharWidth(wchar_t c) { return wcwidth(c); }
#endif

// Columns of a character the locale cannot measure: combining accents none, the East
// Asian wide ranges two, the rest one.
inline int TableCharWidth(char32_t cp) {
  static constexpr std::pair<char32_t, char32_t> kCombining[] = {
      {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (auto [lo, hi] : kCombining)
    if (cp >= lo && cp <= hi) return 0;
  for (auto [lo, hi] : kWide)
    if (cp >= lo && cp <= hi) return 2;
  return 1;
}

// Columns of a printable character (code point): the locale's width, else the table's.
// wchar_t holds the code point itself on the systems with wcwidth (UCS-4).
inline int CharColumns(char32_t cp) {
  const int w = LocaleCharWidth(static_cast<wchar_t>(cp));
  return w < 0 ? TableCharWidth(cp) : w;
}

}  // namespace tambrilo::text
