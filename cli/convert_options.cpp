// ox-convert's options: what each takes, read strictly, and the help text.
#include "cli/convert_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/core/picture_output.h"
#include "ox_version.h"

namespace oxconvert {

namespace {

// The text --help and -h print whole to the standard output. The ranges it gives for --scale,
// --quality, --thumbnail and -j are the ones parseOptions checks, so a limit changed there must be
// changed here too.
const char kHelp[] =
    "usage: ox-convert [options] IN OUT\n"
    "       ox-convert [options] IN -o OUT\n"
    "       ox-convert --to KIND --outdir DIR [options] IN...\n"
    "       ox-convert --thumbnail SIZE IN OUT.png\n"
    "\n"
    "Converts a JW_CAD drawing IN, for DOS (.jwc) or for Windows (.jww), into a\n"
    "picture at a chosen scale, or writes it as DXF or JWC. A JWW drawing written\n"
    "as JWC keeps what JWC can hold: its solids are left out, and texts of their\n"
    "own size take the nearest of the ten text styles (one line says so).\n"
    "IN may be - for the standard input, OUT - for the standard output (then\n"
    "--to names the kind). Every option that takes a value also takes it as\n"
    "--option=VALUE; -- ends the options.\n"
    "\n"
    "  -o, --output OUT  the target (instead of the second file name)\n"
    "  --to KIND         emf, wmf, bmp, jpeg (jpg), png, pdf, svg, dxf or jwc;\n"
    "                    otherwise taken from OUT's extension\n"
    "                      ox-convert --to pdf plan.jwc - > plan.pdf\n"
    "  --scale N         output scale 1:N (default: the drawing's own scale);\n"
    "                    pictures only\n"
    "                      ox-convert plan.jwc plan.png --scale=50\n"
    "  --area X1,Y1,X2,Y2\n"
    "                    the part to convert, in the drawing's millimetres\n"
    "                    (default: every visible entity, texts included);\n"
    "                    pictures only\n"
    "                      ox-convert plan.jwc part.emf --area 0,0,4200,2970\n"
    "  --settings FILE   conversion settings instead of ox.ini beside the program\n"
    "                    (a regular file of at most 1 MB)\n"
    "                      ox-convert --settings=office.ini plan.jwc plan.svg\n"
    "  --points          draw the drawing's points as the window shows them\n"
    "                    (default: the settings' [Export] Points, off)\n"
    "                      ox-convert plan.jwc plan.svg --points\n"
    "  --quality Q       JPEG quality 1 to 100 (default: the settings' value)\n"
    "                      ox-convert plan.jwc plan.jpg --quality 90\n"
    "  --max-pixels N    largest BMP, JPEG or PNG picture in pixels (default\n"
    "                    67108864, at most 268435456)\n"
    "                      ox-convert plan.jwc plan.bmp --max-pixels 4000000\n"
    "  --outdir DIR      batch form: one OUT per drawing, named after it (the\n"
    "                    folder is made when missing; two drawings of the same\n"
    "                    name: the later one is refused)\n"
    "                      ox-convert --to png --outdir out a.jwc b.jww\n"
    "  -r, --recursive   batch form: a folder given as IN stands for the .jwc and\n"
    "                    .jww drawings in it and below; their tree is rebuilt\n"
    "                    under --outdir\n"
    "                      ox-convert -r --to pdf --outdir pdf/ archive/\n"
    "  -j, --jobs N      batch form: N drawings at once (default: the number of\n"
    "                    cores); lines still come in input order\n"
    "                      ox-convert -j 4 --to svg --outdir out *.jwc\n"
    "  -n, --no-clobber  a target that exists is left as it is and its drawing\n"
    "                    counted as done (a rerun skips what is done)\n"
    "                      ox-convert -n -r --to png --outdir out archive/\n"
    "  --overwrite       a target that exists is replaced; without either, the\n"
    "                    batch form refuses to replace one, the single form\n"
    "                    replaces it\n"
    "                      ox-convert --overwrite --to png --outdir out *.jwc\n"
    "  --report FILE     one JSON line per drawing appended to FILE (- for the\n"
    "                    standard output): input, output, status (converted,\n"
    "                    skipped or failed), code, message, seconds\n"
    "                      ox-convert --report=done.jsonl --to png --outdir out *.jwc\n"
    "  -q, --quiet       no progress, summary or notes; failures are still told\n"
    "                      ox-convert -q plan.jwc plan.png\n"
    "  --thumbnail SIZE  the whole drawing fitted into SIZE x SIZE pixels (16 to\n"
    "                    1024) on white, as PNG: the desktop's thumbnailer\n"
    "                      ox-convert --thumbnail 256 plan.jwc plan.png\n"
    "  --version         the version of ox-convert\n"
    "  --help            this text\n"
    "\n"
    "Exit codes: 0 converted (or skipped by --no-clobber); 1 some drawings of a\n"
    "batch failed; 2 usage error; 3 drawing cannot be opened; 4 not a drawing or\n"
    "damaged; 5 nothing to convert; 6 target cannot be written (the input itself\n"
    "included); 7 internal failure.\n";

// Whole numbers and decimals, read strictly: the whole text must be the number.
template <typename T>
bool parseNumber(const std::string& s, T& out) {
  // An empty text is refused before *b is read. Otherwise "+" alone would leave b equal to e, and
  // from_chars would be handed an empty range.
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars takes a '-' but not a '+', so one leading '+' is skipped by hand: "+50" reads
  // 50, while "++50" still fails.
  if (*b == '+') ++b;
  // Both checks must hold. Trailing text such as "50x" stops ptr short of e and is refused. A
  // value beyond T's range gives result_out_of_range and is refused rather than wrapped.
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// Reads exactly four numbers separated by commas into v. An empty part, as in "0,,10,10", fails in
// parseNumber.
bool parseArea(const std::string& s, float v[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = s.find(',', start);
    // A comma must follow each of the first three parts and none may follow the fourth. "1,2,3"
    // fails at i == 2 and "1,2,3,4,5" fails at i == 3.
    if ((comma == std::string::npos) != (i == 3)) return false;
    std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double d;
    // from_chars accepts "inf" and "nan" for a double, so isfinite refuses them. The 1e12 bound
    // keeps every part well inside float's range before the cast.
    if (!parseNumber(part, d) || !std::isfinite(d) || std::fabs(d) > 1e12) return false;
    v[i] = float(d);
    // After the fourth part comma is npos and start wraps to 0, but the loop ends there, so that
    // value is never read.
    start = comma + 1;
  }
  return true;
}

// The number of online processors, kept within 1 to 256, the same range -j accepts. sysconf
// returns -1 when it cannot tell, which gives 1.
unsigned defaultJobs() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : n > 256 ? 256u : unsigned(n);
}

}  // namespace

// Ignores case and takes an optional leading dot, so "--to PNG" and an output extension ".Png"
// both give Png. name is taken by value, so lowercasing it leaves the caller's string as it was.
// Both "jpg" and "jpeg" give Jpeg; any other name gives nullopt.
std::optional<Kind> kindOf(std::string name) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  if (name == "emf") return Kind::Emf;
  if (name == "wmf") return Kind::Wmf;
  if (name == "bmp") return Kind::Bmp;
  if (name == "jpeg" || name == "jpg") return Kind::Jpeg;
  if (name == "png") return Kind::Png;
  if (name == "pdf") return Kind::Pdf;
  if (name == "svg") return Kind::Svg;
  if (name == "dxf") return Kind::Dxf;
  if (name == "jwc") return Kind::Jwc;
  return std::nullopt;
}

