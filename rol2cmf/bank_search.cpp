/*
 * Looks for a bank that can play a whole song. FallbackCandidates lists and orders the .BNK files
 * of the song's folder and the current one; FindFittingBank loads them in that order and stops at
 * the first that lacks none of the song's timbres. If none fits, it returns the reasons gathered
 * on the way.
 */
#include "rol2cmf/bank_search.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/ascii.h"
#include "platform/resolve.h"
#include "rol2cmf/cli.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

std::vector<std::string> SongTimbres(const RolSong& song) {
  std::vector<std::string> names;
  for (UsedTimbre& t : UsedTimbres(song)) names.push_back(std::move(t.name));
  return names;
}

std::vector<std::string> Lacking(const Bank& bank, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (!bank.Find(n)) out.push_back(n);
  return out;
}

namespace {

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // An error, such as a folder that does not exist, counts as not the same.
  return fs::equivalent(a, b, ec);
}

// 0 the bank named like the song, 1 STANDARD.BNK, 2 any other.
int Rank(const std::string& name, const std::string& songStem) {
  const std::string upper = platform::AsciiUpper(name);
  // This test comes first, so for a song called STANDARD its own bank has rank 0, not 1.
  if (upper == platform::AsciiUpper(songStem) + ".BNK") return 0;
  if (upper == "STANDARD.BNK") return 1;
  return 2;
}

}  // namespace

std::vector<fs::path> FallbackCandidates(const fs::path& song) {
  const fs::path songDir = song.parent_path();
  const std::string stem = TextFromPath(song.stem());
  std::vector<fs::path> folders{songDir};
  // An empty songDir already means the current folder. The empty path added here keeps the
  // candidates' names free of a "./" prefix.
  if (!songDir.empty() && !SameFolder(songDir, ".")) folders.push_back(fs::path());
  std::vector<fs::path> out;
  for (const fs::path& dir : folders) {
    auto names = platform::ListNames(TextFromPath(dir), [](std::string_view n) {
      // The size test rules out a file called just ".BNK".
      return n.size() > 4 && platform::AsciiUpper(std::string(n.substr(n.size() - 4))) == ".BNK";
    });
    // A folder that cannot be listed is skipped without ending the search.
    if (!names) continue;
    std::stable_sort(names->begin(), names->end(), [&](const std::string& a, const std::string& b) {
      const int ra = Rank(a, stem), rb = Rank(b, stem);
      return ra != rb ? ra < rb : a < b;
    });
    for (const std::string& n : *names) {
      fs::path p = dir / PathFromText(n);
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) out.push_back(std::move(p));
    }
  }
  return out;
}

FallbackBank FindFittingBank(const fs::path& song, const RolSong& rol,
                             const std::function<Result<const Bank*>(const fs::path&)>& load) {
  constexpr size_t kShown = 8;  // lacking names listed per bank, so that the line stays readable
  const std::vector<std::string> names = SongTimbres(rol);
  FallbackBank found;
  for (const fs::path& p : FallbackCandidates(song)) {
    ++found.tried;
    std::string why;
    // A bank that fails to load still counts as tried; its error goes into the report and the
    // search moves on.
    auto bank = load(p);
    if (!bank) {
      why = ": " + bank.Error();
    } else {
      std::vector<std::string> lacks = Lacking(*bank.Value(), names);
      // A song that uses no timbres takes the first bank that loads.
      if (lacks.empty()) {
        found.path = p;
        // The pointer is the one load returned, so the bank must outlive the use of this result.
        found.bank = bank.Value();
        found.lacking.clear();
        return found;
      }
      why = " lacks ";
      for (size_t i = 0; i < lacks.size() && i < kShown; ++i) why += (i ? ", " : "") + lacks[i];
      // With 10 names lacking, 8 are listed, followed by " and 2 more".
      if (lacks.size() > kShown) why += " and " + std::to_string(lacks.size() - kShown) + " more";
    }
    found.lacking += (found.lacking.empty() ? "" : "; ") + TextFromPath(p) + why;
  }
  // Here path is still empty and bank still null, which tells the caller that nothing fitted.
  return found;
}

}  // namespace tambrilo::rol2cmf
