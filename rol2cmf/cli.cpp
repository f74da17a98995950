#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "bnk.h"
#include "convert.h"
#include "info.h"
#include "rol.h"

#ifndef ROL2CMF_VERSION
#define ROL2CMF_VERSION "1.0.0"
#endif

namespace rol2cmf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultBank = "1238.BNK";
// A ROL at the format's limits is about 22 MB, a bank under 3 MB.
constexpr size_t kMaxInput = 64u << 20;

const char* const kUsage =
    "Usage: rol2cmf [OPTION]... FILE...\n"
    "       ROL2CMF FILE /BBANK\n"
    "Convert ROL songs (version 0.4) to CMF 1.1 files, taking the instruments from a\n"
    "BNK bank. Each FILE is read as a ROL song whatever its extension; the CMF goes\n"
    "beside it, named like it with the extension CMF (in the letter case of FILE's).\n"
    "\n"
    "  -b, --bank=BANK      the instrument bank; default 1238.BNK beside FILE, then\n"
    "                       in the current folder\n"
    "  /BBANK               the same, as DOS programs take it\n"
    "  -o, --output=OUT     the CMF to write (only with a single FILE)\n"
    "      --driver=1.3     (default) loudness right on CMF drivers 1.30-1.34 and in\n"
    "                       AdPlug's CMF player\n"
    "      --driver=1.1     loudness right on CMF drivers 1.11-1.22 (the first\n"
    "                       cards'), melodic notes also in AdPlug\n"
    "                       (--target=adplug and --target=driver: the same as\n"
    "                       --driver=1.3 and --driver=1.1)\n"
    "      --info           describe each song (mode, tempo, length, voices,\n"
    "                       instruments, which the bank lacks); write nothing\n"
    "  -h, --help, /?       show this help\n"
    "      --version        show the version\n"
    "\n"
    "File names that do not exist as typed are matched ignoring letter case.\n"
    "Exit status: 0 done, 1 a file could not be converted, 2 bad command line.\n";

bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

struct Args {
  std::vector<std::string> files;
  std::optional<std::string> bank, output;
  DriverFamily driver = DriverFamily::V1_3;
  bool info = false, help = false, version = false;
};

// A DOS switch is "/X..." with no further slash, so that Unix paths stay paths.
bool dos_switch(const std::string& a, char letter) {
  return a.size() >= 2 && a[0] == '/' && std::tolower(static_cast<unsigned char>(a[1])) == letter &&
         a.find('/', 1) == std::string::npos;
}

std::string parse(const std::vector<std::string>& args, Args& out) {
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& name, std::optional<std::string>& into) -> std::string {
      if (i + 1 >= args.size()) return "option " + name + " needs a value";
      into = args[++i];
      return "";
    };
    if (!options || a.empty() || (a[0] != '-' && a[0] != '/') || a == "-") {
      out.files.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "-h" || a == "--help" || a == "/?") {
      out.help = true;
    } else if (a == "--version" || a == "-V") {
      out.version = true;
    } else if (a == "--info") {
      out.info = true;
    } else if (a == "-b" || a == "--bank") {
      if (auto e = value(a, out.bank); !e.empty()) return e;
    } else if (a.rfind("--bank=", 0) == 0) {
      out.bank = a.substr(7);
    } else if (a.rfind("-b", 0) == 0 && a.size() > 2 && a[1] == 'b') {
      out.bank = a.substr(2);
    } else if (a == "-o" || a == "--output") {
      if (auto e = value(a, out.output); !e.empty()) return e;
    } else if (a.rfind("--output=", 0) == 0) {
      out.output = a.substr(9);
    } else if (a == "--driver" || a.rfind("--driver=", 0) == 0 || a == "--target" || a.rfind("--target=", 0) == 0) {
      // --target=adplug|driver are the older names of the two families.
      const bool driver = a.rfind("--driver", 0) == 0;
      std::optional<std::string> t;
      if (a == "--driver" || a == "--target") {
        if (auto e = value(a, t); !e.empty()) return e;
      } else {
        t = a.substr(9);
      }
      if (*t == (driver ? "1.3" : "adplug"))
        out.driver = DriverFamily::V1_3;
      else if (*t == (driver ? "1.1" : "driver"))
        out.driver = DriverFamily::V1_1;
      else
        return driver ? "unknown driver '" + *t + "' (1.3 or 1.1)" : "unknown target '" + *t + "' (driver or adplug)";
    } else if (dos_switch(a, 'b')) {
      std::string b = a.substr(2);
      if (!b.empty() && (b[0] == ':' || b[0] == '=')) b.erase(0, 1);
      if (b.empty()) return "switch /B needs a bank name, e.g. /B1238.BNK";
      out.bank = b;
    } else if (a[0] == '/') {
      out.files.push_back(a);  // an absolute path
    } else {
      return "unknown option '" + a + "'";
    }
  }
  return "";
}

