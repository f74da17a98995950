/*
 * Turns the command line into conversions, descriptions or checks of songs. RunCli has Parse fill
 * an Args, refuses combinations that make no sense, and hands the songs to one Session.
 * Session::One reads a song, finds its bank, converts it and writes the CMF last, while
 * Session::Check only compares and prints. The Session keeps the banks it has read, so songs that
 * share a bank file load it once. Typed names go through ResolveIgnoringCase, except the one given
 * with -o.
 */
#include "cli.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "bnk.h"
#include "check.h"
#include "convert.h"
#include "info.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/resolve.h"
#include "rol.h"
#include "tambrilo_version.h"
#include "visible.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

namespace {

// The usage text spells this name out by itself, so a change here has to be made there too.
constexpr const char* kDefaultBank = "1238.BNK";
// A ROL at the format's limits is about 22 MB, a bank under 3 MB.
constexpr size_t kMaxInput = 64u << 20;

const char* const kUsage =
    "Usage: rol2cmf [OPTION]... FILE...\n"
    "       ROL2CMF FILE /BBANK\n"
    "       rol2cmf --check [-b BANK] [--driver=1.3|1.1] SONG [CMF]\n"
    "Convert ROL songs (version 0.4) to CMF 1.1 files, taking the instruments from a\n"
    "BNK bank. Each FILE is read as a ROL song whatever its extension; the CMF goes\n"
    "beside it, named like it with the extension CMF (in the letter case of FILE's).\n"
    "\n"
    "  -b, --bank=BANK      the instrument bank; default 1238.BNK beside FILE, then\n"
    "                       in the current folder\n"
    "  /BBANK               the same, as DOS programs take it\n"
    "  -o, --output=OUT     the CMF to write (only with a single FILE)\n"
    "      --force          replace a CMF that is read-only\n"
    "      --driver=1.3     (default) loudness right on CMF drivers 1.30-1.34 and in\n"
    "                       AdPlug's CMF player\n"
    "      --driver=1.1     loudness right on CMF drivers 1.11-1.22 (the first\n"
    "                       cards'), melodic notes also in AdPlug\n"
    "                       (--target=adplug and --target=driver: the same as\n"
    "                       --driver=1.3 and --driver=1.1)\n"
    "      --info           describe each song (mode, tempo, length, voices,\n"
    "                       instruments, which the bank lacks); write nothing\n"
    "      --check SONG [CMF]  how CMF (default: what SONG converts to, made in\n"
    "                       memory) plays on each player family, against SONG as\n"
    "                       its player plays it; write nothing\n"
    "  -h, --help, /?       show this help\n"
    "      --version        show the version\n"
    "\n"
    "With a /B switch every other word is a FILE, even one beginning with '-'\n"
    "(but a first word --check); otherwise -- ends the options.\n"
    "File names that do not exist as typed are matched ignoring letter case.\n"
    "Exit status: 0 done, 1 a file could not be converted (or, with --check, read),\n"
    "2 bad command line.\n";

// The error_code form does not throw; a path that cannot be examined counts as absent.
bool PathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The optionals keep "not given" apart from any value typed: without a bank the default is
// searched for, without an output the name is derived from the song's.
struct Args {
  std::vector<std::string> files;
  std::optional<std::string> bank, output;
  DriverFamily driver = DriverFamily::V13;
  bool info = false, help = false, version = false, force = false, check = false;
};

// A DOS switch is "/X..." with no further slash, so that Unix paths stay paths.
bool DosSwitch(const std::string& a, char letter) {
  // The letter must be passed in lower case, since only the argument is folded. "/B1238.BNK"
  // passes, "/b/song.rol" does not because of its second slash. The cast keeps bytes above 127
  // from reaching tolower as negative values, which it does not accept.
  return a.size() >= 2 && a[0] == '/' && std::tolower(static_cast<unsigned char>(a[1])) == letter &&
         a.find('/', 1) == std::string::npos;
}

// The DOS form has a /B switch (or /?): there every other word is a file, as a DOS
// program takes it, even one that begins with '-'. Its switches are mapped onto the
// Unix form's options, and the files follow a "--".
std::vector<std::string> UnixWords(const std::vector<std::string>& args, std::string& problem) {
  // One such word anywhere changes how all the words are read; without one they go to getopt_long
  // untouched.
  const bool dos = std::any_of(args.begin(), args.end(),
                               [](const std::string& a) { return DosSwitch(a, 'b') || a == "/?"; });
  if (!dos) return args;
  std::vector<std::string> options, files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first word can be this option; in a later place "--check" is taken as a file name.
    if (i == 0 && a == "--check") {
      options.push_back(a);  // ROL2CMF --check SONG.ROL [SONG.CMF] /BBANK
    } else if (DosSwitch(a, 'b')) {
      // A single ':' or '=' after the letter is dropped, so /B:1238.BNK and /B1238.BNK both become
      // --bank=1238.BNK. Joining name and option in one word keeps a bank name that begins with
      // '-' from being read as an option.
      std::string b = a.substr(2);
      if (!b.empty() && (b[0] == ':' || b[0] == '=')) b.erase(0, 1);
      if (b.empty()) problem = "switch /B needs a bank name, e.g. /B1238.BNK";
      options.push_back("--bank=" + b);
    } else if (a == "/?") {
      options.push_back("--help");
    } else {
      files.push_back(a);
    }
  }
  // SONG.ROL /B1238.BNK comes out as --bank=1238.BNK -- SONG.ROL.
  options.push_back("--");
  options.insert(options.end(), files.begin(), files.end());
  return options;
}

