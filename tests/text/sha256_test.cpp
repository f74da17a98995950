// SHA-256 against FIPS 180-4's examples, at the lengths where the padding changes, and
// with the message given in pieces cut anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/sha256.h"

using namespace tambrilo;

namespace {

std::string Hex(const text::Sha256::Digest& digest) {
  std::string hex;
  for (unsigned char byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

struct Vector {
  std::string message, digest;
};

// FIPS 180-4's examples; then 'a' repeated up to the last length whose padding fits the
// block (55), the first that needs one more (56), a block but one, a whole block, and one
// more (digests from an independent implementation).
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
     "tnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

std::string Shown(const std::string& message) {
  return message.size() > 20 ? std::to_string(message.size()) + " bytes" : "\"" + message + "\"";
}

TEST(Sha256, GivesTheStandardDigests) {
  for (const Vector& v : kVectors) EXPECT_EQ(Hex(text::Sha256Of(v.message)), v.digest) << Shown(v.message);
}

std::string InPieces(std::string_view message, size_t piece) {
  text::Sha256 sha;
  for (size_t at = 0; at < message.size(); at += piece) sha.Add(message.substr(at, piece));
  EXPECT_EQ(sha.Count(), message.size());
  return Hex(sha.Finish());
}

TEST(Sha256, TheSameDigestWhereverThePiecesAreCut) {
  for (const Vector& v : kVectors) {
    const std::string_view message = v.message;
    // Every piece size to beyond two blocks; for the million bytes a few that cut the
    // blocks unevenly, and the file readers' chunk.
    std::vector<size_t> pieces = {1, 63, 65, 4093, 64 * 1024};
    if (message.size() <= 1000)
      for (size_t piece = 2; piece <= 130; ++piece) pieces.push_back(piece);
    for (size_t piece : pieces)
      EXPECT_EQ(InPieces(message, piece), v.digest) << Shown(v.message) << " in pieces of " << piece;
    if (message.size() > 1000) continue;
    // Two pieces cut at every byte, an empty piece between them.
    for (size_t cut = 0; cut <= message.size(); ++cut) {
      text::Sha256 sha;
      sha.Add(message.substr(0, cut));
      sha.Add({});
      sha.Add(message.substr(cut));
      EXPECT_EQ(Hex(sha.Finish()), v.digest) << Shown(v.message) << " cut at " << cut;
    }
  }
}

// The digest of the bytes so far leaves the message open to more.
TEST(Sha256, ADigestTakenMidwayLeavesTheMessageOpen) {
  text::Sha256 sha;
  sha.Add("ab");
  const std::string midway = Hex(sha.Finish());
  EXPECT_EQ(Hex(sha.Finish()), midway);
  EXPECT_NE(midway, kVectors[1].digest);
  sha.Add("c");
  EXPECT_EQ(Hex(sha.Finish()), kVectors[1].digest);
  EXPECT_EQ(sha.Count(), 3u);
}

}  // namespace
