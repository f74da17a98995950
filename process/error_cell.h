// The error cell: one word for the whole program, 0 while no failure is recorded.
#pragma once
#include <cstdint>

namespace tambrilo {

// Writes code only while the cell holds 0, so the first failure since the last clear wins.
void RecordFailure(uint16_t code);
// Overwrites whatever the cell holds (a partial write replaces an earlier failure).
void ReplaceFailure(uint16_t code);
void ClearErrorCell();
uint16_t ErrorCell();

// The error number that the dialogue tests for a raw cell value (53 = file not found).
int16_t TranslateErrorCode(uint16_t cell);
// ErrorNumber reads the cell and translates it; it never changes the cell.
int16_t ErrorNumber();

// Cell codes the system uses on its own.
inline constexpr uint16_t kCodeInvalidHandle = 6;     // also a file number outside 1..15
inline constexpr uint16_t kCodeAlreadyOpen = 55;
inline constexpr uint16_t kCodePartialWrite = 61;     // ErrorNumber 61: disk full
inline constexpr uint16_t kCodeInvalidParameter = 87; // a command line we refuse to hand on
inline constexpr uint16_t kCodeNoComspec = 101;

// The DOS error code that stands for a POSIX errno (ENOENT 2, ENOTDIR 3, ...).
uint16_t DosCodeFromErrno(int err);
// The DOS error code that stands for a Windows error code: the codes DOS had keep
// their numbers, the later ones go to their DOS counterparts (a name too long is a
// path not found, a full disk a partial write), the rest to 31, general failure.
uint16_t DosCodeFromWindows(unsigned long err);

}  // namespace tambrilo
