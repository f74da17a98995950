// Reading: standard input a line at a time, taking no more than the interpreter uses,
// and read(2) through interrupting signals.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tambrilo::doscmd {

// One line from standard input, read a byte at a time so that nothing meant for a
// program started afterwards is taken from the input. The line end (LF, or CR LF) is
// removed; nullopt at end of input with nothing read. A line longer than `limit` is read
// to its end and cut to `limit` + 1 bytes, so that the caller sees it is too long.
std::optional<std::string> ReadInputLine(size_t limit);

// read(2), tried again when a signal interrupts it.
ssize_t ReadSome(int fd, void* buf, size_t size);

}  // namespace tambrilo::doscmd
