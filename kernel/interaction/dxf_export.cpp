// DXF export of a whole drawing, and the check for texts that the export
// cannot pass on as they are.
//
// The file is ASCII DXF with CR LF line ends: a HEADER with the line-type
// scale, a TABLES section made of the related CAD program's header template
// (its line types) and our LAYER table, and the ENTITIES. Coordinates are
// real-world millimetres at the current group's scale. The file is written
// through a temporary file renamed over the target only when complete.
#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"
#include "platform/system/codepage.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"
#include "platform/system/registry.h"

namespace kd::dxf {
namespace {

constexpr char kCaption[] = "ru/REZ error";
// "do/32 is not set up correctly. The path of its auxiliary files could not be
// obtained. Processing stops." (Shift-JIS)
constexpr char kNotSetUp[] =
    "do/32\x82\xAA\x90\xB3\x8F\xED\x82\xC9\x83Z\x83\x62\x83g\x83\x41\x83\x62\x83v\x82\xB3\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42\n\x95\xE2\x8F\x95\x83t\x83@\x83\x43\x83\x8B"
    "\x82\xCC\x83p\x83X\x82\xF0\x8Al\x93\xBE\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xC5\x82"
    "\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n\n\x8F\x88\x97\x9D\x82\xCD\x92\x86\x92"
    "\x66\x82\xB5\x82\xDC\x82\xB7";

// "The DXF file would be far larger than the drawing can need (a damaged
// entity?); the export stops." (Shift-JIS)
constexpr char kTooLarge[] =
    "DXF\x83t\x83\x40\x83\x43\x83\x8B\x82\xAA\x90\x7D\x96\xCA\x82\xC9\x8C\xA9\x8D\x87\x82\xED"
    "\x82\xC8\x82\xA2\x91\xE5\x82\xAB\x82\xB3\x82\xC9\x82\xC8\x82\xE9\x82\xBD\x82\xDF\x81\x41"
    "\x8F\x91\x82\xAB\x8Fo\x82\xB5\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81i"
    "\x90\x7D\x8C\x60\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x82\xA9"
    "\x81j\x81\x42";

constexpr char kKd32Key[] = "Software\\Office_Kestrel\\kd32\\";
constexpr char kTemplateName[] = "dxf_hdrs.dat";

// Line-type names by line type code; null: the entity is not written.
// Codes 0 and above 18 are drawn solid, so they go out as CONTINUOUS.
const char* lineTypeName(unsigned code) {
  static const char* const names[19] = {
      "CONTINUOUS",   "CONTINUOUS",   "DASHED1",      "DASHED2",      "DASHED3",
      "CENTER1",      "CENTER2",      "PHANTOM1",     "PHANTOM2",     nullptr,
      "DOT",          "JW_RANDOM_F1", "JW_RANDOM_F2", "JW_RANDOM_F3", "JW_RANDOM_F4",
      "JW_RANDOM_F5", "CENTERX2",     "PHANTOMX2",    "DASHEDX2"};
  return code < 19 ? names[code] : "CONTINUOUS";
}

int dxfColor(unsigned pen) {
  static const int colors[9] = {0, 4, 7, 3, 2, 6, 5, 1, 1};
  return pen < 9 ? colors[pen] : 1;
}

// The version the HEADER declares. True colours (group 420) came with AC1018;
// before it a colour of its own goes out as the nearest colour index.
constexpr char kAcadVer[] = "AC1009";
constexpr bool kTrueColour = std::string_view(kAcadVer) >= "AC1018";

// The colour index (1 to 255) nearest to 0x00BBGGRR. Index 7 stands for black
// here, as the pens' black goes out as 7 and prints black on paper.
int nearestColorIndex(uint32_t bgr) {
  const int r = int(bgr & 0xFF), g = int(bgr >> 8 & 0xFF), b = int(bgr >> 16 & 0xFF);
  auto rgbOf = [](int aci, int& cr, int& cg, int& cb) {
    static const uint32_t fixed[10] = {0,        0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                       0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
    static const int greys[6] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
    if (aci < 10) {
      cr = int(fixed[aci] >> 16), cg = int(fixed[aci] >> 8 & 0xFF), cb = int(fixed[aci] & 0xFF);
    } else if (aci >= 250) {
      cr = cg = cb = greys[aci - 250];
    } else {
      // 24 hues 15 degrees apart, each at five values, full and half saturation.
      static const double values[5] = {255, 165, 127, 76, 38};
      const double v = values[(aci % 10) / 2], sat = aci % 2 ? 0.5 : 1.0;
      const double h = double(aci / 10 - 1) * 15.0 / 60.0;
      const int sector = int(h);
      const double f = h - sector, lo = v * (1 - sat), dn = v * (1 - sat * f),
                   up = v * (1 - sat * (1 - f));
      double c[3];
      switch (sector % 6) {
        case 0: c[0] = v, c[1] = up, c[2] = lo; break;
        case 1: c[0] = dn, c[1] = v, c[2] = lo; break;
        case 2: c[0] = lo, c[1] = v, c[2] = up; break;
        case 3: c[0] = lo, c[1] = dn, c[2] = v; break;
        case 4: c[0] = up, c[1] = lo, c[2] = v; break;
        default: c[0] = v, c[1] = lo, c[2] = dn; break;
      }
      cr = int(c[0]), cg = int(c[1]), cb = int(c[2]);
    }
  };
  int best = 7;
  long bestDist = LONG_MAX;
  for (int aci = 1; aci <= 255; ++aci) {
    int cr, cg, cb;
    rgbOf(aci, cr, cg, cb);
    const long d = long(cr - r) * (cr - r) + long(cg - g) * (cg - g) + long(cb - b) * (cb - b);
    if (d < bestDist) bestDist = d, best = aci;
  }
  return best;
}

// "%X-%X" of (layer, group): the layer's name in a drawing that names
// neither the layer nor its group.
struct LayerName {
  char s[4];
  explicit LayerName(unsigned code) {
    static const char hex[] = "0123456789ABCDEF";
    s[0] = hex[code & 0xF];
    s[1] = '-';
    s[2] = hex[(code >> 4) & 0xF];
    s[3] = 0;
  }
  std::string_view view() const { return {s, 3}; }
};

// A name slot of the drawing (NUL-padded, unterminated when full) as DXF can
// hold it: whole Shift-JIS characters; control bytes and the characters a
// DXF table name cannot hold (<>/\":;?*|=` and the comma) become "_", and
// spaces at either end go. A double-byte character stays whole even where
// its second byte is one of those.
std::string safeName(const char* slot, size_t n) {
  std::string_view s(slot, strnlen(slot, n));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    if (w32::isSjisLead(c)) {
      if (i + 1 >= s.size()) break;  // a lead byte without its second byte
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    const bool bad = c < 0x20 || c == 0x7F || std::strchr("<>/\\\":;?*|=`,", c) != nullptr;
    out.push_back(bad ? '_' : char(c));
    ++i;
  }
  return out;
}

// The name as DXF readers compare names: letters of either case (ASCII and
// the full-width Latin, Greek and Cyrillic letters of Shift-JIS) are equal.
std::string foldedName(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    const auto c = uint8_t(out[i]);
    if (w32::isSjisLead(c) && i + 1 < out.size()) {
      unsigned code = unsigned(c) << 8 | uint8_t(out[i + 1]);
      if (code >= 0x8260 && code <= 0x8279) code += 0x21;       // full-width Latin
      else if (code >= 0x839F && code <= 0x83B6) code += 0x20;  // Greek
      else if (code >= 0x8440 && code <= 0x844E) code += 0x30;  // Cyrillic, before 0x847F
      else if (code >= 0x844F && code <= 0x8460) code += 0x31;  // Cyrillic, past 0x847F
      out[i] = char(code >> 8), out[i + 1] = char(code & 0xFF);
      i += 2;
    } else {
      if (c >= 'A' && c <= 'Z') out[i] = char(c + 32);
      ++i;
    }
  }
  return out;
}

// The LAYER table's names by layer code (group * 16 + layer): the layer's
// name, "-", its group's name, each as the drawing gives it or, where it
// gives none, as the hexadecimal digit ("A-2" for layer A of group 2). A
// name that an earlier code took gets that code after it ("X-Y_A-2").
std::vector<std::string> layerNames(const Names& names) {
  std::vector<std::string> out(256);
  std::unordered_set<std::string> taken = {foldedName("ADDLINE")};
  auto isTaken = [&](const std::string& n) { return taken.count(foldedName(n)) != 0; };
  for (unsigned code = 0; code < 256; ++code) {
    const LayerName hex(code);
    std::string layer = safeName(names.layer[code], sizeof names.layer[0]);
    std::string group = safeName(names.group[code >> 4], sizeof names.group[0]);
    if (layer.empty()) layer = hex.s[0];
    if (group.empty()) group = hex.s[2];
    std::string name = layer + "-" + group;
    if (isTaken(name)) {
      const std::string base = name + "_" + std::string(hex.view());
      name = base;
      for (int k = 2; isTaken(name); ++k) name = base + "_" + std::to_string(k);
    }
    taken.insert(foldedName(name));
    out[code] = std::move(name);
  }
  return out;
}

// The line types the export writes, by line type code, with the dash
// patterns the window draws: each bit of a type's 32-bit pattern (the highest
// first) is one step of the pen, half a millimetre on paper, and three steps
// for types 16 and up; the file's $LTSCALE turns paper lengths into world
// lengths.
constexpr uint32_t kWindowPatterns[19] = {
    0,          0xFFFFFFFF, 0xCCCCCCCC, 0xF0F0F0F0, 0xFF00FF00, 0xF99FF99F, 0xFFFCCFFF,
    0xE667E667, 0xFFE667FF, 0x80808080, 0xFFFFFFFF, 0xFFFD003F, 0xFFFD403F, 0xFFFD503F,
    0xFFFD543F, 0xFFFD553F, 0xFFFCCFFF, 0xFFE667FF, 0xFF00FF00};

// Dash lengths of a pattern (positive drawn, negative gaps, millimetres on
// paper) over its shortest period; none for a solid pattern.
std::vector<double> dashesOf(uint32_t pattern, double bitMM) {
  std::vector<double> out;
  if (pattern == 0 || pattern == 0xFFFFFFFF) return out;
  int period = 32;
  for (int p : {1, 2, 4, 8, 16})
    if (std::rotl(pattern, p) == pattern) {
      period = p;
      break;
    }
  // Start at the longest dash, as line-type tables give their patterns.
  auto bit = [&](int i) { return (pattern >> (31 - (i & 31))) & 1; };
  int start = 0, longest = 0;
  for (int i = 0; i < 32; ++i) {
    if (!bit(i) || bit(i + 31)) continue;
    int run = 0;
    while (run < 32 && bit(i + run)) ++run;
    if (run > longest) start = i, longest = run;
  }
  for (int i = 0; i < period;) {
    const unsigned on = bit(start + i);
    int run = 0;
    while (i < period && bit(start + i) == on) ++run, ++i;
    out.push_back((on ? 1.0 : -1.0) * run * bitMM);
  }
  return out;
}

// Full-width Shift-JIS forms (JIS X 0208) of printable ASCII 0x20..0x7E:
// space is the ideographic space, the straight quotes become the closing
// quotation marks, backslash the full-width reverse solidus, tilde the wave dash.
constexpr uint16_t kWideAscii[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x815F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160};
// Full-width forms of the half-width katakana 0xA1..0xDF (the sound marks
// stay separate characters, one for one).
constexpr uint16_t kWideKana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B};
constexpr uint16_t kWideSpace = 0x8140;

// The text without a lead byte that has lost its second byte at the end.
std::string_view wholeCharacters(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (w32::isSjisLead(uint8_t(s[i]))) {
      if (i + 1 >= s.size()) return s.substr(0, i);
      i += 2;
    } else {
      ++i;
    }
  }
  return s;
}

