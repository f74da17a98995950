/*
 * Keeps one process-wide failure code and maps system errors into it. Callers clear the cell, run
 * an operation that may record a DOS code, and then read it raw or translated by ErrorNumber. The
 * two DosCodeFrom functions only compute a code; storing it is left to the caller.
 */
#include "process/error_cell.h"

#include <cerrno>

namespace tambrilo {

namespace {
uint16_t errorCell = 0;
}

void RecordFailure(uint16_t code) {
  // Only the low seven bits are stored, so a code must lie in 1..127 to arrive unchanged: 101
  // stays 101, but 128 would leave 0, which reads as no failure.
  if (errorCell == 0) errorCell = code & 0x7F;
}

void ReplaceFailure(uint16_t code) { errorCell = code & 0x7F; }

void ClearErrorCell() { errorCell = 0; }

uint16_t ErrorCell() { return errorCell; }

int16_t TranslateErrorCode(uint16_t cell) {
  static constexpr int16_t kLow[6] = {54, 53, 76, 67, 75, 52};
  // The table starts at cell 1: cell 2 reads kLow[1], which is 53, and cell 5 gives 75. Codes
  // without an entry, such as 55 or 61, pass through as they are.
  if (cell >= 1 && cell <= 6) return kLow[cell - 1];
  if (cell == 15) return 68;
  return static_cast<int16_t>(cell);
}

int16_t ErrorNumber() { return TranslateErrorCode(errorCell); }

uint16_t DosCodeFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    case ENXIO:
    case ENODEV: return 15;  // no such device: DOS's invalid drive
    case EINVAL: return 87;
    default: return 31;      // general failure
  }
}

uint16_t DosCodeFromWindows(unsigned long err) {
  // The codes up to 88 (ERROR_NET_WRITE_FAULT) are DOS's own.
  if (err <= 88) return static_cast<uint16_t>(err);
  // Only codes above 88 get here, and each result fits the cell's seven bits.
  switch (err) {
    case 112:                // ERROR_DISK_FULL
      return kCodePartialWrite;
    case 123:                // ERROR_INVALID_NAME
    case 161:                // ERROR_BAD_PATHNAME
    case 206:                // ERROR_FILENAME_EXCED_RANGE
    case 267:                // ERROR_DIRECTORY
      return 3;
    case 183:                // ERROR_ALREADY_EXISTS
      return 80;
    case 191:                // ERROR_INVALID_EXE_SIGNATURE
    case 193:                // ERROR_BAD_EXE_FORMAT
      return 11;
    default:
      return 31;
  }
}

}  // namespace tambrilo
