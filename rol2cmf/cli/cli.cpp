#include "rol2cmf/cli/cli.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/resolve.h"
#include "rol2cmf/cli/bank_search.h"
#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/players/check.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/cli/file_io.h"
#include "rol2cmf/players/info.h"
#include "rol2cmf/cli/list_bank.h"
#include "rol2cmf/cli/output_target.h"
#include "rol2cmf/players/plot_check.h"
#include "rol2cmf/formats/rol.h"
#include "rol2cmf/cli/wildcards.h"
#include "text/visible.h"
#include "version/standard_options.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultBank = "1238.BNK";
// A ROL at the format's limits is about 22 MB, a bank under 3 MB.
constexpr size_t kMaxInput = 64u << 20;

const char* const kUsageHead =
    "Usage: rol2cmf [OPTION]... FILE...\n"
    "       ROL2CMF FILE /BBANK\n"
    "       rol2cmf --check [-b BANK] [--driver=1.3|1.1] [--plot=SVG] SONG [CMF]\n"
    "Convert ROL songs (version 0.4) to CMF 1.1 files, taking the instruments from a\n"
    "BNK bank. Each FILE is read as a ROL song whatever its extension; the CMF goes\n"
    "beside it, named like it with the extension CMF (in the letter case of FILE's).\n"
    "\n"
    "  -b, --bank=BANK      the instrument bank, beside FILE or in the current folder;\n"
    "                       default 1238.BNK\n"
    "  /BBANK               the same, as DOS programs take it\n"
    "                       If the default or a /B bank does not exist or lacks\n"
    "                       instruments the song plays: the first of FILE.BNK,\n"
    "                       STANDARD.BNK and the other .BNK files, beside FILE then\n"
    "                       in the current folder, that holds every instrument of\n"
    "                       the song (never for -b)\n"
    "  -o, --output=OUT     the CMF to write (one FILE), followed through links; an\n"
    "                       existing folder, or a name ending in /, takes each FILE's\n"
    "                       CMF (made when missing); - is standard output (not a\n"
    "                       terminal)\n"
    "      --force          replace a CMF that is read-only\n";
// Between them the --driver values, from the table of player families.
const char* const kUsageTail =
    "      --target=adplug  the same as --driver=1.3 (AdPlug up to 2.4)\n"
    "      --target=driver  the same as --driver=1.1\n"
    "                       Without --driver or --target, ROL2CMF_DRIVER=1.3 or 1.1\n"
    "                       in the environment chooses\n"
    "      --title=TEXT     the CMF's title, --composer=TEXT its composer and\n"
    "      --remarks=TEXT   its remarks (printable ASCII; title and composer up to\n"
    "                       255 characters, remarks up to 31); none by default\n"
    "  -q, --quiet          no warnings or notes, only errors\n"
    "  -v, --verbose        one line per CMF written: notes, ticks per second, bytes\n"
    "      --info           describe each song (mode, tempo, length, voices,\n"
    "                       instruments, which the bank lacks); write nothing\n"
    "      --list-bank=BANK list the bank's instruments and its faulty records\n"
    "      --check SONG [CMF]  how CMF (default: what SONG converts to, made in\n"
    "                       memory) plays on each player family, against SONG as\n"
    "                       its player plays it; write nothing\n"
    "      --plot=SVG       with --check: draw what it found as an SVG picture\n"
    "                       (- standard output, the text then to standard error)\n"
    "  -h, --help, /?       show this help\n"
    "      --version        show the version\n"
    "\n"
    "With a /B switch every other word is a FILE, even one beginning with '-' (but a\n"
    "first word --check); otherwise -- ends the options, and a FILE of - is the song\n"
    "on standard input (its bank looked for in the current folder, its CMF to\n"
    "standard output).\n"
    "File names that do not exist as typed are matched ignoring letter case, and a\n"
    "FILE without an extension that names nothing is FILE.ROL when that exists.\n"
    "Exit status: 0 done, 1 a file could not be converted (or, with --check, read),\n"
    "2 bad command line.\n";

// The --driver values, as the messages list them: "1.3 or 1.1".
std::string DriverValues() {
  std::string out;
  for (const DriverTarget& t : DriverTargets()) out += (out.empty() ? "" : " or ") + std::string(t.Option());
  return out;
}