struct Kinds {
  bool single = false, dbl = false;
};
Kinds kindsOf(std::string_view s) {
  Kinds k;
  for (size_t i = 0; i < s.size();) {
    if (w32::isSjisLead(uint8_t(s[i])) && i + 1 < s.size()) {
      k.dbl = true;
      i += 2;
    } else {
      k.single = true;
      ++i;
    }
  }
  return k;
}

// The string as the TEXT entity carries it. A text of single-byte characters
// only becomes full-width (and `wide` is set); others go out as they are.
// Control bytes would break the file's line structure: they go out as spaces
// (full-width spaces in a widened text), as do single bytes without a full-width form.
std::string textValue(std::string_view raw, bool& wide) {
  std::string_view s = wholeCharacters(raw);
  Kinds k = kindsOf(s);
  std::string out;
  wide = k.single && !k.dbl;
  if (wide) {
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
      uint16_t w = kWideSpace;
      if (c >= 0x20 && c <= 0x7E) w = kWideAscii[c - 0x20];
      else if (c >= 0xA1 && c <= 0xDF) w = kWideKana[c - 0xA1];
      out.push_back(char(w >> 8));
      out.push_back(char(w & 0xFF));
    }
  } else {
    out.assign(s);
    for (char& c : out)
      if (uint8_t(c) < 0x20) c = ' ';
  }
  return out;
}