// The extension a batch target gets for each kind; Jpeg always gives ".jpg". The "" after the
// switch is only reached by a value outside the listed kinds.
const char* extensionOf(Kind k) {
  switch (k) {
    case Kind::Emf: return ".emf";
    case Kind::Wmf: return ".wmf";
    case Kind::Bmp: return ".bmp";
    case Kind::Jpeg: return ".jpg";
    case Kind::Png: return ".png";
    case Kind::Dxf: return ".dxf";
    case Kind::Jwc: return ".jwc";
    case Kind::Pdf: return ".pdf";
    case Kind::Svg: return ".svg";
  }
  return "";
}

// The last dot of the last path component, dot included. "a.b.jww" gives ".jww" and ".bashrc"
// gives ".bashrc". "dir.v2/plan" gives "" because its dot lies before the last slash.
std::string extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// Drops the folders and the last extension: "archive/plan.JWW" gives "plan", which the batch form
// joins with extensionOf to make "plan.png". A name that is all extension, such as ".jww", gives
// "".
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext = extension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size());
}

// --scale and --area shape a picture; DXF and JWC output write the whole
// drawing at its own scale, so the options are refused there, never ignored.
std::optional<std::string> pictureOnlyOptions(const Options& opt, Kind kind) {
  // Every picture kind passes. For DXF and JWC, --points is checked first, then --scale before
  // --area, so only the first option found is named.
  if (kind != Kind::Dxf && kind != Kind::Jwc) return std::nullopt;
  if (opt.points) return std::string("--points applies to pictures; DXF and JWC output keep the points as points");
  if (opt.scale > 0 || opt.hasArea)
    return std::string(opt.scale > 0 ? "--scale" : "--area") +
           " applies to pictures; DXF and JWC output take the whole drawing at its own scale";
  return std::nullopt;
}