// Returns an empty string on success, otherwise the message for RunCli to print. After a failure,
// out may be partly filled.
std::string Parse(const std::vector<std::string>& args, Args& out) {
  std::string problem;
  std::vector<std::string> words = UnixWords(args, problem);
  if (!problem.empty()) return problem;
  std::string program = "rol2cmf";
  std::vector<char*> argv{program.data()};
  // getopt_long wants writable char pointers and hands back optarg pointing into these strings, so
  // words must stay alive and unchanged until the scan is over.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Values above 255 cannot collide with the character codes of the short options.
  constexpr int kDriver = 256, kTarget = 257, kInfo = 258, kForce = 259, kCheck = 260;
  static const option kOptions[] = {
      {"bank", required_argument, nullptr, 'b'},
      {"output", required_argument, nullptr, 'o'},
      {"driver", required_argument, nullptr, kDriver},
      {"target", required_argument, nullptr, kTarget},
      {"info", no_argument, nullptr, kInfo},
      {"force", no_argument, nullptr, kForce},
      {"check", no_argument, nullptr, kCheck},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // a fresh scan (GNU), should the program parse twice
  opterr = 0;  // the messages are ours
  const int argc = static_cast<int>(argv.size() - 1);
  // The leading ':' makes a missing value come back as ':' and not as '?', which lets the two
  // mistakes have different messages.
  for (int c; (c = ::getopt_long(argc, argv.data(), ":b:o:hV", kOptions, nullptr)) != -1;) {
    // Kept for the messages: the word before the scan position, or nothing when that index would
    // fall outside the arguments.
    const std::string seen = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'b': out.bank = optarg; break;
      case 'o': out.output = optarg; break;
      case 'h': out.help = true; break;
      case 'V': out.version = true; break;
      case kInfo: out.info = true; break;
      case kForce: out.force = true; break;
      case kCheck: out.check = true; break;
      case kDriver:
      case kTarget: {
        // --target=adplug|driver are the older names of the two families.
        const bool driver = c == kDriver;
        const std::string_view t(optarg);
        if (t == (driver ? "1.3" : "adplug")) out.driver = DriverFamily::V13;
        else if (t == (driver ? "1.1" : "driver")) out.driver = DriverFamily::V11;
        else
          return driver ? "unknown driver '" + std::string(t) + "' (1.3 or 1.1)"
                        : "unknown target '" + std::string(t) + "' (driver or adplug)";
        break;
      }
      case ':': return "option " + seen + " needs a value";
      // An unknown short option is named by its letter, as it may stand inside a group; an unknown
      // long one leaves optopt at 0 and is shown as typed.
      default: return "unknown option '" + (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : seen) + "'";
    }
  }
  // GNU getopt_long moves the words that are no options to the end, so files typed before or
  // between options are found here as well.
  for (int i = optind; i < argc; ++i) out.files.push_back(argv[i]);
  return "";
}