// A text as it reads in the window, without the control sequences DXF has no
// form for: the marks the window does not draw go (a closing "^m", the
// spreading "^1" to "^9", trailing equal-spacing dots), and a placed
// character ("^u", "^d", "^c" half size, "^b", "^B", "^o" over the one
// before, "^n" after it) stays as the character itself, so "268.50m^u2"
// reads "268.50m2". A caret that starts no sequence stays, as it is drawn.
std::string readable(std::string_view raw) {
  const std::string drawn = textPitch(1.0, 1.0, 0.0, false, raw).drawn;
  std::string_view s = drawn;
  if (s.size() >= 2 && s[s.size() - 2] == '^' && s.back() == 'm') s.remove_suffix(2);
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    if (s[i] == '^' && i + 2 < n && std::strchr("BbcdnouB", s[i + 1]) && s[i + 1] != 0 &&
        !(i == 0 && (s[i + 1] == 'B' || s[i + 1] == 'b' || s[i + 1] == 'o')) && s[i + 2] != '^') {
      i += 2;  // the subject follows as a plain character
      continue;
    }
    const size_t m = w32::isSjisLead(uint8_t(s[i])) && i + 1 < n ? 2 : 1;
    out.append(s.substr(i, m));
    i += m;
  }
  return out;
}

// The template's bytes without the table of the given name (its groups from
// "0 TABLE 2 name" to the "0 ENDTAB" after them).
std::string withoutTable(const std::string& t, std::string_view name) {
  std::vector<std::pair<size_t, std::string_view>> lines;  // start and value, no line end
  for (size_t p = 0; p < t.size();) {
    size_t e = t.find('\n', p);
    size_t next = e == std::string::npos ? t.size() : e + 1;
    std::string_view v(t.data() + p, (e == std::string::npos ? t.size() : e) - p);
    if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
    lines.emplace_back(p, v);
    p = next;
  }
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  for (size_t i = 0; i + 3 < lines.size(); i += 2) {
    if (trimmed(lines[i].second) != "0" || trimmed(lines[i + 1].second) != "TABLE" ||
        trimmed(lines[i + 2].second) != "2" || trimmed(lines[i + 3].second) != name)
      continue;
    for (size_t j = i + 4; j + 1 < lines.size(); j += 2)
      if (trimmed(lines[j].second) == "0" && trimmed(lines[j + 1].second) == "ENDTAB") {
        const size_t from = lines[i].first;
        const size_t to = j + 2 < lines.size() ? lines[j + 2].first : t.size();
        return t.substr(0, from) + t.substr(to);
      }
    break;
  }
  return t;
}

