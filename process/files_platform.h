// What the file table takes from the system it runs on (files_posix.cpp, files_win.cpp).
#pragma once
#include <cstdint>
#include <string>

namespace tambrilo {

constexpr int kFileCount = 15;    // file numbers 1..15
constexpr size_t kMaxName = 79;   // the longest name the platform is given

// Whether file number `fileNumber` (1..kFileCount) holds an open file.
bool SlotInUse(int16_t fileNumber);
// Opens `path` for reading into the free file number, or records the failure.
void OpenSlot(int16_t fileNumber, const std::string& path);

}  // namespace tambrilo
