/*
 * Finds the instrument bank for a song and tells what a bank lacks. AskedBankPath looks only where
 * the requested or default bank may lie. FindFittingBank goes through the list from
 * FallbackCandidates, reads each bank through the caller's function, and stops at the first one
 * for which Lacking returns nothing. SilentNotesOf judges a single bank note by note, counting the
 * notes that would have no instrument.
 */
#include "rol2cmf/cli/bank_search.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/ascii.h"
#include "platform/resolve.h"
#include "rol2cmf/cli/file_io.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

std::vector<std::string> SongTimbres(const RolSong& song) {
  std::vector<std::string> names;
  for (UsedTimbre& t : UsedTimbres(song)) names.push_back(std::move(t.name));
  return names;
}

// Keeps the order of names. An empty result means the bank fits, so a song without timbres fits
// any bank that can be read.
std::vector<std::string> Lacking(const Bank& bank, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (!bank.Find(n)) out.push_back(n);
  return out;
}

SilentNotes SilentNotesOf(const RolSong& song, const Bank& bank) {
  SilentNotes silent;
  // Instruments that differ only in letter case are listed once, in the spelling met first.
  std::set<std::string> seen;  // upper-cased
  BankNames names(bank);
  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  for (size_t v = 0; v < voices; ++v) {
    const RolVoice& voice = song.voices[v];
    // Whether each timbre event names an instrument the bank lacks, looked up once.
    std::vector<bool> lacks(voice.timbres.size());
    for (size_t i = 0; i < voice.timbres.size(); ++i) lacks[i] = !names.Find(voice.timbres[i].name);
    uint32_t tick = 0;
    size_t next = 0;  // the first timbre event after the current one
    for (const RolNote& n : voice.notes) {
      while (next < voice.timbres.size() && voice.timbres[next].tick <= tick) ++next;
      // The timbre in force is the one before next, and an event on the note's own tick already
      // counts: with events at 0 and 48 and notes of 24 ticks, the third note starts at 48 and
      // uses the second event. Notes before the first event are not counted.
      if (n.Sounds() && next > 0 && lacks[next - 1]) {
        ++silent.notes;
        const std::string& name = voice.timbres[next - 1].name;
        if (seen.insert(platform::AsciiUpper(name)).second) silent.instruments.push_back(name);
      }
      // Rests move the time on as well, so this stands outside the test.
      tick += n.duration;
    }
  }
  return silent;
}

// With 10 items and 8 shown, the first 8 are joined by separator, then beforeRest and "and 2 more"
// follow.
std::string ListSome(const std::vector<std::string>& items, size_t shown, const std::string& separator,
                     const std::string& beforeRest) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < shown; ++i) out += (i ? separator : "") + items[i];
  if (items.size() > shown) out += beforeRest + "and " + std::to_string(items.size() - shown) + " more";
  return out;
}

namespace {

bool PathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// False when either folder cannot be examined; the current folder is then searched too.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// 0 the bank named like the song, 1 STANDARD.BNK, 2 any other.
int Rank(const std::string& name, const std::string& songStem) {
  const std::string upper = platform::AsciiUpper(name);
  if (upper == platform::AsciiUpper(songStem) + ".BNK") return 0;
  if (upper == "STANDARD.BNK") return 1;
  return 2;
}

}  // namespace

std::optional<fs::path> AskedBankPath(const fs::path& song, const std::optional<std::string>& named,
                                      const std::string& defaultName) {
  const fs::path songDir = song.has_parent_path() ? song.parent_path() : fs::path(".");
  std::vector<fs::path> places;
  if (named) {
    const fs::path given = PathFromText(*named);
    places.push_back(given);
    if (!given.has_parent_path()) places.push_back(song.parent_path() / given);
  } else {
    places = {songDir / PathFromText(defaultName), PathFromText(defaultName)};
  }
  for (const fs::path& p : places)
    if (fs::path found = ResolvedPath(p); PathExists(found)) return found;
  return std::nullopt;
}

std::vector<fs::path> FallbackCandidates(const fs::path& song) {
  const fs::path songDir = song.parent_path();
  const std::string stem = TextFromPath(song.stem());
  std::vector<fs::path> folders{songDir};
  // The empty path stands for the current folder, so its banks are shown by bare name. A song
  // without a folder already has it as the first entry.
  if (!songDir.empty() && !SameFolder(songDir, ".")) folders.push_back(fs::path());
  std::vector<fs::path> out;
  for (const fs::path& dir : folders) {
    auto names = platform::ListNames(TextFromPath(dir), [](std::string_view n) {
      // The length test drops a file called just ".BNK".
      return n.size() > 4 && platform::AsciiUpper(std::string(n.substr(n.size() - 4))) == ".BNK";
    });
    // A folder that cannot be listed is passed over and the next one still tried.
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
                             const std::function<Result<Bank>(const fs::path&)>& read) {
  // Names listed per bank, and banks listed, so that the line stays readable.
  constexpr size_t kShown = 8;
  const std::vector<std::string> names = SongTimbres(rol);
  FallbackBank found;
  std::vector<std::string> why;
  for (const fs::path& p : FallbackCandidates(song)) {
    ++found.tried;
    Result<Bank> bank = read(p);
    // An unreadable bank does not end the search; its error joins the reasons, and it counts as
    // tried.
    if (!bank) {
      if (why.size() < kShown) why.push_back(TextFromPath(p) + ": " + bank.Error());
      continue;
    }
    const std::vector<std::string> lacks = Lacking(bank.Value(), names);
    if (lacks.empty()) {
      found.path = p;
      found.bank = std::move(bank.Value());
      return found;
    }
    if (why.size() < kShown) why.push_back(TextFromPath(p) + " lacks " + ListSome(lacks, kShown, ", ", " "));
  }
  // Only the first banks are told; the count of the others stands for them.
  why.resize(found.tried, "");
  // After 10 failed banks, why holds 8 reasons and 2 empty strings, so the line ends in "; and 2
  // more".
  found.lacking = ListSome(why, kShown, "; ", "; ");
  return found;
}

}  // namespace tambrilo::rol2cmf