// Direction from P to Q in degrees, 0 to under 360, counterclockwise in
// drawing coordinates; coordinates that agree to a thousandth count as equal.
double direction(float px, float py, float qx, float qy) {
  if (px == qx && py == qy) return 0.0;
  auto milli = [](float v) { return std::trunc(double(v * 1000.0f)); };
  if (milli(px) == milli(qx)) return qy > py ? 90.0 : 270.0;
  if (milli(py) == milli(qy)) return px < qx ? 0.0 : 180.0;
  double t = std::atan(double(qx - px) / double(qy - py)) * 180.0 / M_PI;
  return qy > py ? 90.0 - t : 270.0 - t;
}

// An ellipse becomes a chain of chords that stay within kSagittaMM of the
// curve at real-world size; small ellipses keep the step of about one unit of
// their circumference, and no ellipse takes more than kMaxEllipseSteps chords.
constexpr double kSagittaMM = 0.05;
constexpr long kMaxEllipseSteps = 4096;

// What a file may grow to, against what the drawing holds: generous for any
// honest drawing (a chord costs about 140 bytes), so that a damaged record
// cannot fill a disk.
constexpr uint64_t kBaseAllowance = 16u << 20;
constexpr uint64_t kPerRecord = 1024;
constexpr uint64_t kPerEllipse = 256u << 10;

// Buffered writer of DXF groups into the temporary file. It stops at the
// first write error and when the output passes its allowance; after that it
// takes nothing more and the export ends.
class Writer {
 public:
  enum class State { Ok, WriteFailed, TooLarge };

  explicit Writer(w32::AtomicFile& f) : f_(f) { buf_.reserve(kChunk + 4096); }

  void setLimit(uint64_t bytes) { limit_ = bytes; }
  uint64_t limit() const { return limit_; }
  uint64_t written() const { return written_; }
  bool ok() const { return state_ == State::Ok; }
  State state() const { return state_; }
  int error() const { return errno_; }  // errno of the write that failed

  void raw(std::string_view s) {
    if (!ok()) return;
    buf_.append(s);
    if (buf_.size() >= kChunk) flush();
  }
  // %f of the C library: fixed, six decimals.
  void num(double v) {
    if (!ok()) return;
    char t[512];
    auto r = std::to_chars(t, t + sizeof t, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) buf_.append(t, r.ptr);
    else buf_.append(t, size_t(std::snprintf(t, sizeof t, "%f", v)));
  }
  void integer(int v) {
    if (!ok()) return;
    char t[16];
    auto r = std::to_chars(t, t + sizeof t, v);
    buf_.append(t, r.ptr);
  }
  bool flush() {
    if (ok() && !buf_.empty()) {
      written_ += buf_.size();
      if (written_ > limit_) state_ = State::TooLarge;
      else if (errno = 0; !f_.write(buf_.data(), buf_.size())) state_ = State::WriteFailed, errno_ = errno;
    }
    buf_.clear();
    return ok();
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  w32::AtomicFile& f_;
  std::string buf_;
  uint64_t written_ = 0, limit_ = UINT64_MAX;
  State state_ = State::Ok;
  int errno_ = 0;
};

// Records of a pool that exist: the count bounded by the capacity and by the
// block's real size.
template <typename Rec>
int32_t recordsIn(HGLOBAL pool, int32_t count, int32_t cap) {
  if (!pool || count <= 0 || cap <= 0) return 0;
  size_t inBlock = w32::GlobalSize(pool) / sizeof(Rec);
  size_t n = std::min<size_t>(size_t(count), size_t(cap));
  return int32_t(std::min(n, inBlock));
}

class Exporter {
 public:
  // What went out and what was left out, by kind (SaveReport's counts).
  struct Counts {
    int32_t lines = 0, circles = 0, texts = 0, points = 0, solids = 0;
    int32_t linesLeftOut = 0, circlesLeftOut = 0, ellipsesAsLines = 0;
  };

  Exporter(Instance& in, Writer& w)
      : in_(in), w_(w), scale_(currentGroupScale(in)), layers_(layerNames(in.names)) {}
  const Counts& counts() const { return counts_; }

  void header() {
    w_.raw("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$LTSCALE\r\n40\r\n");
    w_.num(scale_);
    // The version and the code page, so that readers take the texts as Shift-JIS.
    w_.raw("\r\n9\r\n$ACADVER\r\n1\r\n");
    w_.raw(kAcadVer);
    w_.raw("\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_932");
    w_.raw("\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nTABLES\r\n");
  }

  // Our LTYPE table, then the template up to its end or its first 0x1A
  // without an LTYPE table of its own (one made for another program may
  // lack line types we write, or draw them otherwise than the window).
  void templateBytes(w32::ReadFile& t) {
    ltypeTable();
    std::string all;
    char chunk[65536];
    while (w_.ok()) {
      size_t n = t.read(chunk, sizeof chunk);
      if (n == 0) break;
      const void* eof = std::memchr(chunk, 0x1A, n);
      all.append(chunk, eof ? size_t(static_cast<const char*>(eof) - chunk) : n);
      if (eof) break;
    }
    w_.raw(withoutTable(all, "LTYPE"));
  }