// The label is the name that warnings show for this bank. It stays as set at the first load, even
// if a later song reaches the same file by another spelling.
struct LoadedBank {
  Bank bank;
  std::string label;
};

// Holds references to the arguments and both streams, so these must outlive it.
class Session {
 public:
  Session(const Args& a, std::ostream& out, std::ostream& err) : args_(a), out_(out), err_(err) {}
  bool One(const std::string& file);
  // --check: the song against a CMF file, or against its conversion when cmf is empty.
  bool Check(const std::string& file, const std::string& cmf);

 private:
  // Names come from the command line, the folder and the song: shown without controls.
  void Fail(const std::string& name, const std::string& what) {
    err_ << "rol2cmf: " << text::Visible(name) << ": " << text::Visible(what) << "\n";
  }
  // Finds and reads the bank for a song; nullptr with a message given, or with
  // *notFound set when no bank was named and none lies where one is looked for.
  const LoadedBank* BankFor(const fs::path& song, const std::string& songName, bool* notFound);
  void Warn(const std::string& name, const Conversion& c, const LoadedBank& b);

  const Args& args_;
  std::ostream& out_;
  std::ostream& err_;
  // Keyed by canonical path. A map does not move its elements when others are added, so the
  // pointers BankFor returns stay valid for the Session's lifetime.
  std::map<fs::path, LoadedBank> banks_;
};

// A bank named by the user is tried as typed first and beside the song second, the latter only for
// a bare name without a folder. The default bank is tried in the opposite order, beside the song
// and then in the current folder.
const LoadedBank* Session::BankFor(const fs::path& song, const std::string& songName, bool* notFound) {
  fs::path found;
  std::string label;
  if (args_.bank) {
    fs::path given = PathFromText(*args_.bank);
    label = *args_.bank;
    found = ResolveIgnoringCase(given);
    if (!PathExists(found) && !given.has_parent_path()) {
      fs::path beside = ResolveIgnoringCase(song.parent_path() / given);
      if (PathExists(beside)) found = beside;
    }
    // A named bank that is absent is always reported here and leaves notFound unset, so --info
    // fails on it too.
    if (!PathExists(found)) {
      Fail(label, "cannot open the instrument bank: no such file");
      return nullptr;
    }
  } else {
    label = kDefaultBank;
    fs::path beside =
        ResolveIgnoringCase((song.has_parent_path() ? song.parent_path() : fs::path(".")) / kDefaultBank);
    fs::path here = ResolveIgnoringCase(kDefaultBank);
    if (PathExists(beside)) found = beside;
    else if (PathExists(here)) found = here;
    else {
      if (notFound) {
        *notFound = true;
      } else {
        Fail(songName,
             std::string("no instrument bank: ") + kDefaultBank +
                 " is neither beside the song nor in the current folder (name one with -b BANK or /BBANK)");
      }
      return nullptr;
    }
    label = TextFromPath(found.filename());
  }
  std::error_code ec;
  // Different spellings of one file, through links or "..", end in one key. If the path cannot be
  // made canonical, it serves as found.
  fs::path key = fs::weakly_canonical(found, ec);
  if (ec) key = found;
  if (auto it = banks_.find(key); it != banks_.end()) return &it->second;
  auto bytes = ReadFile(found, kMaxInput);
  // Failures are not cached: with several songs, a bank that cannot be read is tried and reported
  // again for each.
  if (!bytes) {
    Fail(label, bytes.Error());
    return nullptr;
  }
  auto bank = ReadBnk(bytes.Value());
  if (!bank) {
    Fail(label, bank.Error());
    return nullptr;
  }
  return &banks_.emplace(key, LoadedBank{std::move(bank.Value()), label}).first->second;
}