std::string Usage() { return kUsageHead + DriverOptionsHelp() + kUsageTail; }

bool PathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool IsCmfName(const std::string& name) {
  return name.size() >= 4 && platform::AsciiUpper(name.substr(name.size() - 4)) == ".CMF";
}

bool HoldsCmf(const std::vector<uint8_t>& bytes) {
  static constexpr std::string_view kSignature = "CTMF";
  return bytes.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

// The file a FILE word means: as typed, ignoring letter case; a name of nothing that has
// no extension means FILE.ROL when that is there, as DOS users type a song's name.
fs::path SongPath(const std::string& name) {
  const fs::path typed = ResolvedPath(PathFromText(name));
  if (PathExists(typed) || typed.has_extension() || !typed.has_filename()) return typed;
  const fs::path rol = ResolvedPath(PathFromText(name + ".ROL"));
  return PathExists(rol) ? rol : typed;
}

struct Args {
  std::vector<std::string> files;
  std::optional<std::string> bank, output, listBank;
  std::string title, composer, remarks;
  const DriverTarget* driver = &DefaultDriverTarget();
  bool driverGiven = false;
  bool bankFromDos = false;  // named by /B, which falls back on a bank found (not -b)
  bool info = false, help = false, version = false, force = false, quiet = false, verbose = false;
  bool check = false;
  std::optional<std::string> plot;  // --check --plot=FILE: the picture's file, "-" standard output
  bool dosForm = false;  // every word a file: "-" is a file of that name
};

// A DOS switch is "/X..." with no further slash, so that Unix paths stay paths.
bool DosSwitch(const std::string& a, char letter) {
  return a.size() >= 2 && a[0] == '/' && std::tolower(static_cast<unsigned char>(a[1])) == letter &&
         a.find('/', 1) == std::string::npos;
}

// The DOS form has a /B switch (or /?): there every other word is a file, as a DOS
// program takes it, even one that begins with '-'. Its switches are mapped onto the
// Unix form's options, and the files follow a "--".
Result<std::vector<std::string>> UnixWords(const std::vector<std::string>& args, bool& dos) {
  dos = std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return DosSwitch(a, 'b') || a == "/?"; });
  if (!dos) return args;
  std::string problem;
  std::vector<std::string> options, files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i == 0 && a == "--check") {
      options.push_back(a);  // ROL2CMF --check SONG.ROL [SONG.CMF] /BBANK
    } else if (DosSwitch(a, 'b')) {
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
  options.push_back("--");
  options.insert(options.end(), files.begin(), files.end());
  if (!problem.empty()) return Result<std::vector<std::string>>::Failure(problem);
  return options;
}

// getopt_long's own wording, with the option named as typed (a long one by its full
// name) and any control byte in the word made visible.
std::string OptionError(bool missingValue, const std::string& word, const option* options) {
  if (word.starts_with("--")) {
    std::string name = word.substr(0, word.find('='));
    for (const option* o = options; o->name != nullptr; ++o)
      if (optopt != 0 && o->val == optopt) name = std::string("--") + o->name;
    if (missingValue) return "option '" + text::Visible(name) + "' requires an argument";
    if (optopt != 0) return "option '" + text::Visible(name) + "' doesn't allow an argument";
    return "unrecognized option '" + text::Visible(word) + "'";
  }
  const std::string letter = text::Visible(std::string(1, static_cast<char>(optopt)));
  return missingValue ? "option requires an argument -- '" + letter + "'"
                      : "invalid option -- '" + letter + "'";
}

