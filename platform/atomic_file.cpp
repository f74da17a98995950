#include "platform/atomic_file.h"

namespace platform {

std::string temporary_name_for(const std::string& target, size_t name_max) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static constexpr char kSuffix[] = ".XXXXXX";
  const size_t room = name_max > sizeof kSuffix ? name_max - sizeof kSuffix : 0;  // '.' + suffix
  if (name.size() > room) name.resize(room);
  return dir + "." + name + kSuffix;
}

}  // namespace platform
