// The parts of the converter's file input and output that need no call of the system.
#include "rol2cmf/cli/file_io.h"

#include "platform/resolve.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

// The char8_t string makes fs::path read the bytes as UTF-8 on every system.
fs::path PathFromText(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string TextFromPath(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

fs::path ResolvedPath(const fs::path& p) {
  const auto found = platform::ResolvePath(TextFromPath(p));
  return found ? PathFromText(*found) : p;
}

Result<std::vector<uint8_t>> ReadStandardInput(size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  // Has to come before the first read, since bytes already read would have been translated.
  SetStandardInputBinary();
  std::vector<uint8_t> data;
  uint8_t buf[1 << 16];
  for (;;) {
    const Result<size_t> n = ReadSomeStandardInput(buf, sizeof buf);
    if (!n) return R::Failure("cannot read standard input: " + n.Error());
    if (n.Value() == 0) break;
    // Tested before the insert, so data never grows past limit, while exactly limit bytes pass.
    // With a limit of 100000, a read of 65536 is kept and a further 40000 is refused.
    if (data.size() + n.Value() > limit)
      return R::Failure("too large (more than " + std::to_string(limit) + " bytes)");
    data.insert(data.end(), buf, buf + n.Value());
  }
  return data;
}

}  // namespace tambrilo::rol2cmf
