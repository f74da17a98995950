// A file's nanosecond times from its stat record. Linux and the BSDs name them st_atim,
// st_mtim and st_ctim; macOS names them st_atimespec, st_mtimespec and st_ctimespec.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace tambrilo::platform {

#if defined(__APPLE__)
inline timespec AccessTime(const struct stat& st) { return st.st_atimespec; }
inline timespec ModifyTime(const struct stat& st) { return st.st_mtimespec; }
inline timespec ChangeTime(const struct stat& st) { return st.st_ctimespec; }
#else
inline timespec AccessTime(const struct stat& st) { return st.st_atim; }
inline timespec ModifyTime(const struct stat& st) { return st.st_mtim; }
inline timespec ChangeTime(const struct stat& st) { return st.st_ctim; }
#endif

inline long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace tambrilo::platform