  void ltypeTable() {
    static const char* const kOrder[] = {"CONTINUOUS",   "DASHED1",      "DASHED2",
                                         "DASHED3",      "CENTER1",      "CENTER2",
                                         "PHANTOM1",     "PHANTOM2",     "DOT",
                                         "JW_RANDOM_F1", "JW_RANDOM_F2", "JW_RANDOM_F3",
                                         "JW_RANDOM_F4", "JW_RANDOM_F5", "CENTERX2",
                                         "PHANTOMX2",    "DASHEDX2"};
    w_.raw("0\r\nTABLE\r\n2\r\nLTYPE\r\n70\r\n");
    w_.integer(int(std::size(kOrder)));
    w_.raw("\r\n");
    for (const char* name : kOrder) {
      std::vector<double> dashes;
      if (std::strcmp(name, "DOT") == 0) {
        dashes = {0.0, -1.0};  // a dot each millimetre (code 10 is drawn solid)
      } else {
        for (unsigned code = 2; code < 19; ++code)
          if (const char* n = lineTypeName(code); n && std::strcmp(n, name) == 0) {
            dashes = dashesOf(kWindowPatterns[code], code >= 16 ? 1.5 : 0.5);
            break;
          }
      }
      double total = 0;
      std::string picture;
      for (double d : dashes) {
        total += std::fabs(d);
        const size_t n = size_t(std::max(1.0, std::round(std::fabs(d))));
        picture.append(n, d > 0 ? '_' : d == 0 ? '.' : ' ');
      }
      w_.raw("0\r\nLTYPE\r\n2\r\n");
      w_.raw(name);
      w_.raw("\r\n70\r\n0\r\n3\r\n");
      w_.raw(dashes.empty() ? "Solid line" : picture + picture + picture);
      w_.raw("\r\n72\r\n65\r\n73\r\n");
      w_.integer(int(dashes.size()));
      w_.raw("\r\n40\r\n");
      w_.num(total);
      w_.raw("\r\n");
      for (double d : dashes) {
        w_.raw("49\r\n");
        w_.num(d);
        w_.raw("\r\n");
      }
    }
    w_.raw("0\r\nENDTAB\r\n");
  }

  void layerTable() {
    w_.raw("0\r\nTABLE\r\n2\r\nLAYER\r\n70\r\n2\r\n");
    for (unsigned code = 0; code < 256; ++code) {
      // Layer first, group second: 0-0, 0-1, ... 0-F, 1-0, ...
      layerEntry(layer((code >> 4) | ((code & 0xF) << 4)));
    }
    layerEntry("ADDLINE");
    w_.raw("0\r\nENDTAB\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n");
  }

  // Solids (from a JWW drawing) come first, under what is drawn on them. A
  // SOLID's third and fourth corners are the other way round from the
  // polygon's order. The pen's colour goes out as a line's does; a colour of
  // the solid's own as the nearest index, and in full where the version has room.
  void solids() {
    DrawingHeader& d = in_.hdr;
    PoolLock<const SolidRec> pool(d.solidPool);
    if (!pool) return;
    int32_t n = recordsIn<SolidRec>(d.solidPool, d.solidCount, d.solidCap);
    static constexpr int kOrder[4] = {0, 1, 3, 2};
    static constexpr char kCodes[4][2][4] = {
        {"10", "20"}, {"11", "21"}, {"12", "22"}, {"13", "23"}};
    for (int32_t i = 0; i < n && w_.ok(); ++i) {
      const SolidRec& s = pool[size_t(i)];
      ++counts_.solids;
      w_.raw("0\r\nSOLID\r\n8\r\n");
      w_.raw(layer(s.layer));
      w_.raw("\r\n62\r\n");
      w_.integer(s.ownColor ? nearestColorIndex(s.rgb) : dxfColor(s.color));
      w_.raw("\r\n");
      if (kTrueColour && s.ownColor) {
        const uint32_t rgb = (s.rgb & 0xFF) << 16 | (s.rgb & 0xFF00) | (s.rgb >> 16 & 0xFF);
        w_.raw("420\r\n");
        w_.integer(int(rgb));
        w_.raw("\r\n");
      }
      for (int k = 0; k < 4; ++k) {
        const int c = kOrder[k];
        w_.raw(kCodes[k][0]);
        w_.raw("\r\n");
        w_.num(toMM(in_, s.x[c]));
        w_.raw("\r\n");
        w_.raw(kCodes[k][1]);
        w_.raw("\r\n");
        w_.num(toMM(in_, s.y[c]));
        w_.raw("\r\n");
      }
    }
  }

  void lines() {
    DrawingHeader& d = in_.hdr;
    PoolLock<const LineRec> pool(d.linePool);
    if (!pool) return;
    int32_t n = recordsIn<LineRec>(d.linePool, d.lineCount, d.lineCap);
    for (int32_t i = 0; i < n && w_.ok(); ++i) {
      const LineRec& l = pool[size_t(i)];
      const char* type = lineTypeName(l.type);
      if (!type) {
        ++counts_.linesLeftOut;
        continue;
      }
      ++counts_.lines;
      line(layer(l.layer), type, dxfColor(l.color), l.x1, l.y1, l.x2, l.y2);
    }
  }