Result<Args> Parse(const std::vector<std::string>& args) {
  using R = Result<Args>;
  Args out;
  auto unixWords = UnixWords(args, out.bankFromDos);
  if (!unixWords) return R::Failure(unixWords.Error());
  std::vector<std::string> words = std::move(unixWords.Value());
  out.dosForm = words != args;
  std::string program = "rol2cmf";
  std::vector<char*> argv{program.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  constexpr int kDriver = 256, kTarget = 257, kInfo = 258, kForce = 259, kTitle = 260, kComposer = 261,
                kRemarks = 262, kListBank = 263, kCheck = 264, kPlot = 265;
  static const option kOptions[] = {
      {"bank", required_argument, nullptr, 'b'},
      {"output", required_argument, nullptr, 'o'},
      {"driver", required_argument, nullptr, kDriver},
      {"target", required_argument, nullptr, kTarget},
      {"info", no_argument, nullptr, kInfo},
      {"force", no_argument, nullptr, kForce},
      {"title", required_argument, nullptr, kTitle},
      {"composer", required_argument, nullptr, kComposer},
      {"remarks", required_argument, nullptr, kRemarks},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {"list-bank", required_argument, nullptr, kListBank},
      {"check", no_argument, nullptr, kCheck},
      {"plot", required_argument, nullptr, kPlot},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // a fresh scan (GNU), should the program parse twice
  opterr = 0;  // the messages are ours
  const int argc = static_cast<int>(argv.size() - 1);
  for (int c; (c = ::getopt_long(argc, argv.data(), ":b:o:hqvV", kOptions, nullptr)) != -1;) {
    const std::string seen = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'b': out.bank = optarg; break;
      case 'o': out.output = optarg; break;
      case 'h': out.help = true; break;
      case 'V': out.version = true; break;
      case kInfo: out.info = true; break;
      case kForce: out.force = true; break;
      case 'q':
        out.quiet = true;
        break;
      case 'v':
        out.verbose = true;
        break;
      case kListBank:
        out.listBank = optarg;
        break;
      case kCheck:
        out.check = true;
        break;
      case kPlot:
        out.plot = optarg;
        break;
      case kTitle:
      case kComposer:
      case kRemarks: {
        const bool remarks = c == kRemarks;
        const char* what = c == kTitle ? "title" : remarks ? "remarks" : "composer";
        std::string why = HeaderTextProblem(optarg, remarks ? kMaxRemarks : kMaxTitle);
        if (!why.empty()) return R::Failure(std::string("the ") + what + " " + why);
        (c == kTitle ? out.title : remarks ? out.remarks : out.composer) = optarg;
        break;
      }
      case kDriver:
      case kTarget: {
        // --target=adplug|driver are the older names of the two families.
        const bool driver = c == kDriver;
        const std::string_view t(optarg);
        out.driverGiven = true;
        out.driver = driver ? FindDriverTarget(t) : FindDriverTargetByName(t);
        if (!out.driver)
          return R::Failure(driver ? "unknown driver '" + std::string(t) + "' (" + DriverValues() + ")"
                                   : "unknown target '" + std::string(t) + "' (driver or adplug)");
        break;
      }
      default:
        return R::Failure(OptionError(c == ':', seen, kOptions));
    }
  }
  for (int i = optind; i < argc; ++i) out.files.push_back(argv[i]);
  return out;
}

// The warning for the notes that play silent, one line for the song.
std::string SilentLine(const SilentNotes& silent, const std::string& bankLabel) {
  const size_t n = silent.instruments.size();
  return std::to_string(silent.notes) + (silent.notes == 1 ? " note plays" : " notes play") + " silent: " +
         (n == 1 ? "instrument " + silent.instruments[0] + " is not in " + bankLabel
                 : bankLabel + " lacks " + std::to_string(n) +
                       " instruments: " + ListSome(silent.instruments, 8, ", ", " "));
}

struct LoadedBank {
  Bank bank;
  std::string label;
  std::optional<FileId> id;
};

class Session {
 public:
  Session(const Args& a, std::ostream& out, std::ostream& err)
      : args_(a), out_(out), err_(err), output_(ExamineOutputOption(a.output)) {}
  bool One(const std::string& file);
  // --check: the song against a CMF file, or against its conversion when cmf is empty.
  bool Check(const std::string& file, const std::string& cmf);

 private:
  // Names come from the command line, the folder and the song: shown without controls.
  void Fail(const std::string& name, const std::string& what) {
    err_ << "rol2cmf: " << text::Visible(name) << ": " << text::Visible(what) << "\n";
  }
  // A song as read for a conversion or a check: where it is ("-" for standard input),
  // and its notes. nullopt with a message given; hintOutput adds how to name an output
  // to the message for a FILE that is a CMF.
  struct SongRead {
    fs::path path;
    bool fromInput = false;
    RolSong rol;
  };
  std::optional<SongRead> ReadSong(const std::string& name, bool hintOutput);
  // Finds and reads the bank for a song; nullptr with a message given, or with
  // *notFound set when no bank was named and none lies where one is looked for. silent,
  // when given, receives the song's notes that play silent with the bank returned.
  const LoadedBank* BankFor(const fs::path& song, const std::string& songName, const RolSong& rol,
                            bool* notFound, SilentNotes* silent = nullptr);
  // The one warning for the notes of a song that its bank leaves silent.
  void WarnSilent(const std::string& name, const SilentNotes& silent, const LoadedBank& bank) {
    if (silent.notes > 0) Warn("warning: " + name + ": " + SilentLine(silent, bank.label));
  }
  // Reads a bank once for the whole run; label names it in messages.
  Result<const LoadedBank*> Load(const fs::path& found, const std::string& label);
  const LoadedBank* Keep(const fs::path& found, const std::string& label, Bank bank);
  // Warnings and notes, which -q drops.
  void Warn(const std::string& line) {
    if (!args_.quiet) err_ << "rol2cmf: " << text::Visible(line) << "\n";
  }

  // Fails, saying why, when writing to `to` would destroy an input or a CMF this run wrote.
  Result<Done> Clobbers(const Destination& to, const std::optional<FileId>& song,
                        const LoadedBank& bank) const;

  const Args& args_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<fs::path, LoadedBank> banks_;  // the banks songs are played with, by canonical path
  std::set<std::pair<std::string, std::string>> standIns_;  // (bank asked for, bank taken) told
  OutputOption output_;
  std::map<FileId, std::string> written_;  // each CMF of this run, and the song it came from
};

Result<Bank> ReadBank(const fs::path& p) {
  auto bytes = ReadFile(p, kMaxInput);
  if (!bytes) return Result<Bank>::Failure(bytes.Error());
  return ReadBnk(bytes.Value());
}

fs::path BankKey(const fs::path& p) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(p, ec);
  return ec ? p : key;
}