// Nothing is written until every check and the conversion have passed, so a failure before that
// leaves an existing CMF as it was.
bool Session::One(const std::string& name) {
  fs::path song = ResolveIgnoringCase(PathFromText(name));
  auto bytes = ReadFile(song, kMaxInput);
  // Fail returns nothing; the comma operator lets one statement report the error and return false.
  if (!bytes) return Fail(name, bytes.Error()), false;
  auto rol = ReadRol(bytes.Value());
  if (!rol) return Fail(name, rol.Error()), false;

  if (args_.info) {
    bool notFound = false;
    const LoadedBank* b = BankFor(song, name, &notFound);
    // With --info a missing default bank is no error: the song is described without one. Any other
    // bank failure has already been reported and ends the song.
    if (!b && !notFound) return false;
    out_ << text::Visible(name) << "\n"
         << DescribeSong(rol.Value(), b ? &b->bank : nullptr, b ? b->label : kDefaultBank);
    return true;
  }

  fs::path target = args_.output ? PathFromText(*args_.output) : OutputFor(song);
  std::error_code ec;
  // Compares the files and not their names, so a link or another spelling is caught too. A ROL
  // song named X.CMF gets here without -o, because its derived output is its own name.
  if (PathExists(target) && fs::equivalent(target, song, ec))
    return Fail(name, "the output " + TextFromPath(target) + " would replace the song itself"), false;
  // As doscmd's COPY: a file without its owner's write permission is kept, for root too.
  const fs::file_status status = fs::status(target, ec);
  if (!args_.force && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    return Fail(TextFromPath(target), "read-only; not replaced (--force replaces it)"), false;
  const LoadedBank* b = BankFor(song, name, nullptr);
  if (!b) return false;

  Options opt;
  opt.driver = args_.driver;
  auto cmf = Convert(rol.Value(), b->bank, opt);
  if (!cmf) return Fail(name, cmf.Error()), false;
  // Warnings do not stop the conversion: a song with missing instruments is still written and
  // counts as done.
  Warn(name, cmf.Value(), *b);

  std::string werr = WriteFileAtomically(target, cmf->cmf);
  if (!werr.empty()) return Fail(TextFromPath(target), werr), false;
  return true;
}

void Session::Warn(const std::string& name, const Conversion& c, const LoadedBank& b) {
  const std::string shown = text::Visible(name);
  for (const std::string& n : c.notes) err_ << "rol2cmf: warning: " << shown << ": " << text::Visible(n) << "\n";
  for (const std::string& m : c.missing)
    err_ << "rol2cmf: warning: " << shown << ": instrument " << text::Visible(m) << " is not in "
         << text::Visible(b.label) << "; it plays silent\n";
}

bool Session::Check(const std::string& name, const std::string& cmfName) {
  fs::path song = ResolveIgnoringCase(PathFromText(name));
  auto bytes = ReadFile(song, kMaxInput);
  if (!bytes) return Fail(name, bytes.Error()), false;
  auto rol = ReadRol(bytes.Value());
  if (!rol) return Fail(name, rol.Error()), false;
  const LoadedBank* b = BankFor(song, name, nullptr);
  if (!b) return false;
  std::vector<uint8_t> cmf;
  // The chosen driver matters only here, where the CMF is made in memory; a CMF read from a file
  // is checked as it is.
  if (cmfName.empty()) {
    Options opt;
    opt.driver = args_.driver;
    auto made = Convert(rol.Value(), b->bank, opt);
    if (!made) return Fail(name, made.Error()), false;
    Warn(name, made.Value(), *b);
    cmf = std::move(made->cmf);
  } else {
    auto read = ReadFile(ResolveIgnoringCase(PathFromText(cmfName)), kMaxInput);
    if (!read) return Fail(cmfName, read.Error()), false;
    cmf = std::move(read.Value());
    // Serves only to carry the missing names to Warn, so that a CMF from a file brings the same
    // warnings as one made here.
    Conversion missing;
    missing.missing = TimbresNotInBank(rol.Value(), b->bank);
    Warn(name, missing, *b);
  }
  auto checked = CheckSong(rol.Value(), b->bank, cmf);
  if (!checked) return Fail(cmfName, checked.Error()), false;
  out_ << DescribeCheck(checked.Value());
  // True means that the comparison was made, however far the notes are off.
  return true;
}

}  // namespace

