/*
 * Settles where each song's CMF goes and moves whole files through the standard streams.
 * ExamineOutputOption turns the text of -o into a kind and a path, and DestinationFor combines
 * that with one song's path. A folder that does not exist yet is created by MakeOutputFolder,
 * which has to run before anything is written into it.
 */
#include "rol2cmf/output_target.h"

#include <cerrno>
#include <cstring>

#include "rol2cmf/cli.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

bool EndsInSeparator(const std::string& name) {
#ifdef _WIN32
  return name.ends_with('/') || name.ends_with('\\');
#else
  return name.ends_with('/');
#endif
}

std::string MakeOutputFolder(const OutputOption& option) {
  std::error_code ec;
  if (option.kind != OutputOption::Kind::Folder || fs::is_directory(option.path, ec)) return "";
  // One level, as mkdir without -p: a parent that is missing is more likely a typing slip.
  if (fs::create_directory(option.path, ec) && !ec) return "";
  // create_directory can return false with ec clear when the name is already taken, so that case
  // needs its own text.
  return "cannot make the folder " + TextFromPath(option.path) + ": " +
         (ec ? ec.message() : std::string("a file of that name is there"));
}

OutputOption ExamineOutputOption(const std::optional<std::string>& output) {
  if (!output) return {};
  if (*output == "-") return {OutputOption::Kind::StandardOutput, {}};
  const fs::path p = PathFromText(*output);
  std::error_code ec;
  // The separator decides for a name that does not exist yet: "out/" becomes a folder to be made,
  // "out" a file.
  if (fs::is_directory(p, ec) || EndsInSeparator(*output)) return {OutputOption::Kind::Folder, p};
  return {OutputOption::Kind::File, p};
}

Result<Destination> DestinationFor(const OutputOption& option, const fs::path& song, bool fromInput) {
  using R = Result<Destination>;
  switch (option.kind) {
    case OutputOption::Kind::StandardOutput:
      return Destination{true, {}, false};
    case OutputOption::Kind::File:
      return Destination{false, option.path, true};
    case OutputOption::Kind::Folder:
      if (fromInput)
        return R::Failure(
            "a song from standard input has no name to be given in a folder (name the file with -o)");
      // Only the last part of the song's path is used, so a/x.rol and b/x.rol lead to the same
      // destination.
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

std::string WriteToStandardOutput(std::ostream& out, std::span<const uint8_t> bytes) {
  // Text still buffered has to leave before the stream's mode changes.
  out.flush();
  SetStandardOutputBinary();
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test lets a failure of the buffered write show in the stream's state.
  out.flush();
  return out ? "" : "cannot write to standard output";
}

Result<std::vector<uint8_t>> ReadStandardInput(size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  SetStandardInputBinary();
  std::vector<uint8_t> data;
  uint8_t buf[1 << 16];
  for (;;) {
    const long n = ReadSomeStandardInput(buf, sizeof buf);
    if (n < 0) return R::Failure(std::string("cannot read standard input: ") + std::strerror(errno));
    if (n == 0) break;
    // Tested before the insert, so data never outgrows limit: with a limit of 10 and 8 bytes held,
    // 2 more pass and 3 fail.
    if (data.size() + static_cast<size_t>(n) > limit)
      return R::Failure("too large (more than " + std::to_string(limit) + " bytes)");
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

}  // namespace tambrilo::rol2cmf