struct LoadedBank {
  Bank bank;
  std::string label;
};

class Session {
 public:
  Session(const Args& a, std::ostream& out, std::ostream& err) : args_(a), out_(out), err_(err) {}
  bool one(const std::string& file);

 private:
  void fail(const std::string& name, const std::string& what) { err_ << "rol2cmf: " << name << ": " << what << "\n"; }
  // Finds and reads the bank for a song; nullptr with a message given, or with
  // *notFound set when no bank was named and none lies where one is looked for.
  const LoadedBank* bank_for(const fs::path& song, const std::string& songName, bool* notFound);

  const Args& args_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<fs::path, LoadedBank> banks_;
};

const LoadedBank* Session::bank_for(const fs::path& song, const std::string& songName, bool* notFound) {
  fs::path found;
  std::string label;
  if (args_.bank) {
    fs::path given(*args_.bank);
    label = *args_.bank;
    found = resolve_ignoring_case(given);
    if (!path_exists(found) && !given.has_parent_path()) {
      fs::path beside = resolve_ignoring_case(song.parent_path() / given);
      if (path_exists(beside)) found = beside;
    }
    if (!path_exists(found)) {
      fail(label, "cannot open the instrument bank: no such file");
      return nullptr;
    }
  } else {
    label = kDefaultBank;
    fs::path beside = resolve_ignoring_case((song.has_parent_path() ? song.parent_path() : fs::path(".")) / kDefaultBank);
    fs::path here = resolve_ignoring_case(kDefaultBank);
    if (path_exists(beside))
      found = beside;
    else if (path_exists(here))
      found = here;
    else {
      if (notFound) {
        *notFound = true;
      } else {
        fail(songName, std::string("no instrument bank: ") + kDefaultBank +
                           " is neither beside the song nor in the current folder (name one with -b BANK or /BBANK)");
      }
      return nullptr;
    }
    label = found.filename().string();
  }
  std::error_code ec;
  fs::path key = fs::weakly_canonical(found, ec);
  if (ec) key = found;
  if (auto it = banks_.find(key); it != banks_.end()) return &it->second;
  auto bytes = read_file(found, kMaxInput);
  if (!bytes) {
    fail(label, bytes.error());
    return nullptr;
  }
  auto bank = read_bnk(bytes.value());
  if (!bank) {
    fail(label, bank.error());
    return nullptr;
  }
  return &banks_.emplace(key, LoadedBank{std::move(bank.value()), label}).first->second;
}

bool Session::one(const std::string& name) {
  fs::path song = resolve_ignoring_case(name);
  auto bytes = read_file(song, kMaxInput);
  if (!bytes) return fail(name, bytes.error()), false;
  auto rol = read_rol(bytes.value());
  if (!rol) return fail(name, rol.error()), false;

  if (args_.info) {
    bool notFound = false;
    const LoadedBank* b = bank_for(song, name, &notFound);
    if (!b && !notFound) return false;
    out_ << name << "\n" << describe_song(rol.value(), b ? &b->bank : nullptr, b ? b->label : kDefaultBank);
    return true;
  }

  const LoadedBank* b = bank_for(song, name, nullptr);
  if (!b) return false;
  Options opt;
  opt.driver = args_.driver;
  auto cmf = convert(rol.value(), b->bank, opt);
  if (!cmf) return fail(name, cmf.error()), false;
  for (const std::string& n : cmf->notes) err_ << "rol2cmf: warning: " << name << ": " << n << "\n";
  for (const std::string& m : cmf->missing)
    err_ << "rol2cmf: warning: " << name << ": instrument " << m << " is not in " << b->label
         << "; it plays silent\n";

  fs::path target = args_.output ? fs::path(*args_.output) : output_for(song);
  std::error_code ec;
  if (path_exists(target) && fs::equivalent(target, song, ec))
    return fail(name, "the output " + target.string() + " would replace the song itself"), false;
  std::string werr = write_file_atomically(target, cmf->cmf);
  if (!werr.empty()) return fail(target.string(), werr), false;
  return true;
}

}  // namespace

