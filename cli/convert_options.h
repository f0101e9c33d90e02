// ox-convert's command line: the kinds of output, the options, their parsing
// and the help text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings_store.h"

namespace oxconvert {

// Exit codes, as --help lists them.
enum Exit {
  kOk = 0,
  kSomeFailed = 1,   // batch: at least one drawing was not converted
  kUsage = 2,
  kNoInput = 3,      // the drawing cannot be opened
  kNotDrawing = 4,   // not a drawing, or a damaged one
  kEmpty = 5,        // nothing to convert in the area
  kWriteFailed = 6,  // the target cannot be written
  kInternal = 7,     // the kernel cannot be loaded, or another failure
};

enum class Kind { Emf, Wmf, Bmp, Jpeg, Png, Dxf, Jwc, Pdf, Svg };

std::optional<Kind> kindOf(std::string name);  // "png", ".PNG", "jpg", ...
const char* extensionOf(Kind k);                // ".png"
std::string extension(const std::string& path);  // ".jwc", or "" when none
std::string baseName(const std::string& path);   // the file name without folder and extension

// What happens to a target that exists already.
enum class Clobber {
  Default,    // the single form replaces it; the batch form refuses it
  Skip,       // --no-clobber: left as it is, the drawing counted as done
  Overwrite,  // --overwrite: replaced
};

// "-" for a file: the standard input (IN) or output (OUT).
inline constexpr const char* kStdStream = "-";

struct Options {
  std::optional<Kind> to;
  int32_t scale = 0;  // 0: the drawing's own
  bool hasArea = false;
  float area[4] = {};
  std::string settings;
  int quality = 0;  // 0: the settings' value
  std::string outdir;
  std::string output;  // -o OUT
  int thumbnail = 0;  // --thumbnail SIZE: the whole drawing fitted into SIZE x SIZE
  std::vector<std::string> files;
  unsigned jobs = 1;  // batch: drawings converted at once
  bool quiet = false;
  bool recursive = false;
  bool points = false;  // --points: draw the drawing's points as the window does
  Clobber clobber = Clobber::Default;
  std::string report;  // --report FILE: a JSON line per drawing ("-": the standard output)
};

// What the command line asks for: options to run with, or an exit right away
// (after --help or --version, or a usage error already printed).
struct Parsed {
  Options options;
  std::optional<int> exit;
};
Parsed parseOptions(int argc, char** argv);

// Prints "ox-convert: MESSAGE (see ox-convert --help)" and gives kUsage.
int usageError(const std::string& message);

// --scale and --area shape a picture; DXF and JWC output write the whole
// drawing at its own scale, so the options are refused there, never ignored.
std::optional<std::string> pictureOnlyOptions(const Options& opt, Kind kind);

// Reads --settings FILE into s. False, with the one line to print in why,
// when the file cannot be used: missing, unreadable, not a regular file,
// larger than kMaxSettingsBytes, or not text.
inline constexpr long kMaxSettingsBytes = 1 << 20;
bool loadSettingsFile(ox::TConvertSettings& s, const std::string& path, std::string& why);

}  // namespace oxconvert