  void circles() {
    DrawingHeader& d = in_.hdr;
    PoolLock<const CircleRec> pool(d.circlePool);
    if (!pool) return;
    int32_t n = recordsIn<CircleRec>(d.circlePool, d.circleCount, d.circleCap);
    for (int32_t i = 0; i < n && w_.ok(); ++i) {
      const CircleRec& c = pool[size_t(i)];
      const char* type = lineTypeName(c.type);
      if (!type) {
        ++counts_.circlesLeftOut;
        continue;
      }
      double s = c.start / 65536.0, e = c.end / 65536.0, t = c.tilt / 65536.0;
      while (s > 360.0) s -= 360.0;
      while (e > 360.0) e -= 360.0;
      std::string_view name = layer(c.layer);
      int color = dxfColor(c.color);
      if (c.flat != 10000) {
        ++counts_.ellipsesAsLines;
        ellipse(c, name, type, color, s, e, t);
        continue;
      }
      ++counts_.circles;
      w_.raw(s == e ? "0\r\nCIRCLE\r\n8\r\n" : "0\r\nARC\r\n8\r\n");
      common(name, type, color);
      w_.raw("10\r\n");
      w_.num(toMM(in_, c.cx));
      w_.raw("\r\n20\r\n");
      w_.num(toMM(in_, c.cy));
      w_.raw("\r\n40\r\n");
      w_.num(toMM(in_, c.r));
      w_.raw("\r\n");
      if (s != e) {
        w_.raw("50\r\n");
        w_.num(s + t);
        w_.raw("\r\n51\r\n");
        w_.num(e + t);
        w_.raw("\r\n");
      }
    }
  }

  void points() {
    DrawingHeader& d = in_.hdr;
    PoolLock<const PointRec> pool(d.pointPool);
    if (!pool) return;
    int32_t n = recordsIn<PointRec>(d.pointPool, d.pointCount, d.pointCap);
    for (int32_t i = 0; i < n && w_.ok(); ++i) {
      const PointRec& p = pool[size_t(i)];
      ++counts_.points;
      w_.raw("0\r\nPOINT\r\n8\r\n");
      w_.raw(layer(p.layer));
      w_.raw("\r\n62\r\n");
      w_.integer(dxfColor(p.attr));
      w_.raw("\r\n10\r\n");
      w_.num(toMM(in_, p.x));
      w_.raw("\r\n20\r\n");
      w_.num(toMM(in_, p.y));
      w_.raw("\r\n");
    }
  }

  void texts() {
    DrawingHeader& d = in_.hdr;
    PoolLock<TextRec> pool(d.textPool);
    PoolLock<char> buffer(d.textBuffer);
    if (!pool) return;
    int32_t n = recordsIn<TextRec>(d.textPool, d.textCount, d.textCap);
    int32_t used = buffer && w32::GlobalSize(d.textBuffer) >= size_t(kTextBufferSize) ? d.textUsed : 0;
    for (int32_t i = 0; i < n && w_.ok(); ++i) {
      const TextRec& t = pool[size_t(i)];
      ++counts_.texts;
      const StyleMetrics m = styleMetrics(d, in_.headerImage, t.style);
      double height = m.height, width = m.width, spacing = m.spacing;
      // A style without height has no proportions: its cells count as square.
      double factor = height != 0.0 ? (width + spacing) / height * 0.83 : 0.83;
      bool wide = false;
      std::string value = textValue(readable(textString(buffer.data(), used, t.pos)), wide);
      if (wide) factor /= 2.0;
      w_.raw("0\r\nTEXT\r\n8\r\n");
      w_.raw(layer(t.layer));
      w_.raw("\r\n10\r\n");
      w_.num(toMM(in_, t.x1));
      w_.raw("\r\n20\r\n");
      w_.num(toMM(in_, t.y1));
      w_.raw("\r\n11\r\n");
      w_.num(toMM(in_, t.x2));
      w_.raw("\r\n21\r\n");
      w_.num(toMM(in_, t.y2));
      w_.raw("\r\n40\r\n");
      w_.num(height * 0.1 * double(scale_));
      w_.raw("\r\n41\r\n");
      w_.num(factor);
      w_.raw("\r\n50\r\n");
      w_.num(direction(t.x1, t.y1, t.x2, t.y2));
      w_.raw("\r\n1\r\n");
      w_.raw(value);
      w_.raw("\r\n");
    }
  }

  void end() { w_.raw("0\r\nENDSEC\r\n0\r\nEOF\n\r"); }

  // The most output this drawing can honestly ask for, its template included.
  uint64_t allowance(uint64_t templateBytes) {
    DrawingHeader& d = in_.hdr;
    uint64_t records = uint64_t(recordsIn<LineRec>(d.linePool, d.lineCount, d.lineCap)) +
                       uint64_t(recordsIn<PointRec>(d.pointPool, d.pointCount, d.pointCap)) +
                       uint64_t(recordsIn<TextRec>(d.textPool, d.textCount, d.textCap)) +
                       uint64_t(recordsIn<SolidRec>(d.solidPool, d.solidCount, d.solidCap));
    uint64_t ellipses = 0;
    int32_t n = recordsIn<CircleRec>(d.circlePool, d.circleCount, d.circleCap);
    if (PoolLock<const CircleRec> pool(d.circlePool); pool)
      for (int32_t i = 0; i < n; ++i) ++(pool[size_t(i)].flat != 10000 ? ellipses : records);
    uint64_t textBytes = d.textBuffer ? 2 * uint64_t(w32::GlobalSize(d.textBuffer)) : 0;
    return kBaseAllowance + templateBytes + textBytes + records * kPerRecord +
           ellipses * kPerEllipse;
  }