// Prints the message to stderr and returns kUsage, so a caller can return it straight as the exit
// code.
int usageError(const std::string& message) {
  std::fprintf(stderr, "ox-convert: %s (see ox-convert --help)\n", message.c_str());
  return kUsage;
}

// Walks the arguments once. The returned code is nullopt when the caller should go on, kOk after
// help or version text was printed, and kUsage on the first error. jobs is set to its default
// first, so a later -j replaces it.
Parsed parseOptions(int argc, char** argv) {
  Options opt;
  opt.jobs = defaultJobs();
  // argv[0], the program's own name, is skipped.
  std::vector<std::string> args(argv + 1, argv + argc);
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // kStdStream, an empty argument, anything not starting with '-', and every argument after "--"
    // are file names, kept in the order given.
    if (optionsEnded || arg == kStdStream || arg.empty() || arg[0] != '-') {
      opt.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value"; "-jN", "-oOUT" and "-j N", "-o OUT".
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options are split at their first '=': "--area=0,0,10,10" gives the name "--area".
    // Of the short ones only -j and -o take an attached value, so "-j4" gives "-j" and "4", while
    // "-qr" stays whole and is an unknown option.
    if (arg.rfind("--", 0) == 0) {
      if (size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2 && (arg[1] == 'j' || arg[1] == 'o')) {
      name = arg.substr(0, 2);
      inlineValue = arg.substr(2);
    }
    // An attached value wins. Otherwise the next argument is taken even when it starts with '-',
    // so "-o -" names "-" as the output. Having no next argument gives nullopt, which each caller
    // turns into an error.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Sets the flag and returns false when a value was attached, so "--quiet=yes" ends in "takes
    // no value" at the check below.
    auto flag = [&](bool& f) {
      f = true;
      return !inlineValue;
    };
    // Returns opt as it stands so far, together with kUsage, once the message is printed.
    auto bad = [&](const std::string& message) { return Parsed{opt, usageError(message)}; };
    bool ok = true;
    if (name == "--help" || name == "-h") {
      std::fputs(kHelp, stdout);
      return {opt, kOk};
    } else if (name == "--version") {
      std::printf("ox-convert (ox) %s\n", OX_VERSION);
      return {opt, kOk};
    } else if (name == "--to") {
      auto v = value();
      // The assignment inside the condition stores kindOf's result, so an unknown kind leaves
      // opt.to empty and is refused. A repeated --to keeps the last one.
      if (!v || !(opt.to = kindOf(*v))) return bad("--to takes emf, wmf, bmp, jpeg, png, pdf, svg, dxf or jwc");
    } else if (name == "-o" || name == "--output") {
      auto v = value();
      if (!v || v->empty()) return bad(name + " takes a file");
      // A second -o or --output is refused instead of silently replacing the first.
      if (!opt.output.empty()) return bad("one " + name + " only");
      opt.output = *v;
    } else if (name == "--scale") {
      auto v = value();
      if (!v || !parseNumber(*v, opt.scale) || opt.scale < 1 || opt.scale > 1000000)
        return bad("--scale takes a whole number from 1 to 1000000");
    } else if (name == "--area") {
      auto v = value();
      if (!v || !parseArea(*v, opt.area)) return bad("--area takes X1,Y1,X2,Y2 in millimetres");
      opt.hasArea = true;
    } else if (name == "--settings") {
      auto v = value();
      if (!v || v->empty()) return bad("--settings takes a file");
      opt.settings = *v;
    } else if (name == "--quality") {
      auto v = value();
      if (!v || !parseNumber(*v, opt.quality) || opt.quality < 1 || opt.quality > 100)
        return bad("--quality takes a whole number from 1 to 100");
    } else if (name == "--max-pixels") {
      auto v = value();
      // The limit is set on the picture output at once rather than kept in opt. It stays set even
      // if a later argument makes parsing fail.
      uint64_t n = 0;
      if (!v || !parseNumber(*v, n) || n < 1 || n > ox::kMaxPictureBitmapPixels)
        return bad("--max-pixels takes a whole number from 1 to " +
                   std::to_string(ox::kMaxPictureBitmapPixels));
      ox::SetPictureBitmapPixelLimit(n);
    } else if (name == "--thumbnail") {
      auto v = value();
      if (!v || !parseNumber(*v, opt.thumbnail) || opt.thumbnail < 16 || opt.thumbnail > 1024)
        return bad("--thumbnail takes a size from 16 to 1024");
    } else if (name == "-j" || name == "--jobs") {
      auto v = value();
      if (!v || !parseNumber(*v, opt.jobs) || opt.jobs < 1 || opt.jobs > 256)
        return bad("-j takes a whole number from 1 to 256");
    } else if (name == "--outdir") {
      auto v = value();
      if (!v || v->empty()) return bad("--outdir takes a folder");
      opt.outdir = *v;
    } else if (name == "--report") {
      auto v = value();
      if (!v || v->empty()) return bad("--report takes a file (- for the standard output)");
      opt.report = *v;
    } else if (name == "-q" || name == "--quiet") {
      ok = flag(opt.quiet);
    } else if (name == "-r" || name == "--recursive") {
      ok = flag(opt.recursive);
    } else if (name == "--points") {
      ok = flag(opt.points);
    } else if (name == "-n" || name == "--no-clobber" || name == "--overwrite") {
      // -n and --no-clobber mean Skip. Repeating the same choice is allowed, but mixing it with
      // --overwrite, in either order, is refused.
      const Clobber c = name == "--overwrite" ? Clobber::Overwrite : Clobber::Skip;
      if (opt.clobber != Clobber::Default && opt.clobber != c)
        return bad("--no-clobber and --overwrite exclude each other");
      opt.clobber = c;
      ok = !inlineValue;
    } else {
      return bad("unknown option " + arg);
    }
    if (!ok) return bad(name + " takes no value");
  }
  // Reached only when no argument failed. How many files were given is not checked here.
  return {opt, std::nullopt};
}

// Checks and loads through a single descriptor. fstat, the size check and the whole read all use
// fd, and LoadSettings is handed /proc/self/fd/N, so the file parsed is the one that was checked.
// why is set on each failure path.
bool loadSettingsFile(ox::TConvertSettings& s, const std::string& path, std::string& why) {
  const std::string name = "settings file " + path;
  // Not blocking on a FIFO; what is checked is what is read (through the descriptor).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A missing file gets a short line; any other open error gives strerror's text.
    why = name + (errno == ENOENT ? " not found" : std::string(": ") + std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0) {
    why = name + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    // A folder is named as such; a FIFO, device or socket is "not a regular file".
    why = name + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
  } else if (st.st_size > kMaxSettingsBytes) {
    why = name + " is larger than 1 MB (" + std::to_string(st.st_size) + " bytes); not a settings file";
  } else {
    // The buffer is sized from fstat. A file that shrinks before the read ends early and fails the
    // check below; bytes beyond that size are not read.
    std::string text(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes, end of file, or a read error stops the loop with got short.
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got != text.size())
      why = name + " cannot be read whole";
    else if (text.find('\0') != std::string::npos)
      why = name + " is not a settings file (it holds NUL bytes)";
    else
      ok = true;
  }
  // Settings are loaded only after every check passed. The descriptor is closed on both paths once
  // LoadSettings has returned.
  if (ok) ox::LoadSettings(s, "/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return ok;
}

}  // namespace oxconvert
