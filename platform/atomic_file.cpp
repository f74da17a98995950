/*
 * Keeps the target's folder and shortens only its name.
 */
#include "platform/atomic_file.h"

namespace tambrilo::platform {

std::string TemporaryNameFor(const std::string& target, size_t nameMax) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static constexpr char kSuffix[] = ".XXXXXX";
  // The suffix's size counts its NUL, making room for the leading dot: 255 leaves 247, and 1 + 247
  // + 7 is 255.
  const size_t room = nameMax > sizeof kSuffix ? nameMax - sizeof kSuffix : 0;  // '.' + suffix
  if (name.size() > room) name.resize(room);
  return dir + "." + name + kSuffix;
}

}  // namespace tambrilo::platform
