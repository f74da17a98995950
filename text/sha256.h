// SHA-256 (FIPS 180-4) over bytes given in pieces of any size: the digest by which the
// front end tells that a file in the song's folder, open to other users and programs,
// still holds the bytes it checked. Pure, so every library may use it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tambrilo::text {

class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;

  // Appends `bytes` to the message; the pieces may cut it anywhere.
  void Add(std::string_view bytes);
  // The digest of the message so far; more may be added afterwards.
  Digest Finish() const;
  // How many bytes the message holds so far.
  uint64_t Count() const { return count_; }

 private:
  void Compress(const unsigned char* block);

  std::array<uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, 64> block_{};  // the bytes of the block not yet compressed
  uint64_t count_ = 0;
};

// The digest of `bytes` in one call.
Sha256::Digest Sha256Of(std::string_view bytes);

}  // namespace tambrilo::text
