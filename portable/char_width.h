// The screen columns the C library's locale gives a character (wcwidth), or -1 when it
// cannot tell; Windows's C library has no wcwidth, so there the caller's own rule for
// unknown characters decides.
#pragma once

#include <cwchar>

namespace tambrilo {

#if defined(_WIN32)
inline int LocaleCharWidth(wchar_t) { return -1; }
#else
inline int LocaleCharWidth(wchar_t c) { return wcwidth(c); }
#endif

}  // namespace tambrilo
