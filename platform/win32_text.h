// The UTF-16 conversions as the Windows API's wchar_t strings; for the Windows sources.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace platform {

inline std::wstring wide(std::string_view utf8) {
  const std::u16string u = utf16_from_utf8(utf8);
  return std::wstring(u.begin(), u.end());
}

inline std::string utf8(std::wstring_view w) { return utf8_from_utf16(std::u16string(w.begin(), w.end())); }

}  // namespace platform
