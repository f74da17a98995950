// The UTF-16 conversions as the Windows API's wchar_t strings; for the Windows sources.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace tambrilo::platform {

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string u = Utf16FromUtf8(utf8);
  return std::wstring(u.begin(), u.end());
}

inline std::string Utf8(std::wstring_view w) { return Utf8FromUtf16(std::u16string(w.begin(), w.end())); }

}  // namespace tambrilo::platform