fs::path resolve_ignoring_case(const fs::path& p) {
  if (p.empty() || path_exists(p)) return p;
  fs::path parent = p.parent_path();
  fs::path name = p.filename();
  if (name.empty()) return p;
  fs::path dir = parent.empty() ? fs::path(".") : resolve_ignoring_case(parent);
  std::error_code ec;
  fs::directory_iterator it(dir, ec), last;
  fs::path best;
  for (; !ec && it != last; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Several names may differ only in case; take the first in sorted order so the
    // choice does not depend on the folder's order.
    if (iequal(entry, name.string()) && (best.empty() || entry < best.string())) best = entry;
  }
  if (best.empty()) return parent.empty() ? p : dir / name;
  return parent.empty() ? best : dir / best;
}

fs::path output_for(const fs::path& input) {
  std::string file = input.filename().string();
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  bool lowerBase = false;
  if (ext.empty()) {
    bool anyLower = false, anyUpper = false;
    for (unsigned char c : stem) anyLower |= std::islower(c) != 0, anyUpper |= std::isupper(c) != 0;
    lowerBase = anyLower && !anyUpper;
  }
  std::string cmf = "CMF";
  bool lower = lowerBase;
  for (size_t i = 0; i < 3; ++i) {
    if (i < ext.size() && std::isalpha(static_cast<unsigned char>(ext[i])))
      lower = std::islower(static_cast<unsigned char>(ext[i])) != 0;
    if (lower) cmf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(cmf[i])));
  }
  fs::path out = input.parent_path() / (stem + "." + cmf);
  if (!path_exists(out)) {
    fs::path other = resolve_ignoring_case(out);
    if (path_exists(other)) return other;
  }
  return out;
}

Result<std::vector<uint8_t>> read_file(const fs::path& p, size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return R::failure(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return R::failure("not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return R::failure("too large (" + std::to_string(st.st_size) + " bytes)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

std::string write_file_atomically(const fs::path& target, std::span<const uint8_t> bytes) {
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return std::string("cannot create a file in ") + dir.string() + ": " + std::strerror(errno);
  auto failed = [&](const char* what) {
    std::string e = std::string(what) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return e;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("cannot write");
    done += static_cast<size_t>(n);
  }
  // A replaced file keeps its permissions; a new one gets what the umask allows.
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return failed("cannot set permissions");
  if (::fsync(fd) != 0) return failed("cannot write");
  if (::close(fd) != 0) {
    ::unlink(name.data());
    return std::string("cannot write: ") + std::strerror(errno);
  }
  if (::rename(name.data(), target.c_str()) != 0) {
    std::string e = std::string("cannot replace: ") + std::strerror(errno);
    ::unlink(name.data());
    return e;
  }
  return "";
}

int run_cli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args a;
  std::string problem = parse(argv, a);
  if (!problem.empty()) {
    err << "rol2cmf: " << problem << "\nTry 'rol2cmf --help'.\n";
    return 2;
  }
  if (a.help) return out << kUsage, 0;
  if (a.version) return out << "rol2cmf " << ROL2CMF_VERSION << "\n", 0;
  if (a.files.empty()) {
    err << "rol2cmf: no song named\n" << kUsage;
    return 2;
  }
  if (a.output && a.files.size() > 1) {
    err << "rol2cmf: -o names one output, but " << a.files.size() << " songs were named\n";
    return 2;
  }
  Session s(a, out, err);
  bool ok = true;
  for (const std::string& f : a.files) ok = s.one(f) && ok;
  return ok ? 0 : 1;
}

}  // namespace rol2cmf