Result<const LoadedBank*> Session::Load(const fs::path& found, const std::string& label) {
  if (auto it = banks_.find(BankKey(found)); it != banks_.end()) return &it->second;
  auto bank = ReadBank(found);
  if (!bank) return Result<const LoadedBank*>::Failure(bank.Error());
  return Keep(found, label, std::move(bank.Value()));
}

const LoadedBank* Session::Keep(const fs::path& found, const std::string& label, Bank bank) {
  return &banks_.try_emplace(BankKey(found), LoadedBank{std::move(bank), label, RegularFileId(found, true)})
              .first->second;
}

const LoadedBank* Session::BankFor(const fs::path& song, const std::string& songName, const RolSong& rol,
                                   bool* notFound, SilentNotes* silent) {
  // A bank named with -b is what the user wants or nothing; the default and the one a
  // DOS command line names give way to a bank found beside the song, when they are
  // missing or lack instruments that the song's notes play.
  const bool mayFallBack = !args_.bank || args_.bankFromDos;
  const std::optional<fs::path> asked = AskedBankPath(song, args_.bank, kDefaultBank);
  std::string label = args_.bank ? *args_.bank : kDefaultBank;
  const LoadedBank* loaded = nullptr;
  SilentNotes lacked;  // with the bank asked for
  if (asked) {
    if (!args_.bank) label = TextFromPath(asked->filename());
    auto l = Load(*asked, label);
    if (!l) return Fail(label, l.Error()), nullptr;
    loaded = l.Value();
    lacked = SilentNotesOf(rol, loaded->bank);
    if (!mayFallBack || lacked.instruments.empty()) {
      if (silent) *silent = std::move(lacked);
      return loaded;
    }
  }
  const size_t lacking = lacked.instruments.size();
  FallbackBank fb;
  if (mayFallBack) fb = FindFittingBank(song, rol, ReadBank);
  if (fb.bank) {
    const std::string chosen = TextFromPath(fb.path);
    const std::string stem = TextFromPath(PathFromText(songName).replace_extension());
    // Said once a run for each bank that stands in for another.
    if (standIns_.emplace(asked ? TextFromPath(BankKey(*asked)) : label, TextFromPath(BankKey(fb.path)))
            .second)
      Warn(asked ? label + " lacks " + std::to_string(lacking) +
                       (lacking == 1 ? " instrument" : " instruments") + " of " + stem + "; using " + chosen +
                       ", which holds every one"
                 : label + " not found; using " + chosen + ", which holds every instrument of " + stem);
    // It holds every instrument the song plays: no note plays silent.
    if (silent) *silent = SilentNotes();
    return Keep(fb.path, chosen, std::move(*fb.bank));
  }
  // A bank that lacks instruments still plays the others; the conversion says which.
  if (loaded) {
    if (silent) *silent = std::move(lacked);
    return loaded;
  }
  if (notFound && !args_.bank) {
    *notFound = true;
  } else if (fb.tried > 0) {
    Fail(songName, "no instrument bank: " + label +
                       " not found, and no bank here holds every instrument of the song: " + fb.lacking);
  } else if (args_.bank) {
    Fail(label, "cannot open the instrument bank: no such file");
  } else {
    Fail(songName,
         std::string("no instrument bank: ") + kDefaultBank +
             " is neither beside the song nor in the current folder (name one with -b BANK or /BBANK)");
  }
  return nullptr;
}

