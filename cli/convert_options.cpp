// ox-convert's options: what each takes, read strictly, and the help text.
#include "cli/convert_options.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/core/picture_output.h"

namespace oxconvert {

namespace {

const char kHelp[] =
    "usage: ox-convert IN OUT [options]\n"
    "       ox-convert --to KIND --outdir DIR [options] IN...\n"
    "       ox-convert --thumbnail SIZE IN OUT.png\n"
    "\n"
    "Converts a JW_CAD drawing IN, for DOS (.jwc) or for Windows (.jww), into a\n"
    "picture at a chosen scale, or writes it as DXF or JWC. A JWW drawing written\n"
    "as JWC keeps what JWC can hold: its solids are left out, and texts of their\n"
    "own size take the nearest of the ten text styles (one line says so).\n"
    "\n"
    "  --to KIND         emf, wmf, bmp, jpeg (jpg), png, pdf, svg, dxf or jwc;\n"
    "                    otherwise taken from OUT's extension\n"
    "  --scale N         output scale 1:N (default: the drawing's own scale);\n"
    "                    pictures only\n"
    "  --area X1,Y1,X2,Y2\n"
    "                    the part to convert, in the drawing's millimetres\n"
    "                    (default: every visible entity, texts included);\n"
    "                    pictures only\n"
    "  --settings FILE   conversion settings instead of ox.ini beside the program\n"
    "  --quality Q       JPEG quality 1 to 100 (default: the settings' value)\n"
    "  --max-pixels N    largest BMP, JPEG or PNG picture in pixels (default\n"
    "                    67108864, at most 268435456)\n"
    "  --outdir DIR      batch form: one OUT per drawing, named after it (the\n"
    "                    folder is made when missing; two drawings of the same\n"
    "                    name: the later one is refused, nothing is overwritten)\n"
    "  -j N              batch form: N drawings at once (default: the number of\n"
    "                    cores); lines still come in input order\n"
    "  --thumbnail SIZE  the whole drawing fitted into SIZE x SIZE pixels (16 to\n"
    "                    1024) on white, as PNG: the desktop's thumbnailer\n"
    "  --help            this text\n"
    "\n"
    "Exit codes: 0 converted; 1 some drawings of a batch failed; 2 usage error;\n"
    "3 drawing cannot be opened; 4 not a drawing or damaged; 5 nothing to convert;\n"
    "6 target cannot be written; 7 internal failure.\n";

// Whole numbers and decimals, read strictly: the whole text must be the number.
template <typename T>
bool parseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

bool parseArea(const std::string& s, float v[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = s.find(',', start);
    if ((comma == std::string::npos) != (i == 3)) return false;
    std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double d;
    if (!parseNumber(part, d) || !std::isfinite(d) || std::fabs(d) > 1e12) return false;
    v[i] = float(d);
    start = comma + 1;
  }
  return true;
}

unsigned defaultJobs() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : n > 256 ? 256u : unsigned(n);
}

}  // namespace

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

std::string extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext = extension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size());
}

// --scale and --area shape a picture; DXF and JWC output write the whole
// drawing at its own scale, so the options are refused there, never ignored.
std::optional<std::string> pictureOnlyOptions(const Options& opt, Kind kind) {
  if (kind != Kind::Dxf && kind != Kind::Jwc) return std::nullopt;
  if (opt.scale > 0 || opt.hasArea)
    return std::string(opt.scale > 0 ? "--scale" : "--area") +
           " applies to pictures; DXF and JWC output take the whole drawing at its own scale";
  return std::nullopt;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "ox-convert: %s (see ox-convert --help)\n", message.c_str());
  return kUsage;
}

Parsed parseOptions(int argc, char** argv) {
  Options opt;
  opt.jobs = defaultJobs();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)name;
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return {opt, kOk};
    } else if (a == "--to") {
      auto v = value("--to");
      if (!v || !(opt.to = kindOf(*v))) return {opt, usageError("--to takes emf, wmf, bmp, jpeg, png, pdf, svg, dxf or jwc")};
    } else if (a == "--scale") {
      auto v = value("--scale");
      if (!v || !parseNumber(*v, opt.scale) || opt.scale < 1 || opt.scale > 1000000)
        return {opt, usageError("--scale takes a whole number from 1 to 1000000")};
    } else if (a == "--area") {
      auto v = value("--area");
      if (!v || !parseArea(*v, opt.area)) return {opt, usageError("--area takes X1,Y1,X2,Y2 in millimetres")};
      opt.hasArea = true;
    } else if (a == "--settings") {
      auto v = value("--settings");
      if (!v) return {opt, usageError("--settings takes a file")};
      opt.settings = *v;
    } else if (a == "--quality") {
      auto v = value("--quality");
      if (!v || !parseNumber(*v, opt.quality) || opt.quality < 1 || opt.quality > 100)
        return {opt, usageError("--quality takes a whole number from 1 to 100")};
    } else if (a == "--max-pixels") {
      auto v = value("--max-pixels");
      uint64_t n = 0;
      if (!v || !parseNumber(*v, n) || n < 1 || n > ox::kMaxPictureBitmapPixels)
        return {opt, usageError("--max-pixels takes a whole number from 1 to " +
                          std::to_string(ox::kMaxPictureBitmapPixels))};
      ox::SetPictureBitmapPixelLimit(n);
    } else if (a == "--thumbnail") {
      auto v = value("--thumbnail");
      if (!v || !parseNumber(*v, opt.thumbnail) || opt.thumbnail < 16 || opt.thumbnail > 1024)
        return {opt, usageError("--thumbnail takes a size from 16 to 1024")};
    } else if (a == "-j" || a == "--jobs" || (a.size() > 2 && a.rfind("-j", 0) == 0)) {
      std::optional<std::string> v =
          a.size() > 2 && a[1] == 'j' ? std::optional<std::string>(a.substr(2)) : value("-j");
      if (!v || !parseNumber(*v, opt.jobs) || opt.jobs < 1 || opt.jobs > 256)
        return {opt, usageError("-j takes a whole number from 1 to 256")};
    } else if (a == "--outdir") {
      auto v = value("--outdir");
      if (!v || v->empty()) return {opt, usageError("--outdir takes a folder")};
      opt.outdir = *v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return {opt, usageError("unknown option " + a)};
    } else {
      opt.files.push_back(a);
    }
  }

  return {opt, std::nullopt};
}

}  // namespace oxconvert