// The char8_t form is read as UTF-8 on every platform, whatever the code page.
fs::path PathFromText(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string TextFromPath(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// An exact match wins at once. Otherwise the parent is resolved first, then the name inside it:
// for songs/a.rol with SONGS/A.ROL on disk, the inner call gives SONGS and the outer one
// SONGS/A.ROL.
fs::path ResolveIgnoringCase(const fs::path& p) {
  if (p.empty() || PathExists(p)) return p;
  fs::path parent = p.parent_path();
  fs::path name = p.filename();
  if (name.empty()) return p;
  fs::path dir = parent.empty() ? fs::path(".") : ResolveIgnoringCase(parent);
  // The one rule every program of the project uses, so that the front end checks the
  // file written here.
  auto best = platform::ResolveName(TextFromPath(dir), TextFromPath(name));
  // Even when the last part has no match, the corrected spelling of its folder is kept.
  if (!best) return parent.empty() ? p : dir / name;
  return parent.empty() ? PathFromText(*best) : dir / PathFromText(*best);
}

// Each letter of CMF takes the case of the letter in the same place: song.rol gives song.cmf,
// SONG.Rol gives SONG.Cmf. Where the extension is too short or has no letter, the case before it
// carries on, so a.r gives a.cmf.
fs::path OutputFor(const fs::path& input) {
  std::string file = TextFromPath(input.filename());
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  bool lowerBase = false;
  // Without an extension the stem decides: song becomes song.cmf, but Song, with mixed case,
  // becomes Song.CMF.
  if (ext.empty()) {
    bool anyLower = false, anyUpper = false;
    for (char c : stem) anyLower |= platform::AsciiIsLower(c), anyUpper |= platform::AsciiIsUpper(c);
    lowerBase = anyLower && !anyUpper;
  }
  std::string cmf = "CMF";
  bool lower = lowerBase;
  for (size_t i = 0; i < 3; ++i) {
    if (i < ext.size() && (platform::AsciiIsLower(ext[i]) || platform::AsciiIsUpper(ext[i])))
      lower = platform::AsciiIsLower(ext[i]);
    if (lower) cmf[i] = platform::AsciiLower(cmf[i]);
  }
  fs::path out = input.parent_path() / PathFromText(stem + "." + cmf);
  // A file in exactly the derived case goes first; only without one is an existing file in another
  // case taken.
  if (!PathExists(out)) {
    fs::path other = ResolveIgnoringCase(out);
    if (PathExists(other)) return other;
  }
  return out;
}

// A parse error comes before --help, and --help and --version before the test for songs, so both
// work without a file.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args a;
  std::string problem = Parse(argv, a);
  if (!problem.empty()) {
    err << "rol2cmf: " << problem << " (try --help)\n";
    return 2;
  }
  if (a.help) return out << kUsage, 0;
  if (a.version) return out << "rol2cmf " << TAMBRILO_VERSION << "\n", 0;
  if (a.files.empty()) {
    err << "rol2cmf: no song named\n" << kUsage;
    return 2;
  }
  if (a.output && a.files.size() > 1) {
    err << "rol2cmf: -o names one output, but " << a.files.size() << " songs were named\n";
    return 2;
  }
  Session s(a, out, err);
  if (a.check) {
    if (a.files.size() > 2 || a.output || a.info) {
      err << "rol2cmf: --check takes a song and at most one CMF, and no -o or --info\n";
      return 2;
    }
    return s.Check(a.files[0], a.files.size() > 1 ? a.files[1] : "") ? 0 : 1;
  }
  bool ok = true;
  // One stands before ok so that && cannot skip it: a failed song does not keep the later ones
  // from being converted.
  for (const std::string& f : a.files) ok = s.One(f) && ok;
  return ok ? 0 : 1;
}

}  // namespace tambrilo::rol2cmf