Result<Done> Session::Clobbers(const Destination& to, const std::optional<FileId>& song,
                               const LoadedBank& bank) const {
  using R = Result<Done>;
  const std::optional<FileId> id = DestinationId(to);
  if (!id) return Done{};
  const std::string shown = to.standardOutput ? "standard output" : "the output " + TextFromPath(to.path);
  if (id == song) return R::Failure(shown + " would replace the song itself");
  if (id == bank.id) return R::Failure(shown + " would replace the instrument bank " + bank.label);
  if (auto it = written_.find(*id); it != written_.end())
    return R::Failure("cannot convert several songs onto one file: " +
                      (to.standardOutput ? "standard output" : TextFromPath(to.path)) + " was written from " +
                      it->second);
  return Done{};
}

std::optional<Session::SongRead> Session::ReadSong(const std::string& name, bool hintOutput) {
  // The Unix form's "-" is the song on standard input; its bank is looked for as for a
  // song in the current folder.
  SongRead read;
  read.fromInput = name == "-" && !args_.dosForm;
  read.path = read.fromInput ? fs::path("-") : SongPath(name);
  auto bytes = read.fromInput ? ReadStandardInput(kMaxInput) : ReadFile(read.path, kMaxInput);
  // "rol2cmf SONG.ROL SONG.CMF", as other converters take their output: say how.
  const std::string useO = hintOutput ? "; to name the output, use -o" : "";
  if (!bytes) {
    const bool cmfNamed = !read.fromInput && !PathExists(read.path) && IsCmfName(name);
    return Fail(name, bytes.Error() + (cmfNamed ? useO : "")), std::nullopt;
  }
  auto rol = ReadRol(bytes.Value());
  if (!rol) return Fail(name, rol.Error() + (HoldsCmf(bytes.Value()) ? useO : "")), std::nullopt;
  read.rol = std::move(rol.Value());  // the song holds all that is needed of the file
  return read;
}