 private:
  std::string_view layer(unsigned code) const { return layers_[code & 0xFF]; }

  void layerEntry(std::string_view name) {
    w_.raw("0\r\nLAYER\r\n2\r\n");
    w_.raw(name);
    w_.raw("\r\n70\r\n64\r\n62\r\n7\r\n6\r\nCONTINUOUS\r\n");
  }

  void common(std::string_view layer, const char* type, int color) {
    w_.raw(layer);
    w_.raw("\r\n6\r\n");
    w_.raw(type);
    w_.raw("\r\n62\r\n");
    w_.integer(color);
    w_.raw("\r\n");
  }

  // Coordinates in drawing units.
  void line(std::string_view layer, const char* type, int color, float x1, float y1, float x2,
            float y2) {
    w_.raw("0\r\nLINE\r\n8\r\n");
    common(layer, type, color);
    w_.raw("10\r\n");
    w_.num(toMM(in_, x1));
    w_.raw("\r\n20\r\n");
    w_.num(toMM(in_, y1));
    w_.raw("\r\n11\r\n");
    w_.num(toMM(in_, x2));
    w_.raw("\r\n21\r\n");
    w_.num(toMM(in_, y2));
    w_.raw("\r\n");
  }

  // An ellipse or elliptic arc as a chain of lines, one per parameter step.
  void ellipse(const CircleRec& c, std::string_view layer, const char* type, int color, double s,
               double e, double tiltDeg) {
    const double f = c.flat * 0.0001;
    if (s >= e) e += 360.0;
    const double r = c.r;
    const double step = ellipseStep(r, f, e - s);
    const double rad = M_PI / 180.0;
    const double ct = std::cos(tiltDeg * rad), st = std::sin(tiltDeg * rad);
    auto at = [&](double theta, float& x, float& y) {
      double u = r * std::cos(theta * rad), w = r * f * std::sin(theta * rad);
      x = float(c.cx + u * ct - w * st);
      y = float(c.cy + u * st + w * ct);
    };
    float px, py, qx, qy;
    at(s, px, py);
    double theta = s;
    for (long k = 0; theta < e && k <= kMaxEllipseSteps && w_.ok(); ++k) {
      at(theta, qx, qy);
      line(layer, type, color, px, py, qx, qy);
      px = qx;
      py = qy;
      theta += step;
    }
    at(e, qx, qy);
    line(layer, type, color, px, py, qx, qy);
  }

  // Parameter step in degrees over a sweep: the coarser of one unit of the
  // circumference (r * scale) and the step whose chords stay within the
  // sagitta on the longer axis at real-world size, and never finer than
  // kMaxEllipseSteps chords over the sweep. A damaged record takes one step.
  double ellipseStep(double r, double f, double sweep) {
    double unitStep = std::fabs(360.0 / (2.0 * r * double(scale_) * 3.14));
    double longMM = std::fabs(double(toMM(in_, float(r)))) * std::max(1.0, std::fabs(f));
    double sagittaStep = 360.0;
    if (longMM > kSagittaMM) sagittaStep = 2.0 * std::acos(1.0 - kSagittaMM / longMM) * 180.0 / M_PI;
    double step = std::max(unitStep, sagittaStep);
    if (!std::isfinite(r) || !std::isfinite(step) || !std::isfinite(longMM)) return sweep;
    return std::max(step, sweep / double(kMaxEllipseSteps));
  }

  Instance& in_;
  Writer& w_;
  float scale_;
  std::vector<std::string> layers_;
  Counts counts_;
};

// The registry string value of the related CAD program ("null" when it is not installed).
void readSetting(const char* keyPath, const char* value, char* dest, int32_t size) {
  int32_t key = kd_reg_open(keyPath, "ViewOption");
  mRegGetStr(key, value, "null", dest, size);
  if (key != -1) w32::RegCloseKey(w32::HKEY(key));
}

// The template beside the program: everything after the program path's last
// folder separator ("/" or "\"), or after its drive, replaced by the template name.
std::string templatePath(const char* programPath) {
  std::string p(programPath);
  size_t cut = p.find_last_of("/\\");
  if (cut != std::string::npos) p.resize(cut + 1);
  else if (p.size() >= 2 && p[1] == ':') p.resize(2);
  else p.clear();
  return p + kTemplateName;
}

uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

// The template a folder given on the instance names.
std::string templateIn(const char* folder) {
  std::string p(folder);
  if (p.back() != '/') p += '/';
  return p + kTemplateName;
}

void copyPath(char* dst, size_t cap, const std::string& path) {
  const size_t n = std::min(path.size(), cap - 1);
  std::memcpy(dst, path.data(), n);
  dst[n] = 0;
}

}  // namespace
}  // namespace kd::dxf

