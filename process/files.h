// The presence test of a file, through a table of fifteen file numbers.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "text/text.h"

namespace tambrilo {

// Opens name (cut after its 79th byte) for reading under fileNumber 1..15; the outcome
// is left in the error cell (2 not found, 3 path not found, 55 number in use, ...).
void OpenForInput(const Text& name, int16_t fileNumber);
// Closes every open file, highest number first; stops at the first close that fails.
void CloseFiles();
// The platform handle under fileNumber, or -1 when the number is free.
int OpenHandle(int16_t fileNumber);

// The DOS code for a failure to open or start path: 3 when the folder on the way is
// missing, otherwise the code for err.
uint16_t PathFailureCode(int err, const std::string& path);

// What a file looked like at one moment, to tell whether a command made or changed it.
struct FileStamp {
  bool exists = false;
  std::string path;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtimeNs = 0;
  long long ctimeNs = 0;
};
FileStamp StampFile(const Text& name);
// True when after shows a file that before did not, or the same name changed since.
bool MadeOrChanged(const FileStamp& before, const FileStamp& after);

// A digest of a file's bytes (their count and SHA-256), to tell later whether a file
// still holds the bytes that were checked. The song's folder is open to other users and
// programs, so the hash must be one whose collisions nobody can make.
struct ContentDigest {
  unsigned long long length = 0;
  std::array<unsigned char, 32> sha256{};
  bool operator==(const ContentDigest&) const = default;
};
// The digest of the regular file that name resolves to; nullopt when there is none or
// it cannot be read whole.
std::optional<ContentDigest> DigestFile(const Text& name);

// Whether copy holds exactly the bytes of original (names resolved as DOS resolves them):
// Missing when copy is no regular file that opens, Different otherwise unless the same.
// On Same, *digest (when given) is the digest of the bytes compared.
enum class CopyCheck { Same, Missing, Different };
CopyCheck CompareCopy(const Text& original, const Text& copy, ContentDigest* digest = nullptr);

// Whether name, or a name that differs from it only in letter case, is a folder (or a
// link to one): DOS's COPY would copy into it.
bool IsFolder(const Text& name);

}  // namespace tambrilo