bool Session::One(const std::string& name) {
  std::optional<SongRead> read = ReadSong(name, true);
  if (!read) return false;
  const fs::path& song = read->path;
  const bool fromInput = read->fromInput;
  const RolSong& rol = read->rol;

  if (args_.info) {
    bool notFound = false;
    const LoadedBank* b = BankFor(song, name, rol, &notFound);
    if (!b && !notFound) return false;
    out_ << text::Visible(name) << "\n" << DescribeSong(rol, b ? &b->bank : nullptr, b ? b->label : kDefaultBank);
    return true;
  }

  auto destination = DestinationFor(output_, song, fromInput);
  if (!destination) return Fail(name, destination.Error()), false;
  const Destination& to = destination.Value();
  // As doscmd's COPY: a file without its owner's write permission is kept, for root too.
  std::error_code ec;
  const fs::file_status status = to.standardOutput ? fs::file_status() : fs::status(to.path, ec);
  if (!args_.force && fs::is_regular_file(status) &&
      (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    return Fail(TextFromPath(to.path), "read-only; not replaced (--force replaces it)"), false;
  SilentNotes silent;
  const LoadedBank* b = BankFor(song, name, rol, nullptr, &silent);
  if (!b) return false;
  const std::optional<FileId> songId = fromInput ? StandardStreamId(0) : RegularFileId(song, true);
  // A song named by a link whose derived name is that link: replacing it would lose the name.
  const bool ownName =
      !fromInput && !to.standardOutput && to.path.lexically_normal() == song.lexically_normal();
  if (ownName)
    return Fail(name, "the output " + TextFromPath(to.path) + " would replace the song itself"), false;
  if (const Result<Done> free = Clobbers(to, songId, *b); !free) return Fail(name, free.Error()), false;

  Options opt;
  opt.driver = args_.driver;
  opt.title = args_.title, opt.composer = args_.composer, opt.remarks = args_.remarks;
  auto cmf = Convert(rol, b->bank, opt);
  if (!cmf) return Fail(name, cmf.Error()), false;
  for (const std::string& n : cmf->notes) Warn("warning: " + name + ": " + n);
  WarnSilent(name, silent, *b);

  if (to.standardOutput) {
    if (const Result<Done> w = WriteToStandardOutput(out_, cmf->cmf); !w) return Fail(name, w.Error()), false;
  } else {
    if (const Result<Done> w = WriteCmf(to, cmf->cmf); !w)
      return Fail(TextFromPath(to.path), w.Error()), false;
  }
  if (const std::optional<FileId> id = DestinationId(to)) written_.emplace(*id, name);
  if (args_.verbose) {
    // With the CMF on standard output the line goes to standard error.
    std::ostream& line = to.standardOutput ? err_ : out_;
    line << "rol2cmf: wrote "
         << (to.standardOutput ? std::string("standard output") : text::Visible(TextFromPath(to.path)))
         << ": " << cmf->noteOns << " notes, " << (cmf->cmf[0x0C] | cmf->cmf[0x0D] << 8)
         << " ticks per second, " << cmf->cmf.size() << " bytes\n";
  }
  return true;
}

bool Session::Check(const std::string& name, const std::string& cmfName) {
  // "-" is the song on standard input, as for a conversion.
  std::optional<SongRead> read = ReadSong(name, false);
  if (!read) return false;
  const fs::path& song = read->path;
  const bool fromInput = read->fromInput;
  const RolSong& rol = read->rol;
  SilentNotes silent;
  const LoadedBank* b = BankFor(song, name, rol, nullptr, &silent);
  if (!b) return false;
  // The picture replaces no file the check reads.
  const fs::path plotPath =
      args_.plot && *args_.plot != "-" ? ResolvedPath(PathFromText(*args_.plot)) : "";
  if (const std::optional<FileId> id = plotPath.empty() ? std::nullopt : RegularFileId(plotPath, true)) {
    const bool cmf =
        !cmfName.empty() && id == RegularFileId(ResolvedPath(PathFromText(cmfName)), true);
    if (id == RegularFileId(song, true) || id == b->id || cmf)
      return Fail(*args_.plot, "the picture would replace the " + std::string(cmf           ? "CMF"
                                                                              : id == b->id ? "bank"
                                                                                            : "song")),
             false;
  }
  // The conversion's warning for timbres the bank lacks: they play silent in the check too.
  std::vector<uint8_t> cmf;
  // The pitch answers depend on the song alone: the check asks again what a conversion
  // in memory worked out.
  PitchMemo keyChoices;
  if (cmfName.empty()) {
    Options opt;
    opt.driver = args_.driver;
    auto made = Convert(rol, b->bank, opt, &keyChoices);
    if (!made) return Fail(name, made.Error()), false;
    for (const std::string& n : made->notes) Warn("warning: " + name + ": " + n);
    cmf = std::move(made->cmf);
  } else {
    auto read = ReadFile(ResolvedPath(PathFromText(cmfName)), kMaxInput);
    if (!read) return Fail(cmfName, read.Error()), false;
    cmf = std::move(read.Value());
  }
  WarnSilent(name, silent, *b);
  std::vector<ExtraNote> extras;  // only for the picture
  auto checked = CheckSong(rol, b->bank, cmf, args_.plot ? &extras : nullptr,
                           args_.plot ? CheckDetail::Notes : CheckDetail::Summary, &keyChoices);
  if (!checked) return Fail(cmfName, checked.Error()), false;
  const CheckNames names{fromInput ? "the song on standard input" : name, cmfName, args_.driver->Option()};
  if (!args_.plot) return out_ << DescribeCheck(checked.Value(), names), true;
  // With the picture on standard output the text goes to standard error.
  const bool toOutput = *args_.plot == "-";
  (toOutput ? err_ : out_) << DescribeCheck(checked.Value(), names);
  const PlotFiles files{names, b->label, cmfName.empty() ? args_.driver->family : nullptr};
  const std::string svg = DrawPlot(PlotOfCheck(rol, b->bank, checked.Value(), extras, files));
  const std::span<const uint8_t> picture(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
  const Result<Done> written =
      toOutput ? WriteToStandardOutput(out_, picture) : WriteCmf({false, plotPath, true}, picture);
  if (!written) return Fail(*args_.plot, written.Error()), false;
  return true;
}

}  // namespace

namespace {
int ListBankFile(const std::string& name, std::ostream& out, std::ostream& err) {
  auto bytes = ReadFile(ResolvedPath(PathFromText(name)), kMaxInput);
  auto listing = bytes ? ListBank(bytes.Value()) : Result<std::string>::Failure(bytes.Error());
  if (!listing)
    return err << "rol2cmf: " << text::Visible(name) << ": " << text::Visible(listing.Error()) << "\n", 1;
  out << text::Visible(name) << ": " << listing.Value();
  return 0;
}
}  // namespace

int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Result<Args> parsed = Parse(argv);
  if (!parsed) {
    err << "rol2cmf: " << parsed.Error() << " (try --help)\n";
    return 2;
  }
  Args& a = parsed.Value();
  if (a.help) return out << Usage(), 0;
  if (a.version) return out << VersionText("rol2cmf"), 0;
  // The dialogue's command line is fixed, so the family can come from the environment.
  if (const char* env = std::getenv("ROL2CMF_DRIVER"); !a.driverGiven && env && *env) {
    const std::string_view family(env);
    a.driver = FindDriverTarget(family);
    if (!a.driver) {
      err << "rol2cmf: ROL2CMF_DRIVER=" << text::Visible(family) << " names no driver family ("
          << DriverValues() << ")\n";
      return 2;
    }
  }
  if (a.listBank) {
    if (!a.files.empty()) return err << "rol2cmf: --list-bank takes no song (try --help)\n", 2;
    return ListBankFile(*a.listBank, out, err);
  }
  if (a.plot && !a.check) return err << "rol2cmf: --plot draws a --check (try --help)\n", 2;
  if (a.check) {
    if (a.files.empty() || a.files.size() > 2 || a.output || a.info || (a.plot && a.plot->empty())) {
      err << "rol2cmf: --check takes a song and at most one CMF, and no -o or --info (try --help)\n";
      return 2;
    }
    Session s(a, out, err);
    return s.Check(a.files[0], a.files.size() > 1 ? a.files[1] : "") ? 0 : 1;
  }
#ifdef _WIN32
  a.files = ExpandWildcards(a.files);
#endif
  if (a.files.empty()) {
    // As GNU programs answer a missing operand: the usage line and where help is.
    const std::string_view usage(kUsageHead);
    err << usage.substr(0, usage.find('\n') + 1) << "Try 'rol2cmf --help' for more information.\n";
    return 2;
  }
  if (const auto kind = ExamineOutputOption(a.output).kind;
      a.files.size() > 1 && kind != OutputOption::Kind::Folder && kind != OutputOption::Kind::BesideSong) {
    err << "rol2cmf: -o names one output, but " << a.files.size()
        << " songs were named (an existing folder takes several)\n";
    return 2;
  }
  const OutputOption output = ExamineOutputOption(a.output);
  // As gzip refuses to: a terminal would only show the CMF's bytes garbled.
  const bool fromInput = !a.dosForm && std::find(a.files.begin(), a.files.end(), "-") != a.files.end();
  if (!a.info &&
      (output.kind == OutputOption::Kind::StandardOutput ||
       (output.kind == OutputOption::Kind::BesideSong && fromInput)) &&
      StandardOutputIsTerminal()) {
    err << "rol2cmf: a CMF is not written to a terminal (redirect standard output, or name a file with -o)\n";
    return 2;
  }
  if (!a.info)
    if (const Result<Done> made = MakeOutputFolder(output); !made)
      return err << "rol2cmf: " << text::Visible(made.Error()) << "\n", 1;
  Session s(a, out, err);
  bool ok = true;
  for (const std::string& f : a.files) ok = s.One(f) && ok;
  return ok ? 0 : 1;
}

}  // namespace tambrilo::rol2cmf