using namespace kd;
using namespace kd::dxf;

extern "C" {

KDAPI int32_t kdvcl_kdDXFout(KDHANDLE h, const char* fileName) {
  Locked in(h);
  if (!in) return 1;
  SaveReport& r = in->lastSave;
  r = SaveReport{};
  r.format = SaveFormat::Dxf;
  if (fileName) copyPath(r.file, sizeof r.file, fileName);
  // Every refusal passes here: the historical 1 after the message box.
  auto fail = [&](SaveStep step, const char* text) {
    r.code = 1;
    r.step = step;
    w32::MessageBoxA(0, text, kCaption, w32::MB_OK);
    return r.code;
  };

  std::string tmplPath;
  if (in->dxfTemplateFolder[0]) {
    tmplPath = templateIn(in->dxfTemplateFolder);
  } else {
    // Room for any path the system allows: a longer one read cut short would
    // point at a template that is not there.
    char programPath[4096];
    readSetting(kKd32Key, "kd_path", programPath, sizeof programPath);
    if (std::strcmp(programPath, "null") == 0) return fail(SaveStep::NotSetUp, kNotSetUp);
    tmplPath = templatePath(programPath);
  }

  if (!fileName || !*fileName) return fail(SaveStep::Create, "OpenError");
  errno = 0;
  w32::AtomicFile file(fileName);
  if (!file.ok()) {
    setSaveReason(r, file.status().reason(), fileName, errno);
    return fail(SaveStep::Create, "OpenError");
  }
  Writer w(file);
  Exporter x(*in.get(), w);
  x.header();

  {
    errno = 0;
    w32::ReadFile tmpl(tmplPath);
    // Nothing is kept of a file that cannot be completed: the old one stays.
    if (!tmpl.ok()) {
      // The file layer looks at the path before it opens it: a template that
      // is missing or no file has its errno from a look of our own.
      int err = errno;
      struct stat st {};
      if (::stat(tmplPath.c_str(), &st) != 0) err = errno;
      else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      copyPath(r.file, sizeof r.file, tmplPath);
      setSaveReason(r, tmpl.status().reason(), tmplPath, err);
      return fail(SaveStep::Template, "OpenError fp2");
    }
    w.setLimit(x.allowance(fileSize(tmplPath)));
    x.templateBytes(tmpl);
  }
  x.layerTable();
  x.solids();
  x.lines();
  x.circles();
  x.points();
  x.texts();
  x.end();
  w.flush();
  if (w.state() == Writer::State::TooLarge) {
    r.value = int64_t(w.written()), r.limit = int64_t(w.limit());
    return fail(SaveStep::TooLarge, kTooLarge);
  }
  if (!w.ok()) {
    setSaveReason(r, file.status().reason(), fileName, w.error());
    return fail(SaveStep::Write, "WriteError");
  }
  errno = 0;
  if (!file.commit()) {
    setSaveReason(r, file.status().reason(), fileName, errno);
    return fail(SaveStep::Commit, "WriteError");
  }
  const Exporter::Counts& c = x.counts();
  r.lines = c.lines, r.circles = c.circles, r.texts = c.texts, r.points = c.points,
  r.solids = c.solids;
  r.linesLeftOut = c.linesLeftOut, r.circlesLeftOut = c.circlesLeftOut;
  r.ellipsesAsLines = c.ellipsesAsLines;
  return 0;
}

KDAPI int32_t kdvcl_SetDXFTemplateFolder(KDHANDLE h, const char* folder) {
  Locked in(h);
  if (!in) return 0;
  const size_t n = folder ? strnlen(folder, sizeof in->dxfTemplateFolder) : 0;
  // A folder too long to keep whole would name another folder.
  if (n + 1 + sizeof kTemplateName > sizeof in->dxfTemplateFolder) return 0;
  std::memcpy(in->dxfTemplateFolder, folder ? folder : "", n);
  in->dxfTemplateFolder[n] = 0;
  return 1;
}

KDAPI int32_t kdvcl_CheckTextDXF(KDHANDLE h) {
  Locked in(h);
  if (!in) return 0;
  DrawingHeader& d = in->hdr;
  PoolLock<TextRec> pool(d.textPool);
  PoolLock<char> buffer(d.textBuffer);
  if (!pool || !buffer) return 0;
  int32_t n = recordsIn<TextRec>(d.textPool, d.textCount, d.textCap);
  int32_t used = w32::GlobalSize(d.textBuffer) >= size_t(kTextBufferSize) ? d.textUsed : 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string_view s = wholeCharacters(textString(buffer.data(), used, pool[size_t(i)].pos));
    bool single = false, dbl = false;
    for (size_t k = 0; k < s.size();) {
      uint8_t c = uint8_t(s[k]);
      if (w32::isSjisLead(c)) {
        unsigned code = unsigned(c) << 8 | uint8_t(s[k + 1]);
        if (code == 0x8782 || code == 0x8773 || code == 0x8775) return 1;  // No., kg, m2
        dbl = true;
        k += 2;
      } else {
        if (c == '^' && k + 1 < s.size() && (s[k + 1] == 'd' || s[k + 1] == 'u')) return 1;
        single = true;
        ++k;
      }
    }
    if (single && dbl) return 1;
  }
  return 0;
}

}  // extern "C"
