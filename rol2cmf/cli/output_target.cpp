/*
 * Decides where a song's CMF goes and writes it there. ExamineOutputOption turns the text of -o
 * into a kind and a path, MakeOutputFolder creates the folder if that kind needs one, and
 * DestinationFor then settles the place for one song, with OutputFor deriving the name where none
 * was given. WriteCmf does not look at the standardOutput flag, so a destination with it set has
 * to go to WriteToStandardOutput instead.
 */
#include "rol2cmf/cli/output_target.h"

#include <system_error>

#include "platform/ascii.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

// On other systems a backslash is an ordinary character of a file name, so it counts only on
// Windows.
bool EndsInSeparator(const std::string& name) {
#ifdef _WIN32
  return name.ends_with('/') || name.ends_with('\\');
#else
  return name.ends_with('/');
#endif
}

Result<Done> MakeOutputFolder(const OutputOption& option) {
  std::error_code ec;
  if (option.kind != OutputOption::Kind::Folder || fs::is_directory(option.path, ec)) return Done{};
  // One level, as mkdir without -p: a parent that is missing is more likely a typing slip.
  if (fs::create_directory(option.path, ec) && !ec) return Done{};
  // create_directory can return false with no error set when the name is already taken, so a fixed
  // text stands in for the message.
  return Result<Done>::Failure("cannot make the folder " + TextFromPath(option.path) + ": " +
                               (ec ? ec.message() : std::string("a file of that name is there")));
}

OutputOption ExamineOutputOption(const std::optional<std::string>& output) {
  if (!output) return {};
  if (*output == "-") return {OutputOption::Kind::StandardOutput, {}};
  const fs::path p = PathFromText(*output);
  std::error_code ec;
  // A closing separator asks for a folder even when none exists yet: "out/" is then a folder to be
  // made, while a missing "out" is a file.
  if (fs::is_directory(p, ec) || EndsInSeparator(*output)) return {OutputOption::Kind::Folder, p};
  return {OutputOption::Kind::File, p};
}

Result<Destination> DestinationFor(const OutputOption& option, const fs::path& song, bool fromInput) {
  using R = Result<Destination>;
  switch (option.kind) {
    case OutputOption::Kind::StandardOutput:
      return Destination{true, {}, false};
    case OutputOption::Kind::File:
      // Links are followed only for a file named by the user, not for a name derived from a song.
      return Destination{false, option.path, true};
    case OutputOption::Kind::Folder:
      if (fromInput)
        return R::Failure(
            "a song from standard input has no name to be given in a folder (name the file with -o)");
      // Only the song's last part is kept, so a/X.ROL and b/X.ROL both lead to X.CMF in the
      // folder.
      return Destination{false, OutputFor(option.path / song.filename()), false};
    case OutputOption::Kind::BesideSong:
      break;
  }
  if (fromInput) return Destination{true, {}, false};
  return Destination{false, OutputFor(song), false};
}

std::optional<FileId> DestinationId(const Destination& to) {
  return to.standardOutput ? StandardStreamId(1) : RegularFileId(to.path, to.followLinks);
}

// Swaps the extension for CMF in the case of the old one, letter by letter: song.rol gives
// song.cmf and Song.Rol gives Song.Cmf. Without an extension the base decides: tune gives
// tune.cmf, but Tune gives Tune.CMF.
fs::path OutputFor(const fs::path& input) {
  std::string file = TextFromPath(input.filename());
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  bool lowerBase = false;
  if (ext.empty()) {
    bool anyLower = false, anyUpper = false;
    for (char c : stem) anyLower |= platform::AsciiIsLower(c), anyUpper |= platform::AsciiIsUpper(c);
    lowerBase = anyLower && !anyUpper;
  }
  std::string cmf = "CMF";
  bool lower = lowerBase;
  for (size_t i = 0; i < 3; ++i) {
    // A place with no letter takes the case of the one before it, so "a.r" gives "a.cmf".
    if (i < ext.size() && (platform::AsciiIsLower(ext[i]) || platform::AsciiIsUpper(ext[i])))
      lower = platform::AsciiIsLower(ext[i]);
    if (lower) cmf[i] = platform::AsciiLower(cmf[i]);
  }
  fs::path out = input.parent_path() / PathFromText(stem + "." + cmf);
  std::error_code ec;
  // A file whose name differs only in case is taken as the output, so no second one appears beside
  // it where case matters.
  if (!fs::exists(out, ec)) {
    fs::path other = ResolvedPath(out);
    if (fs::exists(other, ec)) return other;
  }
  return out;
}

Result<Done> WriteCmf(const Destination& to, std::span<const uint8_t> bytes) {
  return WriteWholeFile(to.path, to.followLinks, bytes);
}

Result<Done> WriteToStandardOutput(std::ostream& out, std::span<const uint8_t> bytes) {
  out.flush();
  SetStandardOutputBinary();
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the test, so that a failure to write the buffered bytes shows in the stream's
  // state.
  out.flush();
  if (!out) return Result<Done>::Failure("cannot write to standard output");
  return Done{};
}

}  // namespace tambrilo::rol2cmf
