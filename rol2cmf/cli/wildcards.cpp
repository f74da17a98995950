/*
 * Splits each word after its last separator and matches only the part behind it against the names
 * in that folder, so wildcards in the folder part are not expanded.
 */
#include "rol2cmf/cli/wildcards.h"

#include <algorithm>
#include <filesystem>

#include "platform/name_pattern.h"
#include "rol2cmf/cli/file_io.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words) {
    const size_t cut = word.find_last_of("/\\") == std::string::npos ? 0 : word.find_last_of("/\\") + 1;
    const std::string folder = word.substr(0, cut), pattern = word.substr(cut);
    if (!platform::HasWildcards(pattern)) {
      out.push_back(word);
      continue;
    }
    std::vector<std::string> names;
    // Listing errors land here instead of being thrown: a folder that cannot be opened gives no
    // names, so its word passes through as typed.
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : PathFromText(folder), ec), end;
         !ec && it != end; it.increment(ec)) {
      const std::string name = TextFromPath(it->path().filename());
      std::error_code typeError;
      if (platform::MatchName(pattern, name) && it->is_regular_file(typeError)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::NameLess(a, b); });
    if (names.empty()) out.push_back(word);
    for (const std::string& name : names) out.push_back(folder + name);
  }
  return out;
}

}  // namespace tambrilo::rol2cmf
